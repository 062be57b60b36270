#include "platform/multimedia_timer.h"

#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

// The platform side: a registry of periodic timers, each one thread that sleeps until its
// next deadline. The structure itself stays plain; it only holds the timer's id.
namespace {

struct PlatformTimer {
  std::thread thread;
  std::mutex mutex;
  std::condition_variable wake;
  bool stop = false;
};

std::mutex registryMutex;
std::map<uint32_t, std::shared_ptr<PlatformTimer>>& Registry() {
  static std::map<uint32_t, std::shared_ptr<PlatformTimer>> timers;
  return timers;
}
uint32_t nextTimerId = 1;

void TimerCallback(NMultimediaTimer* timer) {
  int32_t count = timer->ticks.fetch_add(1) + 1;
  if (timer->tick) timer->tick(count);
}

void RunTimer(std::shared_ptr<PlatformTimer> state, int32_t periodMs, NMultimediaTimer* timer) {
  using Clock = std::chrono::steady_clock;
  const auto period = std::chrono::milliseconds(periodMs);
  auto deadline = Clock::now() + period;
  std::unique_lock<std::mutex> lock(state->mutex);
  for (;;) {
    if (state->wake.wait_until(lock, deadline, [&state] { return state->stop; })) return;
    lock.unlock();
    TimerCallback(timer);
    lock.lock();
    deadline += period;
    // A callback that overran more than a period does not cause a burst of catch-up calls.
    const auto now = Clock::now();
    if (deadline < now - period) deadline = now;
  }
}

uint32_t StartPlatformTimer(int32_t periodMs, NMultimediaTimer* timer) {
  auto state = std::make_shared<PlatformTimer>();
  uint32_t id;
  {
    std::lock_guard<std::mutex> guard(registryMutex);
    id = nextTimerId++;
    if (id == 0) id = nextTimerId++;
    Registry()[id] = state;
  }
  try {
    // The new thread waits for this lock before its first period, so a callback that stops the
    // timer always finds the id and the thread object in place.
    std::lock_guard<std::mutex> guard(state->mutex);
    timer->timerId = id;
    state->thread = std::thread(RunTimer, state, periodMs, timer);
  } catch (...) {
    timer->timerId = 0;
    std::lock_guard<std::mutex> guard(registryMutex);
    Registry().erase(id);
    return 0;
  }
  return id;
}

void StopPlatformTimer(uint32_t id) {
  std::shared_ptr<PlatformTimer> state;
  {
    std::lock_guard<std::mutex> guard(registryMutex);
    auto it = Registry().find(id);
    if (it == Registry().end()) return;
    state = it->second;
    Registry().erase(it);
  }
  {
    std::lock_guard<std::mutex> guard(state->mutex);
    state->stop = true;
  }
  state->wake.notify_all();
  // Stopping from inside a callback cannot wait for itself: the thread ends on its own once
  // the callback returns, and its own reference keeps the state alive until then.
  if (state->thread.get_id() == std::this_thread::get_id()) {
    state->thread.detach();
    return;
  }
  if (state->thread.joinable()) state->thread.join();
}

}  // namespace

NMultimediaTimer::~NMultimediaTimer() { SetPeriod(0, 0); }

int32_t NMultimediaTimer::SetPeriod(int32_t milliseconds, int32_t res) {
  if (milliseconds == 0) {
    if (interval != 0 && timerId != 0) StopPlatformTimer(timerId);
    timerId = 0;
    interval = 0;
    return 0;
  }
  if (milliseconds < 0) return 0;
  // Starting again replaces the running timer rather than leaving it ticking unreachable.
  if (timerId != 0) SetPeriod(0, 0);
  resolution = milliseconds < res ? milliseconds / 2 : res;
  ticks = 0;
  interval = milliseconds;
  if (StartPlatformTimer(milliseconds, this) == 0) {
    interval = 0;
    return 0;
  }
  return milliseconds;
}
