// A fixed number of worker threads that run queued jobs.
#include "web/http/worker_pool.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

namespace vantel::http {

// A worker that waits for work, woken through its own flag. (A condition variable sleeps at once;
// the standard semaphores spin and yield the processor first, which costs system calls for nothing
// on a machine with fewer processors than threads.)
struct IdleWorker {
  std::mutex mutex;
  std::condition_variable changed;
  bool woken = false;

  void wake() {
    {
      std::lock_guard lock(mutex);
      woken = true;
    }
    changed.notify_one();
  }
  void waitForWake() {
    std::unique_lock lock(mutex);
    changed.wait(lock, [&] { return woken; });
    woken = false;
  }
};

// A job wakes one idle worker, and only when there is one: the most recently idle, whose memory is
// the warmest. Busy workers take the queued jobs as they finish theirs, so under load a job costs no
// wake-up at all.
struct WorkerPool::State {
  std::mutex mutex;
  std::vector<IdleWorker*> idle;  // waiting for work, the most recent last
  std::condition_variable ended;  // a worker ended
  std::deque<std::function<void()>> jobs;
  std::size_t maxQueued = 0;
  std::size_t maxHeldUp = 0;
  bool stopping = false;
  std::size_t running = 0;  // workers that have not ended yet, the held-up ones included
  std::size_t heldUp = 0;   // workers replaced while held up in a job
};

namespace {

thread_local bool leavingAfterJob = false;

}  // namespace

// Every worker runs detached: it shares the state, and the pool never joins a thread that a stuck
// job may hold for as long as the job lasts; shutdown waits for the workers through the state.
void WorkerPool::startWorker(const std::shared_ptr<State>& state) {
  std::thread([state] { workerLoop(state); }).detach();
}

WorkerPool::WorkerPool(std::size_t threads, std::size_t maxQueued, std::size_t maxHeldUp)
    : state_(std::make_shared<State>()) {
  if (threads == 0) threads = 1;
  state_->maxQueued = maxQueued;
  state_->maxHeldUp = maxHeldUp;
  state_->running = threads;
  for (std::size_t i = 0; i < threads; ++i) startWorker(state_);
}

WorkerPool::~WorkerPool() {
  std::deque<std::function<void()>> dropped;  // jobs nobody will wait for any more
  {
    std::lock_guard lock(state_->mutex);
    dropped.swap(state_->jobs);
  }
  dropped.clear();
  shutdown(std::chrono::milliseconds(0));
}

bool WorkerPool::replaceHeldUpWorker() {
  {
    std::lock_guard lock(state_->mutex);
    if (state_->stopping || state_->heldUp >= state_->maxHeldUp) return false;
    ++state_->heldUp;
    ++state_->running;
  }
  startWorker(state_);
  return true;
}

void WorkerPool::leaveAfterThisJob() { leavingAfterJob = true; }

bool WorkerPool::post(std::function<void()> job) {
  IdleWorker* woken = nullptr;
  {
    std::lock_guard lock(state_->mutex);
    if (state_->jobs.size() >= state_->maxQueued) return false;
    state_->jobs.push_back(std::move(job));
    if (!state_->idle.empty()) {
      woken = state_->idle.back();
      state_->idle.pop_back();
    }
  }
  if (woken != nullptr) woken->wake();
  return true;
}

std::size_t WorkerPool::queued() const {
  std::lock_guard lock(state_->mutex);
  return state_->jobs.size();
}

bool WorkerPool::shutdown(std::chrono::milliseconds wait) {
  std::unique_lock lock(state_->mutex);
  state_->stopping = true;
  for (IdleWorker* worker : state_->idle) worker->wake();
  state_->idle.clear();
  return state_->ended.wait_for(lock, wait, [&] { return state_->running == state_->heldUp; });
}

void WorkerPool::workerLoop(const std::shared_ptr<State>& state) {
  IdleWorker self;
  std::unique_lock lock(state->mutex);
  for (;;) {
    if (state->jobs.empty()) {
      if (state->stopping) break;
      // Listed as idle under the lock; a job posted after the unlock sets the flag, so the wait
      // returns at once and nothing is missed.
      state->idle.push_back(&self);
      lock.unlock();
      self.waitForWake();
      lock.lock();
      continue;
    }
    std::function<void()> job = std::move(state->jobs.front());
    state->jobs.pop_front();
    lock.unlock();
    job();
    job = nullptr;  // whatever the job holds goes before the pool hears of it
    lock.lock();
    if (leavingAfterJob) {
      --state->heldUp;  // another thread took this one's place
      break;
    }
  }
  --state->running;
  state->ended.notify_all();
}

}  // namespace vantel::http
