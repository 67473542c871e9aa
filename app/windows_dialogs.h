// The Windows surface's modal dialogs, owned by its hidden window: the one-line input that asks
// for the port (OK and Cancel), and the box with an error icon and one OK button. Both return when
// closed, while the message loop goes on inside them; cancelOwnedDialogs ends them from there.
#pragma once

#include <windows.h>

#include <optional>
#include <string>

namespace vantel {

// The typed text when confirmed (OK or Enter); nothing when cancelled (Cancel, Escape or the close
// box). The field starts with `initial`, all of it selected, and takes 255 characters at most.
// Throws std::runtime_error when the dialog cannot be shown.
std::optional<std::string> showInputDialog(HINSTANCE instance, HWND owner, const std::string& title,
                                           const std::string& prompt, const std::string& initial);

void showErrorBox(HWND owner, const std::string& title, const std::string& text);

// Cancels every dialog and message box of this thread that `owner` owns, as Escape would: each is
// posted IDCANCEL.
void cancelOwnedDialogs(HWND owner);

}  // namespace vantel
