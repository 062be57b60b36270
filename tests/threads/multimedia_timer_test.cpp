// NMultimediaTimer: periodic ticks with counts, stopping (also from inside a tick), resolution.
#include <atomic>
#include <chrono>
#include <thread>

#include <gtest/gtest.h>

#include "platform/multimedia_timer.h"
#include "support/wait_for.h"

namespace {
using namespace std::chrono_literals;
using nerix_test::WaitFor;

// The callback gets nothing but the count, so what it records lives in globals, atomic because the
// test body reads them while ticks arrive.
std::atomic<int32_t> lastCount{0};
std::atomic<int32_t> calls{0};
std::atomic<bool> outOfOrder{false};
NMultimediaTimer* selfStopping = nullptr;

void Record(int32_t count) {
  // Each count must be one above the last, and the first after Reset must be 1. A skipped or
  // repeated count sets the flag, which stays set until Reset.
  if (count != lastCount + 1) outOfOrder = true;
  lastCount = count;
  ++calls;
}

void StopAtTwo(int32_t count) {
  Record(count);
  if (count == 2) selfStopping->SetPeriod(0, 0);
}

void Reset() {
  lastCount = 0;
  calls = 0;
  outOfOrder = false;
}
}  // namespace

TEST(MultimediaTimer, TicksCountUpUntilStopped) {
  Reset();
  NMultimediaTimer timer(Record);
  EXPECT_EQ(timer.SetPeriod(5, 2), 5);
  EXPECT_EQ(timer.interval, 5);
  EXPECT_NE(timer.timerId, 0u);
  EXPECT_EQ(timer.resolution, 2);
  ASSERT_TRUE(WaitFor([] { return calls >= 4; }));
  EXPECT_EQ(timer.SetPeriod(0, 0), 0);
  EXPECT_EQ(timer.timerId, 0u);
  EXPECT_EQ(timer.interval, 0);
  // Read after the stop has returned; the 20 ms sleep then spans about four 5 ms periods, in which
  // a surviving timer would raise the count.
  const int32_t stoppedAt = calls;
  std::this_thread::sleep_for(20ms);
  EXPECT_EQ(calls.load(), stoppedAt);  // no tick after SetPeriod(0) returned
  EXPECT_EQ(timer.ticks.load(), stoppedAt);
  EXPECT_FALSE(outOfOrder.load());

  // Starting again counts from 1; restarting a running timer replaces it.
  Reset();
  EXPECT_EQ(timer.SetPeriod(5, 50), 5);
  // The 50 asked for exceeds the period of 5, so the result is 5 / 2 = 2 in integer division.
  EXPECT_EQ(timer.resolution, 2);  // ms below the resolution: ms / 2
  const uint32_t first = timer.timerId;
  EXPECT_EQ(timer.SetPeriod(3, 1), 3);
  EXPECT_NE(timer.timerId, first);
  ASSERT_TRUE(WaitFor([] { return calls >= 2; }));
  EXPECT_EQ(timer.SetPeriod(-1, 1), 0);
}

TEST(MultimediaTimer, StopFromInsideATick) {
  Reset();
  NMultimediaTimer timer(StopAtTwo);
  // Set before the timer starts, since StopAtTwo dereferences it on the second tick.
  selfStopping = &timer;
  ASSERT_EQ(timer.SetPeriod(2, 1), 2);
  ASSERT_TRUE(WaitFor([&] { return timer.timerId == 0; }));
  std::this_thread::sleep_for(20ms);
  // At 2 ms a timer still running would have added about ten calls during the sleep.
  EXPECT_EQ(calls.load(), 2);
  EXPECT_EQ(timer.interval, 0);
}

TEST(MultimediaTimer, DestructorStopsARunningTimer) {
  Reset();
  {
    NMultimediaTimer timer(Record);
    ASSERT_EQ(timer.SetPeriod(1, 1), 1);
    ASSERT_TRUE(WaitFor([] { return calls >= 1; }));
  }
  const int32_t after = calls;
  std::this_thread::sleep_for(10ms);
  EXPECT_EQ(calls.load(), after);
}
