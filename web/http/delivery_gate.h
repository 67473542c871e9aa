// The way back from a worker to its connection. A worker that finishes a request hands the response
// bytes to its connection through the gate; once the server has been torn down the gate is closed,
// and a late worker (a handler stuck past the stop) drops its response instead. Closing waits for
// the responses being handed over at that moment, which never block.
#pragma once

#include <memory>
#include <mutex>
#include <shared_mutex>

namespace vantel::http {

template <class Connection>
class DeliveryGate {
 public:
  template <class Bytes>
  void deliver(const std::weak_ptr<Connection>& target, Bytes bytes) {
    std::shared_lock lock(mutex_);
    if (!open_) return;
    if (std::shared_ptr<Connection> connection = target.lock()) connection->respond(std::move(bytes));
  }

  // After this nothing reaches a connection any more; the I/O contexts may then be destroyed.
  void close() {
    std::unique_lock lock(mutex_);
    open_ = false;
  }

 private:
  std::shared_mutex mutex_;
  bool open_ = true;
};

}  // namespace vantel::http
