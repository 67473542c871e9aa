// The HTTP server: its start and stop, the listener, the set of open connections and its bounds.
#include "web/http/http_server.h"

#include <algorithm>
#include <atomic>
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

#include "base/request_arrival.h"
#include "base/tcp_port.h"
#include "diagnostics/diagnostic_log.h"
#include "web/http/connection.h"
#include "web/http/delivery_gate.h"
#include "web/http/descriptor_limit.h"
#include "web/http/listening_socket.h"
#include "web/http/refusal_log.h"
#include "web/http/web_request.h"
#include "web/http/worker_pool.h"

namespace vantel::http {
namespace {

using asio::ip::tcp;
using WorkGuard = asio::executor_work_guard<asio::io_context::executor_type>;
using Gate = DeliveryGate<Connection>;
using Clock = std::chrono::steady_clock;

// A pause after a failed accept (out of descriptors, for instance) before the next one.
constexpr std::chrono::milliseconds kAcceptRetryPause{50};
// Once the stop's wait is over, how long the connections cut then (writing or draining, never in a
// handler) may take to close.
constexpr std::chrono::milliseconds kCutGrace{1'000};

// How often open connections are checked against their deadlines: a quarter of the shortest
// time-out, so a time-out takes effect at most a quarter late, within bounds (a route's bound on its
// handler takes effect within a second).
std::chrono::milliseconds sweepPeriod(const HttpServerOptions& options) {
  auto shortest = std::min(
      {options.idleTimeout, options.requestTimeout, options.writeTimeout, options.lingerTimeout, options.maxQueueWait});
  return std::clamp(shortest / 4, std::chrono::milliseconds(10), std::chrono::milliseconds(1000));
}

std::string bindErrorText(const asio::error_code& error) {
  if (error == asio::error::address_in_use) return std::string(kPortInUseMessage);
  return "Could not bind socket. Socket error " + std::to_string(error.value()) + ": " + error.message();
}

std::size_t workerThreadCount(const HttpServerOptions& options) {
  if (options.workerThreads > 0) return options.workerThreads;
  return std::clamp<std::size_t>(2 * std::thread::hardware_concurrency(), 4, 16);
}

std::size_t ioThreadCount(const HttpServerOptions& options) {
  if (options.ioThreads > 0) return options.ioThreads;
  return std::max<std::size_t>(1, std::thread::hardware_concurrency());
}

// The connection limit that the process's descriptors allow, with room kept for everything else.
std::size_t connectionLimit(const HttpServerOptions& options) {
  std::size_t descriptors = raiseDescriptorLimit();
  std::size_t usable = descriptors > 2 * kReservedDescriptors ? descriptors - kReservedDescriptors : descriptors / 2;
  return std::max<std::size_t>(1, std::min(options.maxConnections, usable));
}

}  // namespace

// Everything one start creates; a stop that succeeds destroys it. The I/O contexts come first so
// that they are destroyed last, after every socket and timer that uses them.
class HttpServer::Core final : public ConnectionHost {
 public:
  Core(const HttpServerOptions& options, std::shared_ptr<const WebModuleFactory> makeModule)
      : options_(options), makeModule_(std::move(makeModule)), connectionLimit_(http::connectionLimit(options)) {
    std::size_t count = ioThreadCount(options_);
    for (std::size_t i = 0; i < count; ++i) {
      contexts_.push_back(std::make_unique<asio::io_context>(1));
      guards_.emplace_back(contexts_.back()->get_executor());
    }
    acceptor_.emplace(*contexts_.front());
    retryTimer_.emplace(*contexts_.front());
    sweepTimer_.emplace(*contexts_.front());
    if (*makeModule_) router_ = (*makeModule_)();
  }

  ~Core() override { tearDown(); }

  // Binds and listens; raises HttpServerError when that fails.
  void listen(int port) {
    asio::error_code error;
    tcp::endpoint endpoint(asio::ip::make_address_v4(options_.address, error), static_cast<std::uint16_t>(port));
    if (error) throw HttpServerError("Could not bind socket. Invalid address: " + options_.address);
    // A port that another program listens on must fail here (listening_socket.h).
    acceptor_->open(tcp::v4(), error);
    if (!error) prepareListeningSocket(*acceptor_, error);
    if (!error) acceptor_->bind(endpoint, error);
    if (!error) acceptor_->listen(asio::socket_base::max_listen_connections, error);
    if (!error) boundPort_ = acceptor_->local_endpoint(error).port();
    if (error) {
      asio::error_code ignored;
      acceptor_->close(ignored);
      throw HttpServerError(bindErrorText(error));
    }
    diag::logEvent(diag::Level::Info, "server.listening", {{"address", options_.address}, {"port", boundPort_}});
  }

