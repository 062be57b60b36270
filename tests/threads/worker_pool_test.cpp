#include <gtest/gtest.h>

#include <atomic>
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
