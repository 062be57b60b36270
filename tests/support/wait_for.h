// Waiting in a test for what another thread does, without a fixed sleep that is either too
// short on a loaded machine or needlessly long on an idle one.
#pragma once

#include <chrono>
#include <thread>

namespace nerix_test {

// Polls `f` every millisecond for up to two seconds; its last answer.
template <class F>
bool WaitFor(F f) {
  for (int i = 0; i < 2000; ++i) {
    if (f()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return f();
}

}  // namespace nerix_test