  void run() {
    blocking_ = std::make_unique<WorkerPool>(workerThreadCount(options_), options_.maxQueuedRequests,
                                             options_.maxHeldUpWorkers);
    for (auto& context : contexts_) ioThreads_.emplace_back([&context] { context->run(); });
    asio::post(*contexts_.front(), [this] {
      accept();
      sweep();
    });
  }

  std::uint16_t boundPort() const { return boundPort_; }
  std::size_t limit() const { return connectionLimit_; }
  std::size_t queued() const { return blocking_ ? blocking_->queued() : 0; }
  std::size_t buffered() const { return bufferedBytes_.load(std::memory_order_relaxed); }
  std::size_t open() const {
    std::lock_guard lock(mutex_);
    return connections_.size();
  }

  enum class StopResult { Stopped, GaveUpListening, GaveUpClosed };

  // Closes the listener and every connection not in a handler, and waits for the handlers. When
  // some are still running at the end of the wait, listens again (or, when the port cannot be
  // bound again, reports that it could not).
  StopResult stop(std::chrono::milliseconds wait) {
    auto deadline = Clock::now() + wait;
    runOnListenerThread([this] {
      accepting_ = false;
      asio::error_code ignored;
      acceptor_->close(ignored);
      retryTimer_->cancel();
    });

    std::unique_lock lock(mutex_);
    for (auto& [raw, connection] : connections_)
      asio::post(connection->context(), [connection = connection] { connection->stopGently(); });
    if (!ended_.wait_until(lock, deadline, [&] { return connections_.empty(); })) {
      // The wait is over: whatever is not in a handler goes now, and so does a handler whose route
      // answers in its place (a call held up by the database gets its usual failure answer); any
      // other handler still running makes the stop give up.
      auto taken = std::make_shared<std::size_t>(0);  // connections their I/O threads have dealt with
      const std::size_t posted = connections_.size();
      for (auto& [raw, connection] : connections_) {
        asio::post(connection->context(), [this, taken, connection = connection] {
          if (connection->handling())
            connection->answerLateAndClose();
          else
            connection->cut();
          std::lock_guard taking(mutex_);
          ++*taken;
          ended_.notify_all();
        });
      }
      ended_.wait_for(lock, kCutGrace, [&] {
        return *taken == posted && std::all_of(connections_.begin(), connections_.end(),
                                               [](const auto& entry) { return entry.second->handling(); });
      });
      if (!connections_.empty()) {
        lock.unlock();
        return resumeListening() ? StopResult::GaveUpListening : StopResult::GaveUpClosed;
      }
    }
    lock.unlock();
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    left = std::max(left, std::chrono::milliseconds(1000));
    bool ended = blocking_->shutdown(left);
    return ended ? StopResult::Stopped : StopResult::GaveUpClosed;
  }

  std::chrono::milliseconds idleTimeout() const override { return options_.idleTimeout; }
  std::chrono::milliseconds requestTimeout() const override { return options_.requestTimeout; }
  std::chrono::milliseconds writeTimeout() const override { return options_.writeTimeout; }
  std::chrono::milliseconds lingerTimeout() const override { return options_.lingerTimeout; }

  bool holdBytes(ClientShare& client, std::size_t held, std::size_t bytes) override {
    // A connection that holds no more than an ordinary request may use the whole budget; one that
    // holds more stays out of the room kept for those, and within its client's share.
    bool ordinary = held + bytes <= kOrdinaryRequestBytes;
    std::size_t budget = options_.maxBufferedBytes;
    if (!ordinary) {
      budget -= std::min(budget, options_.reservedBufferedBytes);
      if (client.heldBytes.load(std::memory_order_relaxed) + bytes > options_.maxBufferedBytesPerClient) return false;
    }
    std::size_t all = bufferedBytes_.load(std::memory_order_relaxed);
    do {
      if (all + bytes > budget) return false;
    } while (!bufferedBytes_.compare_exchange_weak(all, all + bytes, std::memory_order_relaxed));
    client.heldBytes.fetch_add(bytes, std::memory_order_relaxed);
    return true;
  }

  void releaseBytes(ClientShare& client, std::size_t bytes) override {
    client.heldBytes.fetch_sub(bytes, std::memory_order_relaxed);
    bufferedBytes_.fetch_sub(bytes, std::memory_order_relaxed);
  }

  std::chrono::milliseconds maxQueueWait() const override { return options_.maxQueueWait; }
  bool replaceHeldUpWorker() override { return blocking_->replaceHeldUpWorker(); }

