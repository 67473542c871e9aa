// The texts the shell shows for the server's states, exactly as the operator reads them.
#pragma once

#include <string>
#include <string_view>
#include <vector>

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
// The allowed client networks (CLIENTES) hold entries that are no network: the server does not start.
inline std::string unreadableClientsBalloon(const std::vector<std::string_view>& rejected) {
  std::string text = "O servidor Vantel Mobile não pode ser iniciado! O valor de CLIENTES em VantelWebService.ini tem "
                     "entradas que não são redes nem endereços:";
  for (size_t i = 0; i < rejected.size(); ++i) text.append(i == 0 ? " \"" : ", \"").append(rejected[i]).append("\"");
  return text + ".";
}
inline constexpr const char* kStoppedBalloon = "O servidor Vantel Mobile está agora parado.";
// The start-up check of the database did not end in time: the server started, and the check goes on.
inline constexpr const char* kSchemaCheckWaitingBalloon =
    "A base de dados ainda não respondeu à verificação inicial; o servidor arrancou e a verificação continua.";

}  // namespace vantel
