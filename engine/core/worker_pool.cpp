#include "core/worker_pool.h"

#include <cstdlib>
#include <algorithm>
#include <cstring>

namespace {

// Set while a thread runs tasks of a pool, so that a nested Run stays on that thread.
thread_local bool t_inTask = false;

}  // namespace

NWorkerPool::NWorkerPool(int threads) {
  if (threads < 1) threads = 1;
  workers_.reserve(static_cast<size_t>(threads - 1));
  for (int i = 1; i < threads; ++i) workers_.emplace_back([this, i] { WorkerLoop(i - 1); });
}

NWorkerPool::~NWorkerPool() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  for (std::thread& t : workers_) t.join();
}

void NWorkerPool::Drain() {
  const bool was = t_inTask;
  t_inTask = true;
  for (int i = next_.fetch_add(1, std::memory_order_relaxed); i < count_;
       i = next_.fetch_add(1, std::memory_order_relaxed))
    fn_(context_, i);
  t_inTask = was;
}

void NWorkerPool::WorkerLoop(int index) {
  uint64_t seen = 0;
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    // Only the first `active_` workers take part in a job: a job of few tasks neither wakes
    // nor waits for the rest, which matters on a busy machine, where every thread waited for
    // must first be scheduled.
    wake_.wait(lock, [&] { return stopping_ || (generation_ != seen && index < active_); });
    if (stopping_) return;
    seen = generation_;
    lock.unlock();
    Drain();
    lock.lock();
    if (--busy_ == 0) done_.notify_one();
  }
}

void NWorkerPool::RunErased(int count, TaskFn fn, void* context) {
  if (count <= 0) return;
  std::unique_lock<std::mutex> run(runMutex_, std::defer_lock);
  if (workers_.empty() || count == 1 || t_inTask || !run.try_lock()) {
    const bool was = t_inTask;
    t_inTask = true;
    for (int i = 0; i < count; ++i) fn(context, i);
    t_inTask = was;
    return;
  }
  {
    std::lock_guard<std::mutex> lock(mutex_);
    fn_ = fn;
    context_ = context;
    count_ = count;
    next_.store(0, std::memory_order_relaxed);
    active_ = std::min(static_cast<int>(workers_.size()), count - 1);
    busy_ = active_;
    ++generation_;
  }
  wake_.notify_all();
  Drain();
  std::unique_lock<std::mutex> lock(mutex_);
  done_.wait(lock, [&] { return busy_ == 0; });
}

int HardwareThreadCount() {
  const unsigned n = std::thread::hardware_concurrency();
  return n ? static_cast<int>(n) : 1;
}

int DefaultThreadCount() {
  const int hardware = HardwareThreadCount();
  const char* text = std::getenv("NERIX_THREADS");
  if (text && *text) {
    char* end = nullptr;
    const long n = std::strtol(text, &end, 10);
    if (end && *end == '\0' && n >= 1) return n < hardware ? static_cast<int>(n) : hardware;
  }
  return hardware;
}

NWorkerPool& EnginePool() {
  static NWorkerPool pool(DefaultThreadCount());
  return pool;
}
