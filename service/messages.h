// The waiter service's fixed texts, exactly as the handhelds show them.
#pragma once

namespace vantel {

inline constexpr const char* kMsgDatabaseFailure = "Erro ao comunicar com a base de dados!";
inline constexpr const char* kMsgNoEmployees = "Não existem empregados para mostrar!";
inline constexpr const char* kMsgNoTables = "Não existem mesas ocupadas!";
inline constexpr const char* kMsgNoConsumption = "Não existe consumo nesta mesa!";
inline constexpr const char* kAcceptBillErrorPrefix = "Erro - ";

}  // namespace vantel
