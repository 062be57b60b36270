/*
 * Keeps the switch in one atomic, filled from the environment on the first query unless a program
 * has set it before.
 */
#include "core/classic_mode.h"

#include <atomic>
#include <cstdlib>
#include <cstring>

namespace {

// -1: not yet read from the environment.
std::atomic<int> g_classic{-1};

int FromEnvironment() {
  const char* text = std::getenv("NERIX_CLASSIC");
  return text && std::strcmp(text, "1") == 0 ? 1 : 0;
}

}  // namespace

bool IsClassicMode() {
  int v = g_classic.load(std::memory_order_relaxed);
  if (v < 0) {
    int expected = -1;
    // Swaps only from -1, so a concurrent SetClassicMode is not overwritten by the environment's
    // value.
    g_classic.compare_exchange_strong(expected, FromEnvironment());
    v = g_classic.load(std::memory_order_relaxed);
  }
  return v == 1;
}

void SetClassicMode(bool on) { g_classic.store(on ? 1 : 0, std::memory_order_relaxed); }
