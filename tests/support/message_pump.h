// Runs the calling thread's message queue until a condition holds or time runs out, for tests
// of windows, timers and sound devices that report through the queue.
#pragma once

#include <chrono>
#include <functional>
#include <thread>

#include "platform/message_queue.h"
#include "platform/messages.h"

namespace nerix_test {

// Dispatches messages (key presses translated as the application loop does) until `done`
// holds; false when `timeoutMs` passed first. A quit message is passed over, so one test's
// quit does not end the next one's pump.
inline bool PumpUntil(const std::function<bool()>& done, int timeoutMs = 2000) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  platform::Message m;
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    while (platform::PeekMessage(&m, true)) {
      if (m.message == platform::kMsgQuit) continue;
      platform::TranslateMessage(m);
      platform::DispatchMessage(m);
      if (done()) return true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

// Runs the queue for a while, dispatching everything.
inline void PumpFor(int milliseconds) {
  PumpUntil([] { return false; }, milliseconds);
}

}  // namespace nerix_test
