// A fixed number of worker threads that run queued jobs: the route handlers, which may block (on the
// database, for instance). The queue is bounded: a job offered to a full queue is refused and the
// caller deals with it. A worker held up in a job whose request was answered without it (past its
// deadline) is replaced by a new thread, and ends once its job returns, so that stuck jobs never
// take the workers from the requests behind them; a bounded number of threads may be held up so.
// Its threads share their state with the pool, so a worker that is still stuck in a job when the
// pool is dropped is left to finish alone and never holds up the process.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>

namespace vantel::http {

class WorkerPool {
 public:
  WorkerPool(std::size_t threads, std::size_t maxQueued, std::size_t maxHeldUp = 0);
  // Lets idle workers end; workers still inside a job finish it alone.
  ~WorkerPool();
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;

  // Queues the job; false (and the job dropped) when maxQueued jobs are waiting already.
  bool post(std::function<void()> job);
  // Jobs waiting for a worker now.
  std::size_t queued() const;

  // A worker is held up in a job that no longer needs it: a new thread takes its place, unless
  // maxHeldUp workers are held up already (false). The held-up worker's job then calls
  // leaveAfterThisJob, on its own thread.
  bool replaceHeldUpWorker();
  // Called by a job whose worker was replaced: the worker ends when the job returns.
  static void leaveAfterThisJob();

  // Lets the workers end once the queue is empty and waits up to `wait` for all of them but the
  // replaced ones; true when they all ended.
  bool shutdown(std::chrono::milliseconds wait);

 private:
  struct State;
  static void startWorker(const std::shared_ptr<State>& state);
  static void workerLoop(const std::shared_ptr<State>& state);

  std::shared_ptr<State> state_;
};

}  // namespace vantel::http
