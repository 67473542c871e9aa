// The local control protocol between the headless shell and `vantelctl`: one connection per
// command over a Unix socket in the program's runtime folder. The client sends one line (the
// command and, for "porta", the text typed, exactly as given); the shell answers with what the
// command showed, one line each, and a last line with the outcome.
#pragma once

#include <chrono>

namespace vantel::control {

inline constexpr const char* kPorta = "porta";      // "porta <text>": Definir Porta with that text
inline constexpr const char* kIniciar = "iniciar";
inline constexpr const char* kParar = "parar";
inline constexpr const char* kSair = "sair";
inline constexpr const char* kEstado = "estado";    // the current tooltip and commands
inline constexpr const char* kInfo = "info";        // the status window's text, one line each

// Outcome lines.
inline constexpr const char* kOk = "ok";
inline constexpr const char* kRefused = "recusado";  // followed by ": " and the reason
inline constexpr const char* kFailed = "falhou";     // the server could not be started

// The bytes of one command line, its line end included; a longer line is refused whole.
inline constexpr int kMaxCommandLine = 1024;

// The client's share of one exchange: from the moment the shell takes the connection in, the client
// has this long to send its whole command line, and once the command has run, this long again to
// take the answer. A client that is slower is cut off; it never holds the shell, its stop signals or
// other clients.
inline constexpr std::chrono::milliseconds kExchangeDeadline{2000};

// How long vantelctl waits for the whole answer once its command is sent: the longest command, a
// port change (a stop that lets running calls end, then a start), ends well within it.
inline constexpr std::chrono::milliseconds kAnswerWait{20'000};

// Connections served at the same time; later ones wait in the socket's queue until one is done.
inline constexpr int kMaxClients = 8;

}  // namespace vantel::control
