// The HTTP server: its start and stop, the listener and the set of open connections.
#include "web/http/http_server.h"

#include <algorithm>
#include <condition_variable>
#include <future>
#include <mutex>
#include <optional>
#include <thread>
#include <unordered_map>
#include <vector>

#include <asio/executor_work_guard.hpp>
#include <asio/io_context.hpp>
#include <asio/ip/tcp.hpp>
#include <asio/post.hpp>
#include <asio/steady_timer.hpp>

#include "web/http/connection.h"
#include "web/http/delivery_gate.h"
#include "web/http/worker_pool.h"

namespace vantel::http {
namespace {

using asio::ip::tcp;
using WorkGuard = asio::executor_work_guard<asio::io_context::executor_type>;
using Gate = DeliveryGate<Connection>;

// A pause after a failed accept (out of descriptors, for instance) before the next one.
constexpr std::chrono::milliseconds kAcceptRetryPause{50};

// How often open connections are checked against their deadlines: a quarter of the shortest
// time-out, so a time-out takes effect at most a quarter late, within bounds.
std::chrono::milliseconds sweepPeriod(const HttpServerOptions& options) {
  auto shortest = std::min({options.idleTimeout, options.requestTimeout, options.writeTimeout});
  return std::clamp(shortest / 4, std::chrono::milliseconds(10), std::chrono::milliseconds(1000));
}

std::string bindErrorText(const asio::error_code& error) {
  if (error == asio::error::address_in_use) return std::string(kPortInUseMessage);
  return "Could not bind socket. Socket error " + std::to_string(error.value()) + ": " + error.message();
}

}  // namespace

// Everything one start creates; a stop that succeeds destroys it. The I/O contexts come first so
// that they are destroyed last, after every socket and timer that uses them.
class HttpServer::Core final : public ConnectionHost {
 public:
  Core(const HttpServerOptions& options, std::shared_ptr<const WebModuleFactory> makeModule)
      : options_(options), makeModule_(std::move(makeModule)) {
    std::size_t count = std::max<std::size_t>(1, options_.ioThreads);
    for (std::size_t i = 0; i < count; ++i) {
      contexts_.push_back(std::make_unique<asio::io_context>(1));
      guards_.emplace_back(contexts_.back()->get_executor());
    }
    acceptor_.emplace(*contexts_.front());
    retryTimer_.emplace(*contexts_.front());
    sweepTimer_.emplace(*contexts_.front());
  }

  ~Core() override { tearDown(); }

  // Binds and listens; raises HttpServerError when that fails.
  void listen(int port) {
    asio::error_code error;
    tcp::endpoint endpoint(asio::ip::make_address_v4(options_.address, error), static_cast<std::uint16_t>(port));
    if (error) throw HttpServerError("Could not bind socket. Invalid address: " + options_.address);
    // A port that another program listens on must fail here. The reuse option is set only because
    // Linux otherwise also refuses a port whose earlier connections of ours linger in TIME_WAIT,
    // which would fail a stop followed by a start for a minute; it never lets two listeners share
    // a port.
    acceptor_->open(tcp::v4(), error);
    if (!error) acceptor_->set_option(asio::socket_base::reuse_address(true), error);
    if (!error) acceptor_->bind(endpoint, error);
    if (!error) acceptor_->listen(asio::socket_base::max_listen_connections, error);
    if (!error) boundPort_ = acceptor_->local_endpoint(error).port();
    if (error) {
      asio::error_code ignored;
      acceptor_->close(ignored);
      throw HttpServerError(bindErrorText(error));
    }
  }

  void run() {
    workers_ = std::make_unique<WorkerPool>(options_.workerThreads);
    for (auto& context : contexts_) ioThreads_.emplace_back([&context] { context->run(); });
    asio::post(*contexts_.front(), [this] {
      accept();
      sweep();
    });
  }

  std::uint16_t boundPort() const { return boundPort_; }

  // Closes the listener, cuts every connection and waits for them; false when some are left.
  bool stop(std::chrono::milliseconds wait) {
    auto deadline = std::chrono::steady_clock::now() + wait;
    std::promise<void> closed;
    asio::post(*contexts_.front(), [this, &closed] {
      asio::error_code ignored;
      acceptor_->close(ignored);
      retryTimer_->cancel();
      sweepTimer_->cancel();
      closed.set_value();
    });
    closed.get_future().wait();

    std::unique_lock lock(mutex_);
    for (auto& [raw, connection] : connections_)
      asio::post(connection->context(), [connection = connection] { connection->cut(); });
    if (!ended_.wait_until(lock, deadline, [&] { return connections_.empty(); })) return false;
    lock.unlock();
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    return workers_->shutdown(std::max(left, std::chrono::milliseconds(1000)));
  }

