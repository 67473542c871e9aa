// A fixed number of worker threads that run queued jobs: the route handlers, which may block (on the
// database, for instance). Its threads share their state with the pool, so a worker that is still
// stuck in a job when the pool is dropped is left to finish alone and never holds up the process.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

namespace vantel::http {

class WorkerPool {
 public:
  explicit WorkerPool(std::size_t threads);
  // Waits for idle workers to end; workers still inside a job are detached.
  ~WorkerPool();
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;

  void post(std::function<void()> job);

  // Lets the workers end once the queue is empty and waits up to `wait` for all of them; true when
  // they all ended (they are then joined).
  bool shutdown(std::chrono::milliseconds wait);

 private:
  struct State;
  static void workerLoop(const std::shared_ptr<State>& state);

  std::shared_ptr<State> state_;
  std::vector<std::thread> threads_;
};

}  // namespace vantel::http
