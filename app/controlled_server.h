// The HTTP server as the shell drives it: port, start, stop, active. The real one wraps the HTTP
// layer's server with this program's web module kind; tests put in servers of their own.
#pragma once

#include <functional>
#include <memory>

namespace vantel {

class ControlledServer {
 public:
  virtual ~ControlledServer() = default;
  // The port the next start listens on; the controlled server is its one holder.
  virtual void setPort(int port) = 0;
  virtual int port() const = 0;
  // Throws with the reason when the server cannot listen; it then stays inactive.
  virtual void start() = 0;
  // Throws "Terminate Thread Timeout" when handlers are still running after the wait; the server
  // then still counts as active.
  virtual void stop() = 0;
  virtual bool isActive() const = 0;
};

// Makes a new server, its web module kind already set.
using ServerMaker = std::function<std::unique_ptr<ControlledServer>()>;

}  // namespace vantel
