// Serves the operator's menu choices one at a time. A choice made while a command is still running
// (a modal dialog spins the message loop again) waits in line and is served after it, never inside
// it; once the loop is asked to end, choices still waiting are dropped.
#pragma once

#include <deque>
#include <functional>

#include "app/shell_surface.h"

namespace vantel {

class SerialCommandQueue {
 public:
  void push(ShellCommand command) { waiting_.push_back(command); }
  bool empty() const { return waiting_.empty(); }
  bool serving() const { return serving_; }

  // Runs the waiting commands in order through `serve` until none is left or `stop` says so. A call
  // made while a command is being served returns at once: the outer call goes on with the line.
  void drain(const std::function<void(ShellCommand)>& serve, const std::function<bool()>& stop);

  void clear() { waiting_.clear(); }

 private:
  std::deque<ShellCommand> waiting_;
  bool serving_ = false;
};

}  // namespace vantel
