// A fixed number of worker threads that run queued jobs: the route handlers, which may block (on the
// database, for instance). The queue is bounded: a job offered to a full queue is refused and the
// caller deals with it. Its threads share their state with the pool, so a worker that is still stuck
// in a job when the pool is dropped is left to finish alone and never holds up the process.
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
  WorkerPool(std::size_t threads, std::size_t maxQueued);
  // Waits for idle workers to end; workers still inside a job are detached.
  ~WorkerPool();
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;

  // Queues the job; false (and the job dropped) when maxQueued jobs are waiting already.
  bool post(std::function<void()> job);
  // Jobs waiting for a worker now.
  std::size_t queued() const;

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
