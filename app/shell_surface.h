// What the shell shows and asks through, whatever shows it: a tray icon with its tooltip, balloons
// and menu on a desktop; standard output and a control socket on a headless machine; a recording
// surface in tests. The shell calls these from its one thread; the surface calls the shell's
// commands from the same thread, one at a time, from its message loop.
#pragma once

#include <optional>
#include <string>

namespace vantel {

enum class BalloonKind { Info, Error };

// The menu's commands, in menu order.
enum class ShellCommand { DefinirPorta, Iniciar, Parar, Sair };

// The operator's four commands as the shell offers them to a surface.
class ShellCommands {
 public:
  virtual ~ShellCommands() = default;
  // "Definir Porta...": asks for the port through the surface's dialog.
  virtual void DefinirPorta1Click() = 0;
  // The same with the text already typed (or cancelled, when nothing), for surfaces without dialogs.
  virtual void definirPorta(const std::optional<std::string>& typed) = 0;
  virtual void Iniciar1Click() = 0;
  virtual void Parar1Click() = 0;
  virtual void Sair1Click() = 0;
  // The server's status, as the status window and "vantelctl info" show it: lines of text,
  // read-only, changing nothing.
  virtual std::string statusText() = 0;
};

class ShellSurface {
 public:
  virtual ~ShellSurface() = default;

  virtual void showTrayIcon(const std::string& tooltip) = 0;
  virtual void setTooltip(const std::string& text) = 0;
  virtual void showBalloon(const std::string& title, const std::string& text, BalloonKind kind, int timeoutMs) = 0;
  virtual void enableCommand(ShellCommand command, bool enabled) = 0;
  virtual void removeTrayIcon() = 0;

  // A modal one-line input: the text when confirmed, nothing when cancelled.
  virtual std::optional<std::string> inputDialog(const std::string& title, const std::string& prompt,
                                                 const std::string& initial) = 0;
  // A modal box with an error icon and one OK button.
  virtual void errorBox(const std::string& title, const std::string& text) = 0;

  // The message loop: serves the operator's commands one at a time until quit() is called.
  virtual void run(ShellCommands& commands) = 0;
  // Ends the message loop (called from a command, on the loop's thread).
  virtual void quit() = 0;
};

// The fixed texts and settings of the surface.
inline constexpr const char* kBalloonTitle = "Informação";
inline constexpr int kBalloonTimeoutMs = 3000;
inline constexpr const char* kPortDialogTitle = "Definir Porta";
inline constexpr const char* kPortDialogPrompt = "Insira a porta por onde este servidor comunica:";
inline constexpr const char* kInvalidPortTitle = "Erro";
inline constexpr const char* kInvalidPortText = "Porta Inválida!";

// The read-only status window: its menu item, which stands first in the menu with a separator
// after it, and its title; the text is the shell's statusText().
inline constexpr const char* kCaptionEstado = "Estado do servidor...";
inline constexpr const char* kStatusWindowTitle = "Estado do servidor";

// Menu captions, in menu order; separators stand between "Definir Porta..." and "Iniciar", and
// between "Parar" and "Sair".
inline constexpr const char* kCaptionDefinirPorta = "Definir Porta...";
inline constexpr const char* kCaptionIniciar = "Iniciar";
inline constexpr const char* kCaptionParar = "Parar";
inline constexpr const char* kCaptionSair = "Sair";

}  // namespace vantel
