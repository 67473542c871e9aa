// The way back from a worker to its connection. A worker that finishes a request hands the response
// bytes to the connection's I/O thread through the gate; once the server has been torn down the gate
// is closed, and a late worker (a handler stuck past the stop) drops its response instead.
#pragma once

#include <memory>
#include <mutex>
#include <string>

#include <asio/io_context.hpp>
#include <asio/post.hpp>

namespace vantel::http {

template <class Connection>
class DeliveryGate {
 public:
  void deliver(const std::weak_ptr<Connection>& target, std::string bytes) {
    std::lock_guard lock(mutex_);
    if (!open_) return;
    std::shared_ptr<Connection> connection = target.lock();
    if (!connection) return;
    asio::io_context& context = connection->context();
    asio::post(context, [connection = std::move(connection), bytes = std::move(bytes)]() mutable {
      connection->respond(std::move(bytes));
    });
  }

  // After this, nothing is posted any more; the I/O contexts may then be destroyed.
  void close() {
    std::lock_guard lock(mutex_);
    open_ = false;
  }

 private:
  std::mutex mutex_;
  bool open_ = true;
};

}  // namespace vantel::http
