// The texts the shell shows for the server's states, exactly as the operator reads them.
#pragma once

#include <string>

namespace vantel {

inline constexpr const char* kAppTitle = "Vantel - Servidor Mobile";

inline std::string runningTooltip(const std::string& port) { return std::string(kAppTitle) + " (Porta: " + port + ")"; }
inline std::string stoppedTooltip() { return std::string(kAppTitle) + " (Parado)"; }
inline std::string runningBalloon(const std::string& port) {
  return "O servidor Vantel Mobile está agora em execução na porta " + port + ".";
}
inline std::string failedStartBalloon(const std::string& port) {
  return "O servidor Vantel Mobile não pode ser iniciado! Verifique se a porta " + port + " está em uso noutra aplicação.";
}
inline constexpr const char* kStoppedBalloon = "O servidor Vantel Mobile está agora parado.";

}  // namespace vantel
