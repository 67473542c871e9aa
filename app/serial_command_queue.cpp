// Serves the operator's menu choices one at a time, in the order they were made.
#include "app/serial_command_queue.h"

namespace vantel {

void SerialCommandQueue::drain(const std::function<void(ShellCommand)>& serve, const std::function<bool()>& stop) {
  if (serving_) return;
  serving_ = true;
  struct Reset {
    bool& flag;
    ~Reset() { flag = false; }
  } reset{serving_};
  while (!waiting_.empty()) {
    if (stop()) {
      waiting_.clear();
      break;
    }
    ShellCommand next = waiting_.front();
    waiting_.pop_front();
    serve(next);
  }
}

}  // namespace vantel
