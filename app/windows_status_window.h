// The Windows surface's read-only status window: a modeless dialog owned by the hidden window, with
// the server's status in a read-only text box sized to the text and a "Fechar" button under it.
// One at a time: asked for again while open, it is given the new text and brought to the front.
// The message loop hands it its keys (dialogMessage) so that Tab, Enter and Escape work.
#pragma once

#include <windows.h>

#include <string>

namespace vantel {

class StatusWindow {
 public:
  StatusWindow() = default;
  StatusWindow(const StatusWindow&) = delete;
  StatusWindow& operator=(const StatusWindow&) = delete;

  // Shows the UTF-8 text ("\n" between lines): made, owned by `owner` and centred on the screen when
  // no status window is open, otherwise given the text and brought to the front. When the window
  // cannot be made, standard error says why.
  void show(HINSTANCE instance, HWND owner, const std::string& text);

  // Closes the window when it is open.
  void close();

  // Lets the open window take `message` when it is one of its keys (IsDialogMessage): true when
  // taken, and then it is not to be dispatched.
  bool dialogMessage(MSG& message);

 private:
  HWND window_ = nullptr;  // while it is open: set by its procedure, emptied when it goes
};

}  // namespace vantel
