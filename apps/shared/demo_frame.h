// What the three demos (NWater, NScope, NFlux) do alike beyond their described keys: F11
// toggles full screen, q and Escape quit like "x", SIGINT and SIGTERM end the demo through
// its normal close path (the tick sees the request and calls Quit), and a problem the user
// must know of goes to stderr, the log and the window title. Classic mode keeps none of it.
#pragma once

#include <signal.h>

#include <cstdio>
#include <string>

#include "core/classic_mode.h"
#include "platform/display.h"
#include "platform/messages.h"
#include "platform/program_log.h"
#include "platform/window_frame.h"

namespace demo {

inline volatile sig_atomic_t quitSignalled = 0;

inline void OnQuitSignal(int) { quitSignalled = 1; }

// The handlers only set a flag: everything else happens on the loop thread, at the tick.
inline void InstallQuitSignals() {
  quitSignalled = 0;
  struct sigaction action {};
  action.sa_handler = OnQuitSignal;
  sigemptyset(&action.sa_mask);
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
}

inline bool QuitSignalled() { return quitSignalled != 0; }

// The keys every demo shares; true when the key asks the demo to quit.
inline bool HandleFrameKey(NDisplay& display, int32_t virtualKey) {
  if (IsClassicMode()) return false;
  if (virtualKey == static_cast<int32_t>(platform::kKeyF1 + 10)) {
    platform::SetWindowFullScreen(display.window, !platform::IsWindowFullScreen(display.window));
    return false;
  }
  return virtualKey == static_cast<int32_t>(platform::kKeyEscape);
}

inline bool IsQuitCharacter(int32_t character) {
  return character == 'x' || (character == 'q' && !IsClassicMode());
}

// "Program: problem" on stderr and in the log.
inline void Report(const std::string& program, const std::string& problem) {
  if (IsClassicMode()) return;
  const std::string line = program + ": " + problem;
  std::fprintf(stderr, "%s\n", line.c_str());
  platform::WriteLogLine(line.c_str());
}

}  // namespace demo
