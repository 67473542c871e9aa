// Requests and connections refused at a bound or by the allowed networks, into the diagnostic log:
// a few whole lines per reason and interval with the client's address, then one summary per reason
// (throttled_events.h), so that a flood of refusals never floods the log. The totals by reason stay
// for the status view.
#pragma once

#include <string_view>

#include "diagnostics/throttled_events.h"

namespace vantel::http {

// The reasons, as the log and the status view name them.
namespace refusal {
inline constexpr std::string_view kNotAllowed = "not-allowed";                  // outside the allowed networks
inline constexpr std::string_view kConnectionLimit = "connection-limit";        // every connection taken
inline constexpr std::string_view kClientConnectionLimit = "client-connection-limit";  // the address's share taken
inline constexpr std::string_view kGivenUp = "connection-given-up";             // closed to make room for a newcomer
inline constexpr std::string_view kMemoryBudget = "memory-budget";              // the request did not fit what is left
inline constexpr std::string_view kBusy = "busy";                               // no worker in time (503)
}  // namespace refusal

diag::ThrottledEvents& refusalLog();

// The reason for a refusal status of the request reader (413, 414, 431, 400).
std::string_view refusalReason(int status);

}  // namespace vantel::http
