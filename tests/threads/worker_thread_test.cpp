// NWorkerThread: start, cooperative stop from outside, ending itself, refusal, suspension.
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <thread>

#include <gtest/gtest.h>

#include "platform/worker_thread.h"
#include "support/wait_for.h"

namespace {
using namespace std::chrono_literals;
using nerix_test::WaitFor;

// Counts while running; stops when asked, or after `limit` rounds when limit > 0.
struct Counter : NWorkerThread {
  std::atomic<int64_t> count{0};
  std::atomic<int> started{0};
  std::atomic<int> startArgument{0};
  std::atomic<uint32_t> seenId{0};
  std::atomic<bool> allowStop{true};
  std::atomic<bool> endItself{false};
  std::atomic<bool> afterEnd{false};
  std::atomic<bool> hold{false};  // the body waits while set, so the starter sees it running
  int64_t limit = 0;
  ~Counter() override { End(); }
  int32_t OnThreadStart(int32_t argument) override {
    started = 1;
    startArgument = argument;
    return 1;
  }
  int32_t ThreadMain(int32_t argument) override {
    seenId = static_cast<uint32_t>(gettid());
    while (hold) std::this_thread::yield();
    while (!StopRequested()) {
      ++count;
      if (limit && count >= limit) return argument * 2;
      if (endItself && count > 10) {
        End();
        afterEnd = true;  // never reached: End ends this thread
      }
    }
    return -1;
  }
  int32_t OnThreadStop() override { return allowStop ? 1 : 0; }
};
}  // namespace

TEST(WorkerThread, RunsItsBodyAndEndsOnItsOwn) {
  Counter t;
  t.limit = 1000;
  t.hold = true;
  ASSERT_EQ(t.Begin(21), 1);
  EXPECT_NE(t.threadHandle, 0u);
  EXPECT_EQ(t.argument, 21);
  t.hold = false;
  ASSERT_TRUE(WaitFor([&] { return !t.Running(); }));
  EXPECT_EQ(t.started.load(), 1);
  EXPECT_EQ(t.startArgument.load(), 21);
  EXPECT_NE(t.seenId.load(), 0u);
  EXPECT_NE(t.seenId.load(), static_cast<uint32_t>(gettid()));
  EXPECT_EQ(t.exitCode, 42);
  EXPECT_EQ(t.threadId, 0u);
  EXPECT_EQ(t.threadHandle, 0u);
  // The finished thread can be started again.
  t.count = 0;
  ASSERT_EQ(t.Begin(5), 1);
  ASSERT_TRUE(WaitFor([&] { return !t.Running(); }));
  EXPECT_EQ(t.exitCode, 10);
}

TEST(WorkerThread, EndFromOutsideIsACooperativeStop) {
  Counter t;
  ASSERT_EQ(t.Begin(1), 1);
  ASSERT_TRUE(WaitFor([&] { return t.count > 100; }));
  EXPECT_EQ(t.threadId, t.seenId.load());
  EXPECT_EQ(t.Begin(2), 0);  // one thread at a time

  t.allowStop = false;
  EXPECT_EQ(t.End(), 0);  // refused: the thread goes on
  const int64_t before = t.count;
  ASSERT_TRUE(WaitFor([&] { return t.count > before + 100; }));

  t.allowStop = true;
  EXPECT_EQ(t.End(), 1);
  EXPECT_FALSE(t.Running());
  EXPECT_EQ(t.exitCode, -1);  // ThreadMain returned after seeing the request
  EXPECT_EQ(t.threadId, 0u);
  EXPECT_EQ(t.threadHandle, 0u);
  EXPECT_EQ(t.suspendCount, 0);
  EXPECT_EQ(t.End(), 0);  // nothing left to stop
}

TEST(WorkerThread, EndOnTheWorkerEndsItAtOnce) {
  Counter t;
  t.endItself = true;
  ASSERT_EQ(t.Begin(3), 1);
  ASSERT_TRUE(WaitFor([&] { return !t.Running(); }));
  EXPECT_FALSE(t.afterEnd.load());
  EXPECT_EQ(t.threadId, 0u);
  EXPECT_EQ(t.threadHandle, 0u);
  EXPECT_EQ(t.End(), 0);
  std::this_thread::sleep_for(5ms);  // let the detached thread finish unwinding
}

TEST(WorkerThread, SuspendAndResumeCount) {
  Counter idle;
  EXPECT_EQ(idle.Suspend(), 0);  // no thread
  EXPECT_EQ(idle.Resume(), 0);

  Counter t;
  ASSERT_EQ(t.Begin(0), 1);
  ASSERT_TRUE(WaitFor([&] { return t.count > 100; }));
  ASSERT_EQ(t.Suspend(), 1);
  EXPECT_EQ(t.suspendCount, 1);
  const int64_t frozen = t.count;
  std::this_thread::sleep_for(30ms);
  EXPECT_EQ(t.count.load(), frozen);
  ASSERT_EQ(t.Suspend(), 1);
  EXPECT_EQ(t.suspendCount, 2);
  ASSERT_EQ(t.Resume(), 1);
  EXPECT_EQ(t.suspendCount, 1);
  std::this_thread::sleep_for(20ms);
  EXPECT_EQ(t.count.load(), frozen);  // still suspended once
  ASSERT_EQ(t.Resume(), 1);
  EXPECT_EQ(t.suspendCount, 0);
  ASSERT_TRUE(WaitFor([&] { return t.count > frozen + 100; }));
  ASSERT_EQ(t.Resume(), 1);  // at zero the count stays zero
  EXPECT_EQ(t.suspendCount, 0);

  ASSERT_EQ(t.Suspend(), 1);
  EXPECT_EQ(t.End(), 1);  // a suspended thread is woken to stop
  EXPECT_FALSE(t.Running());

  // Suspending at once after Begin, before the thread has even reached its body.
  for (int i = 0; i < 20; ++i) {
    Counter quick;
    ASSERT_EQ(quick.Begin(0), 1);
    ASSERT_EQ(quick.Suspend(), 1);
    ASSERT_EQ(quick.Resume(), 1);
    ASSERT_EQ(quick.End(), 1);
  }
}
