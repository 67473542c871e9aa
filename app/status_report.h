// The server's status as the operator reads it in the status window and from "vantelctl info":
// version; state, port and since when; calls answered per operation and the faults among them;
// refusals by reason; the database (kind and server, whether it answers, the last success, the
// last failure with its time and message, connections kept in the pool, calls at the database
// now); where the log goes. Read from the counters the program keeps; nothing a client sees.
#pragma once

#include <chrono>
#include <string>

namespace vantel {

struct ServerFacts {
  bool running = false;
  int port = 0;
  std::chrono::system_clock::time_point since;  // of the current state
};

std::string statusReport(const ServerFacts& server);

}  // namespace vantel
