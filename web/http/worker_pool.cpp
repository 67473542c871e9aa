// A fixed number of worker threads that run queued jobs.
#include "web/http/worker_pool.h"

#include <condition_variable>
#include <deque>
#include <mutex>

namespace vantel::http {

struct WorkerPool::State {
  std::mutex mutex;
  std::condition_variable wake;   // a job came, or the pool is shutting down
  std::condition_variable ended;  // a worker ended
  std::deque<std::function<void()>> jobs;
  std::size_t maxQueued = 0;
  bool stopping = false;
  std::size_t running = 0;  // workers that have not ended yet
};

WorkerPool::WorkerPool(std::size_t threads, std::size_t maxQueued) : state_(std::make_shared<State>()) {
  if (threads == 0) threads = 1;
  state_->maxQueued = maxQueued;
  state_->running = threads;
  threads_.reserve(threads);
  for (std::size_t i = 0; i < threads; ++i) threads_.emplace_back([state = state_] { workerLoop(state); });
}

WorkerPool::~WorkerPool() {
  std::deque<std::function<void()>> dropped;  // jobs nobody will wait for any more
  {
    std::lock_guard lock(state_->mutex);
    dropped.swap(state_->jobs);
  }
  dropped.clear();
  shutdown(std::chrono::milliseconds(0));
  for (auto& thread : threads_)
    if (thread.joinable()) thread.detach();
}

bool WorkerPool::post(std::function<void()> job) {
  {
    std::lock_guard lock(state_->mutex);
    if (state_->jobs.size() >= state_->maxQueued) return false;
    state_->jobs.push_back(std::move(job));
  }
  state_->wake.notify_one();
  return true;
}

std::size_t WorkerPool::queued() const {
  std::lock_guard lock(state_->mutex);
  return state_->jobs.size();
}

bool WorkerPool::shutdown(std::chrono::milliseconds wait) {
  std::unique_lock lock(state_->mutex);
  state_->stopping = true;
  state_->wake.notify_all();
  if (!state_->ended.wait_for(lock, wait, [&] { return state_->running == 0; })) return false;
  lock.unlock();
  for (auto& thread : threads_)
    if (thread.joinable()) thread.join();
  return true;
}

void WorkerPool::workerLoop(const std::shared_ptr<State>& state) {
  std::unique_lock lock(state->mutex);
  for (;;) {
    state->wake.wait(lock, [&] { return state->stopping || !state->jobs.empty(); });
    if (state->jobs.empty()) break;
    std::function<void()> job = std::move(state->jobs.front());
    state->jobs.pop_front();
    lock.unlock();
    job();
    job = nullptr;  // whatever the job holds goes before the pool hears of it
    lock.lock();
  }
  --state->running;
  state->ended.notify_all();
}

}  // namespace vantel::http
