#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "core/worker_pool.h"

// Back-to-back jobs of few tasks, each with its own state on the caller's stack: a worker
// that wakes only after its job has ended must claim nothing of the next job (its task would
// run the ended job's function on a dead context, which the sanitizer builds would see), and
// every task of every job runs exactly once.
TEST(WorkerPool, LateWorkersNeverRunTasksOfAnotherJob) {
  NWorkerPool pool(8);
  int wrong = 0;
  for (int job = 0; job < 20000; ++job) {
    const int count = 2 + job % 5;
    std::vector<std::atomic<int>> hits(static_cast<size_t>(count));
    pool.Run(count, [&](int i) { hits[static_cast<size_t>(i)].fetch_add(1); });
    for (const std::atomic<int>& h : hits) wrong += h.load() != 1;
  }
  EXPECT_EQ(wrong, 0);
}

// A job split finer than its share of threads keeps to that share: the tasks run on at most
// `threads` threads (the caller among them), each task once; a limit of one runs them all on
// the caller.
TEST(WorkerPool, AJobKeepsToItsLimitOfThreads) {
  NWorkerPool pool(6);
  struct Case {
    int count, threads;
  };
  for (const Case c : {Case{32, 1}, Case{32, 2}, Case{32, 4}, Case{3, 4}, Case{32, 100}}) {
    for (int job = 0; job < 200; ++job) {
      std::mutex mutex;
      std::set<std::thread::id> ran;
      std::vector<std::atomic<int>> hits(static_cast<size_t>(c.count));
      pool.Run(
          c.count,
          [&](int i) {
            hits[static_cast<size_t>(i)].fetch_add(1);
            // Long enough that an idle worker would pick up a task if it were let in.
            const auto until = std::chrono::steady_clock::now() + std::chrono::microseconds(20);
            while (std::chrono::steady_clock::now() < until) {
            }
            std::lock_guard<std::mutex> lock(mutex);
            ran.insert(std::this_thread::get_id());
          },
          c.threads);
      int wrong = 0;
      for (const std::atomic<int>& h : hits) wrong += h.load() != 1;
      ASSERT_EQ(wrong, 0) << c.count << " tasks on " << c.threads;
      ASSERT_LE(int(ran.size()), std::min(c.threads, pool.Threads()))
          << c.count << " tasks on " << c.threads;
      if (c.threads == 1) {
        ASSERT_EQ(*ran.begin(), std::this_thread::get_id());
      }
    }
  }
}
