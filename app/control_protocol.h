// The local control protocol between the headless shell and `vantelctl`: one connection per
// command over a Unix socket in the program's runtime folder. The client sends one line (the
// command and, for "porta", the text typed, exactly as given); the shell answers with what the
// command showed, one line each, and a last line with the outcome.
#pragma once

namespace vantel::control {

inline constexpr const char* kPorta = "porta";      // "porta <text>": Definir Porta with that text
inline constexpr const char* kIniciar = "iniciar";
inline constexpr const char* kParar = "parar";
inline constexpr const char* kSair = "sair";
inline constexpr const char* kEstado = "estado";    // the current tooltip and commands

// Outcome lines.
inline constexpr const char* kOk = "ok";
inline constexpr const char* kRefused = "recusado";  // followed by ": " and the reason
inline constexpr const char* kFailed = "falhou";     // the server could not be started

inline constexpr int kMaxCommandLine = 1024;

}  // namespace vantel::control