  bool serve(const std::shared_ptr<Connection>& connection, ReceivedRequest received) override {
    WebRequest request = makeWebRequest(std::move(received));
    const RouteEntry* route = router_ ? router_->routeFor(request) : nullptr;
    if (router_ && (route == nullptr || !routeMayBlock(*route, request))) {
      // A page only computes: it is made at once on the connection's own I/O thread, which saves
      // two hand-overs between threads, and it never waits behind requests that may block.
      if (connection->beginHandling()) gate_->deliver(std::weak_ptr<Connection>(connection), serveRequest(request, *makeModule_));
      return true;
    }
    auto shared = std::make_shared<const WebRequest>(std::move(request));
    std::shared_ptr<AnswerClaim> claim;
    if (route != nullptr && route->answerLate && route->answerWithin > std::chrono::milliseconds::zero()) {
      claim = std::make_shared<AnswerClaim>();
      connection->answerLateAfter(route->answerWithin, claim,
                                  [shared, makeModule = makeModule_] { return serveLate(*shared, *makeModule); });
    }
    return blocking_->post([target = std::weak_ptr<Connection>(connection), gate = gate_, makeModule = makeModule_,
                            request = std::move(shared), claim = std::move(claim), arrivedAt = connection->arrivedAt()] {
      {
        std::shared_ptr<Connection> connection = target.lock();
        if (!connection || !connection->beginHandling()) return;  // cut or answered while it waited
      }
      RequestArrival arrival(arrivedAt);  // the handler's deadlines run from the request's arrival
      ResponseBytes bytes = serveRequest(*request, *makeModule);
      if (claim) {
        AnswerClaim::By by = claim->claimForWorker();
        if (by == AnswerClaim::By::LateWorkerReplaced) WorkerPool::leaveAfterThisJob();
        if (by != AnswerClaim::By::Worker) return;  // answered in its place at the deadline
      }
      gate->deliver(target, std::move(bytes));
    });
  }

  void finished(Connection* connection) override {
    std::lock_guard lock(mutex_);
    auto found = connections_.find(connection);
    if (found == connections_.end()) return;
    auto perClient = perClient_.find(connection->remoteIpv4());
    if (perClient != perClient_.end() && --perClient->second.connections == 0) perClient_.erase(perClient);
    connections_.erase(found);
    ended_.notify_all();  // a stop may be waiting for this one
  }

 private:
  // Runs the step on the thread that owns the listener and waits for it.
  template <class Step>
  void runOnListenerThread(Step step) {
    std::promise<void> done;
    asio::post(*contexts_.front(), [&] {
      step();
      done.set_value();
    });
    done.get_future().wait();
  }

  bool resumeListening() {
    bool listening = false;
    runOnListenerThread([&] {
      try {
        listen(boundPort_);
        accepting_ = true;
        accept();
        listening = true;
      } catch (const HttpServerError&) {
      }
    });
    return listening;
  }

  // The share of a newcomer from this address when it may have a connection (counted then);
  // nothing when it may not.
  std::shared_ptr<ClientShare> admit(std::uint32_t ipv4, const std::string& address) {
    if (options_.allowedClients && !networksAllow(*options_.allowedClients, ipv4)) {
      refusalLog().record(refusal::kNotAllowed, {{"client", address}});
      return nullptr;
    }
    std::string_view refused;
    {
      std::lock_guard lock(mutex_);
      PerClient& client = perClient_[ipv4];
      if (!client.share) client.share = std::make_shared<ClientShare>();
      if (client.connections >= options_.maxConnectionsPerClient)
        refused = refusal::kClientConnectionLimit;
      else if (connections_.size() >= connectionLimit_ && !makeRoomFor(client.connections))
        refused = refusal::kConnectionLimit;
      if (refused.empty()) {
        ++client.connections;
        return client.share;
      }
      if (client.connections == 0) perClient_.erase(ipv4);
    }
    refusalLog().record(refused, {{"client", address}});
    return nullptr;
  }

  // Every connection is taken: the address holding the most, when it holds more than the newcomer's
  // plus one, gives up its oldest connection that is still reading its request (idle, or slow to
  // send it), which closes without an answer. The lock is held.
  bool makeRoomFor(std::size_t newcomersConnections) {
    auto heaviest = std::max_element(perClient_.begin(), perClient_.end(), [](const auto& a, const auto& b) {
      return a.second.connections < b.second.connections;
    });
    if (heaviest == perClient_.end() || heaviest->second.connections <= newcomersConnections + 1) return false;
    std::shared_ptr<Connection> oldest;
    for (auto& [raw, connection] : connections_) {
      if (connection->remoteIpv4() != heaviest->first || !connection->reading() || connection->evicted) continue;
      if (!oldest || connection->acceptedAt() < oldest->acceptedAt()) oldest = connection;
    }
    if (!oldest) return false;
    oldest->evicted = true;  // given up once; it closes on its own thread
    refusalLog().record(refusal::kGivenUp, {{"client", oldest->remoteAddress()}});
    asio::post(oldest->context(), [oldest] { oldest->cut(); });
    return true;
  }

