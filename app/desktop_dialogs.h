// The desktop's modal dialogs: a one-line input with OK and Cancel, and a box with an error icon and
// one OK button. Both are centred on the screen, kept above other windows, and return when closed.
#pragma once

#include <optional>
#include <string>

namespace vantel {

inline constexpr int kInputDialogMaxChars = 255;

// The typed text when confirmed ("OK" or Enter); nothing when cancelled ("Cancel", Escape or the
// window closed). The field starts with `initial`, all of it selected.
std::optional<std::string> runInputDialog(const std::string& title, const std::string& prompt,
                                          const std::string& initial);

void runErrorBox(const std::string& title, const std::string& text);

}  // namespace vantel
