/*
 * Hands one job at a time to a single thread: Start stores it and sets busy_ under the mutex, Loop
 * runs it unlocked, then clears busy_ and wakes the waiters.
 */
#include "frame_worker.h"

NFrameWorker::NFrameWorker() : thread_([this] { Loop(); }) {}

NFrameWorker::~NFrameWorker() {
  {
    // Waiting and setting quit_ under one lock leaves no gap in which Start could slip in another
    // job.
    std::unique_lock lock(mutex_);
    idle_.wait(lock, [this] { return !busy_; });
    quit_ = true;
  }
  wake_.notify_one();
  thread_.join();
}

bool NFrameWorker::Start(std::function<void()> job, std::function<void()> finished) {
  {
    std::lock_guard lock(mutex_);
    if (busy_ || quit_) return false;
    job_ = std::move(job);
    finished_ = std::move(finished);
    busy_ = true;
  }
  wake_.notify_one();
  return true;
}

bool NFrameWorker::Busy() const {
  std::lock_guard lock(mutex_);
  return busy_;
}

// Must not be called from a job or its `finished`: busy_ clears only after both return, so the
// wait would not end.
void NFrameWorker::Wait() {
  std::unique_lock lock(mutex_);
  idle_.wait(lock, [this] { return !busy_; });
}

bool NFrameWorker::WaitFor(std::chrono::milliseconds limit) {
  std::unique_lock lock(mutex_);
  return idle_.wait_for(lock, limit, [this] { return !busy_; });
}

void NFrameWorker::Loop() {
  std::unique_lock lock(mutex_);
  for (;;) {
    wake_.wait(lock, [this] { return busy_ || quit_; });
    if (quit_ && !busy_) return;
    std::function<void()> job = std::move(job_);
    std::function<void()> finished = std::move(finished_);
    lock.unlock();
    if (job) job();
    if (finished) finished();
    // Captured objects are destroyed before busy_ clears, so none outlives a Wait on this thread.
    job = nullptr;
    finished = nullptr;
    lock.lock();
    busy_ = false;
    idle_.notify_all();
  }
}
