// NWorkerPool: the engine's one pool of worker threads, for work that splits into independent
// ranges (vertex ranges, sort passes, bands of pixel rows). The caller of Run takes part, so a
// pool of n threads starts n - 1 workers; a pool of one thread runs everything on the caller.
//
// Contract
// - Run(count, task) calls task(i) once for every i in 0 .. count - 1, spread over the pool's
//   threads, and returns when all calls have returned. Which thread runs which i is not fixed:
//   a task must depend only on its i. Tasks must not throw. With `threads`, at most that many
//   threads (the caller among them) run the job's tasks: work split finer than its share of
//   threads, so that the threads balance it among themselves, keeps to that share.
// - Run from inside a task (or while another thread's Run is in progress) runs its tasks on the
//   calling thread, in order, so nesting never deadlocks.
// - EnginePool() is the shared pool, created on first use with EngineThreadCount() threads.
// - EngineThreadCount(): the shared pool's size, DefaultThreadCount() as first asked, known
//   without starting the pool: work that only asks whether it could split (a small save)
//   starts no thread.
// - DefaultThreadCount(): NERIX_THREADS when it is a whole number of at least 1, otherwise the
//   hardware's thread count; never more than the hardware's (a small machine is never
//   oversubscribed), never less than 1.
// - A frame runs a dozen jobs in a row with little serial work between them: a worker that
//   finishes watches for the next job for a short while (kWatch) before it sleeps, and so does
//   the caller for the last tasks of its job, so that such jobs do not each pay a wake-up.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <semaphore>
#include <thread>
#include <type_traits>
#include <vector>

class NWorkerPool {
 public:
  explicit NWorkerPool(int threads);
  ~NWorkerPool();
  NWorkerPool(const NWorkerPool&) = delete;
  NWorkerPool& operator=(const NWorkerPool&) = delete;

  int Threads() const { return static_cast<int>(workers_.size()) + 1; }

  template <class Task>
  void Run(int count, Task&& task, int threads = INT32_MAX) {
    using Plain = std::remove_reference_t<Task>;
    RunErased(
        count, [](void* context, int i) { (*static_cast<Plain*>(context))(i); },
        const_cast<void*>(static_cast<const void*>(&task)), threads);
  }

 private:
  using TaskFn = void (*)(void*, int);
  void RunErased(int count, TaskFn fn, void* context, int threads);
  void WorkerLoop(int index);
  // Watches until `ready` holds or kWatch has passed (true when it held).
  template <class Ready>
  static bool Watch(Ready&& ready);
  // Runs tasks of job `tag` until none is left unclaimed.
  void Drain(uint32_t tag, TaskFn fn, void* context, int count);

  // Wakes exactly the sleeping workers a job needs (a condition variable shared by all would
  // wake every worker for every job, most of them only to sleep again). A worker that stops
  // watching sets `asleep` and then looks for a job once more; a poster publishes its job
  // and then clears `asleep` of each worker it needs, releasing the ones it found asleep:
  // either the worker sees the job or the poster sees it asleep.
  struct alignas(64) Sleeper {
    std::binary_semaphore wake{0};
    std::atomic<bool> asleep{false};
  };
  void WakeSleepers(int n);

  std::vector<std::thread> workers_;
  std::unique_ptr<Sleeper[]> sleepers_;  // one per worker
  std::mutex runMutex_;                  // one Run at a time uses the workers
  std::mutex mutex_;                     // for the caller's wait on its job's last tasks
  std::condition_variable done_;
  std::atomic<uint64_t> generation_{0};
  std::atomic<bool> stopping_{false};
  // The job in progress, written before its generation. A worker copies it when it sees the
  // generation; a task is claimed
  // from `next_`, which holds the job's tag (the low bits of its generation) above the next
  // task index, so a worker that wakes only after its job has ended claims nothing of the
  // next one. Run waits for its tasks, not for its workers: one that is scheduled late does
  // not hold the caller up.
  std::atomic<TaskFn> fn_{nullptr};
  std::atomic<void*> context_{nullptr};
  std::atomic<int> count_{0};
  std::atomic<uint64_t> next_{0};
  std::atomic<int> unfinished_{0};  // tasks of the current job not yet returned
  std::atomic<int> active_{0};      // workers woken for the current job
};

int HardwareThreadCount();
int DefaultThreadCount();
int EngineThreadCount();
NWorkerPool& EnginePool();
