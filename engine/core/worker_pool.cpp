#include "core/worker_pool.h"

#include <cstdlib>
#include <algorithm>
#include <chrono>
#include <cstring>

namespace {

// Set while a thread runs tasks of a pool, so that a nested Run stays on that thread.
thread_local bool t_inTask = false;

// How long a thread watches for work before it sleeps: longer than the serial steps between
// the jobs of a frame, short against the time between frames.
constexpr std::chrono::microseconds kWatch{50};

inline void Pause() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#endif
}

}  // namespace

NWorkerPool::NWorkerPool(int threads) {
  if (threads < 1) threads = 1;
  sleepers_ = std::make_unique<Sleeper[]>(static_cast<size_t>(threads - 1));
  workers_.reserve(static_cast<size_t>(threads - 1));
  for (int i = 1; i < threads; ++i) workers_.emplace_back([this, i] { WorkerLoop(i - 1); });
}

NWorkerPool::~NWorkerPool() {
  stopping_.store(true);
  WakeSleepers(static_cast<int>(workers_.size()));
  for (std::thread& t : workers_) t.join();
}

void NWorkerPool::WakeSleepers(int n) {
  for (int i = 0; i < n; ++i)
    if (sleepers_[size_t(i)].asleep.exchange(false)) sleepers_[size_t(i)].wake.release();
}

void NWorkerPool::Drain(uint32_t tag, TaskFn fn, void* context, int count) {
  const bool was = t_inTask;
  t_inTask = true;
  uint64_t claim = next_.load(std::memory_order_acquire);
  for (;;) {
    if (uint32_t(claim >> 32) != tag || uint32_t(claim) >= uint32_t(count)) break;
    if (!next_.compare_exchange_weak(claim, claim + 1, std::memory_order_acq_rel,
                                     std::memory_order_acquire))
      continue;
    fn(context, int(uint32_t(claim)));
    if (unfinished_.fetch_sub(1, std::memory_order_acq_rel) == 1) {
      // The caller may be about to wait: taking the mutex first means it either sees zero
      // before it sleeps or is woken by this notify.
      { std::lock_guard<std::mutex> lock(mutex_); }
      done_.notify_one();
    }
    claim = next_.load(std::memory_order_acquire);
  }
  t_inTask = was;
}

template <class Ready>
bool NWorkerPool::Watch(Ready&& ready) {
  // Yielding between looks: on a busy machine a watching thread gives its core to any thread
  // that is ready to run instead of spinning against it.
  const auto until = std::chrono::steady_clock::now() + kWatch;
  for (unsigned i = 1;; ++i) {
    if (ready()) return true;
    if (i % 8 == 0) {
      if (std::chrono::steady_clock::now() >= until) return false;
      std::this_thread::yield();
    } else {
      Pause();
    }
  }
}

void NWorkerPool::WorkerLoop(int index) {
  Sleeper& self = sleepers_[size_t(index)];
  uint64_t seen = 0;
  // Only the first `active_` workers take part in a job: a job of few tasks leaves the rest
  // asleep.
  auto posted = [&] {
    return stopping_.load() ||
           (generation_.load() != seen && index < active_.load(std::memory_order_relaxed));
  };
  for (;;) {
    if (!Watch(posted)) {
      self.asleep.store(true);
      if (!posted())
        self.wake.acquire();
      else if (!self.asleep.exchange(false))
        self.wake.acquire();  // a poster cleared the flag: take the release it made
      continue;               // look again: the job may be over, or not need this worker
    }
    if (stopping_.load()) return;
    seen = generation_.load(std::memory_order_acquire);
    const TaskFn fn = fn_.load(std::memory_order_acquire);
    void* const context = context_.load(std::memory_order_acquire);
    const int count = count_.load(std::memory_order_acquire);
    Drain(uint32_t(seen), fn, context, count);
  }
}

void NWorkerPool::RunErased(int count, TaskFn fn, void* context, int threads) {
  if (count <= 0) return;
  std::unique_lock<std::mutex> run(runMutex_, std::defer_lock);
  if (workers_.empty() || count == 1 || threads <= 1 || t_inTask || !run.try_lock()) {
    const bool was = t_inTask;
    t_inTask = true;
    for (int i = 0; i < count; ++i) fn(context, i);
    t_inTask = was;
    return;
  }
  uint32_t tag;
  int active;
  {
    // The job first, its generation last: a worker that sees the generation sees the job.
    // Claims of the job before are closed before its fields change: a worker that reads any
    // field of this job (acquire) then fails to claim with the old job's tag, so it never runs
    // this job's function under the old job's claim.
    const uint64_t generation = generation_.load(std::memory_order_relaxed) + 1;
    tag = uint32_t(generation);
    next_.store((uint64_t(tag) << 32) | UINT32_MAX, std::memory_order_relaxed);
    fn_.store(fn, std::memory_order_release);
    context_.store(context, std::memory_order_release);
    count_.store(count, std::memory_order_release);
    unfinished_.store(count, std::memory_order_relaxed);
    next_.store(uint64_t(tag) << 32, std::memory_order_relaxed);
    active = std::min(static_cast<int>(workers_.size()), std::min(count, threads) - 1);
    active_.store(active, std::memory_order_relaxed);
    generation_.store(generation);
  }
  WakeSleepers(active);
  Drain(tag, fn, context, count);
  auto finished = [&] { return unfinished_.load(std::memory_order_acquire) == 0; };
  if (Watch(finished)) return;
  std::unique_lock<std::mutex> lock(mutex_);
  done_.wait(lock, finished);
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

int EngineThreadCount() {
  static const int threads = DefaultThreadCount();
  return threads;
}

NWorkerPool& EnginePool() {
  static NWorkerPool pool(EngineThreadCount());
  return pool;
}