  std::chrono::milliseconds idleTimeout() const override { return options_.idleTimeout; }
  std::chrono::milliseconds requestTimeout() const override { return options_.requestTimeout; }
  std::chrono::milliseconds writeTimeout() const override { return options_.writeTimeout; }

  void serve(const std::shared_ptr<Connection>& connection, ReceivedRequest request) override {
    workers_->post([target = std::weak_ptr<Connection>(connection), gate = gate_, makeModule = makeModule_,
                    request = std::move(request)]() mutable {
      std::string bytes = serveRequest(std::move(request), *makeModule);
      gate->deliver(target, std::move(bytes));
    });
  }

  void finished(Connection* connection) override {
    std::lock_guard lock(mutex_);
    connections_.erase(connection);
    if (connections_.empty()) ended_.notify_all();
  }

 private:
  void accept() {
    asio::io_context& context = *contexts_[nextContext_++ % contexts_.size()];
    acceptor_->async_accept(context, acceptedPeer_, [this, &context](const asio::error_code& error, tcp::socket socket) {
      if (!acceptor_->is_open()) return;
      if (error) {
        retryTimer_->expires_after(kAcceptRetryPause);
        retryTimer_->async_wait([this](const asio::error_code& cancelled) {
          if (!cancelled) accept();
        });
        return;
      }
      // Bound to every address of one port, the listener gives each connection that port as its own.
      auto connection = std::make_shared<Connection>(*this, context, std::move(socket),
                                                     acceptedPeer_.address().to_string(), boundPort_);
      {
        std::lock_guard lock(mutex_);
        connections_.emplace(connection.get(), connection);
      }
      asio::post(context, [connection] { connection->start(); });
      accept();
    });
  }

  // Hands every connection past its deadline to its own I/O thread to be closed.
  void sweep() {
    sweepTimer_->expires_after(sweepPeriod(options_));
    sweepTimer_->async_wait([this](const asio::error_code& cancelled) {
      if (cancelled) return;
      auto now = std::chrono::steady_clock::now();
      {
        std::lock_guard lock(mutex_);
        for (auto& [raw, connection] : connections_)
          if (connection->deadline() <= now)
            asio::post(connection->context(), [connection = connection] { connection->expire(); });
      }
      sweep();
    });
  }

  // Stops the I/O threads and drops every connection. Workers still inside a handler are left to
  // finish alone; the closed gate keeps them from reaching anything destroyed here.
  void tearDown() {
    gate_->close();
    guards_.clear();
    for (auto& context : contexts_) context->stop();
    for (auto& thread : ioThreads_)
      if (thread.joinable()) thread.join();
    std::lock_guard lock(mutex_);
    connections_.clear();
  }

  HttpServerOptions options_;
  std::shared_ptr<const WebModuleFactory> makeModule_;
  std::vector<std::unique_ptr<asio::io_context>> contexts_;
  std::vector<WorkGuard> guards_;
  std::optional<tcp::acceptor> acceptor_;
  std::optional<asio::steady_timer> retryTimer_;
  std::optional<asio::steady_timer> sweepTimer_;
  tcp::endpoint acceptedPeer_;  // filled by the one accept in progress
  std::vector<std::thread> ioThreads_;
  std::unique_ptr<WorkerPool> workers_;
  std::shared_ptr<Gate> gate_ = std::make_shared<Gate>();
  std::mutex mutex_;
  std::condition_variable ended_;
  std::unordered_map<Connection*, std::shared_ptr<Connection>> connections_;
  std::size_t nextContext_ = 0;
  std::uint16_t boundPort_ = 0;
};

HttpServer::HttpServer(HttpServerOptions options)
    : options_(std::move(options)), makeModule_(std::make_shared<const WebModuleFactory>()) {}

HttpServer::~HttpServer() {
  try {
    if (!stopGaveUp_) stop();
  } catch (const HttpServerError&) {
    // Handlers still running: the core goes anyway and leaves them to finish alone.
  }
  core_.reset();
}

void HttpServer::setWebModuleKind(WebModuleFactory factory) {
  makeModule_ = std::make_shared<const WebModuleFactory>(std::move(factory));
}

void HttpServer::start() {
  if (core_) return;
  bool portAllowed = (port_ >= 1 && port_ <= 65535) || (port_ == 0 && options_.allowAnyFreePort);
  if (!portAllowed)
    throw HttpServerError("Could not bind socket. Invalid port " + std::to_string(port_) +
                          ": the port must be between 1 and 65535.");
  auto core = std::make_unique<Core>(options_, makeModule_);
  core->listen(port_);
  core->run();
  core_ = std::move(core);
}

void HttpServer::stop() {
  if (!core_) return;
  stopGaveUp_ = !core_->stop(options_.stopWait);
  if (stopGaveUp_) throw HttpServerError(std::string(kStopTimeoutMessage));
  core_.reset();
}

std::uint16_t HttpServer::boundPort() const { return core_ ? core_->boundPort() : 0; }

}  // namespace vantel::http