  void accept() {
    asio::io_context& context = *contexts_[nextContext_++ % contexts_.size()];
    acceptor_->async_accept(context, acceptedPeer_, [this, &context](const asio::error_code& error, tcp::socket socket) {
      if (!accepting_ || !acceptor_->is_open()) return;
      if (error) {
        retryTimer_->expires_after(kAcceptRetryPause);
        retryTimer_->async_wait([this](const asio::error_code& cancelled) {
          if (!cancelled && accepting_) accept();
        });
        return;
      }
      asio::ip::address peer = acceptedPeer_.address();
      std::uint32_t ipv4 = peer.is_v4() ? peer.to_v4().to_uint() : 0;
      std::string address = peer.to_string();
      std::shared_ptr<ClientShare> client = admit(ipv4, address);
      if (!client) {
        asio::error_code ignored;
        socket.close(ignored);  // refused: closed without a byte
        return accept();
      }
      // Bound to every address of one port, the listener gives each connection that port as its own.
      auto connection = std::make_shared<Connection>(*this, context, std::move(socket), std::move(address), ipv4,
                                                     boundPort_, std::move(client));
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
      auto now = Clock::now();
      {
        std::lock_guard lock(mutex_);
        for (auto& [raw, connection] : connections_)
          if (connection->deadline() <= now)
            asio::post(connection->context(), [connection = connection] { connection->expire(); });
      }
      giveBackFreedMemory();
      refusalLog().flushIfDue();
      sweep();
    });
  }

  // After the connections held much of the budget and let go of most of it (an attack, a burst), the
  // memory freed goes back to the system: the allocator keeps freed memory for reuse otherwise.
  void giveBackFreedMemory() {
    if (!options_.releaseFreedMemory) return;
    std::size_t held = bufferedBytes_.load(std::memory_order_relaxed);
    highestHeld_ = std::max(highestHeld_, held);
    if (highestHeld_ < options_.releaseAfterHolding || held > highestHeld_ / 4) return;
    highestHeld_ = held;
    std::thread(options_.releaseFreedMemory).detach();  // it may take a moment: off the listener's thread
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
  std::unique_ptr<WebModule> router_;  // tells which requests may block; its handlers never run
  const std::size_t connectionLimit_;
  std::vector<std::unique_ptr<asio::io_context>> contexts_;
  std::vector<WorkGuard> guards_;
  std::optional<tcp::acceptor> acceptor_;
  std::optional<asio::steady_timer> retryTimer_;
  std::optional<asio::steady_timer> sweepTimer_;
  tcp::endpoint acceptedPeer_;  // filled by the one accept in progress
  bool accepting_ = true;       // on the listener's thread only
  std::vector<std::thread> ioThreads_;
  std::unique_ptr<WorkerPool> blocking_;
  std::shared_ptr<Gate> gate_ = std::make_shared<Gate>();
  mutable std::mutex mutex_;
  std::condition_variable ended_;
  std::unordered_map<Connection*, std::shared_ptr<Connection>> connections_;
  struct PerClient {
    std::size_t connections = 0;
    std::shared_ptr<ClientShare> share;
  };
  std::unordered_map<std::uint32_t, PerClient> perClient_;
  std::atomic<std::size_t> bufferedBytes_ = 0;
  std::size_t nextContext_ = 0;
  std::size_t highestHeld_ = 0;  // of the budget, since memory was last given back (listener's thread)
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

void HttpServer::start(int port) {
  if (core_) return;
  if (!isTcpPort(port) && !(port == 0 && options_.allowAnyFreePort))
    throw HttpServerError("Could not bind socket. Invalid port " + std::to_string(port) +
                          ": the port must be between 1 and 65535.");
  auto core = std::make_unique<Core>(options_, makeModule_);
  core->listen(port);
  core->run();
  core_ = std::move(core);
  stopGaveUp_ = false;
}

void HttpServer::stop() {
  if (!core_) return;
  Core::StopResult result = core_->stop(options_.stopWait);
  stopGaveUp_ = result != Core::StopResult::Stopped;
  // Stopped, or given up without a listener to go on with: the core goes (a handler still running
  // then finishes alone and its response is dropped).
  if (result != Core::StopResult::GaveUpListening) core_.reset();
  if (stopGaveUp_) throw HttpServerError(std::string(kStopTimeoutMessage));
}

std::uint16_t HttpServer::boundPort() const { return core_ ? core_->boundPort() : 0; }
std::size_t HttpServer::openConnections() const { return core_ ? core_->open() : 0; }
std::size_t HttpServer::connectionLimit() const { return core_ ? core_->limit() : 0; }
std::size_t HttpServer::queuedRequests() const { return core_ ? core_->queued() : 0; }
std::size_t HttpServer::bufferedBytes() const { return core_ ? core_->buffered() : 0; }

}  // namespace vantel::http
