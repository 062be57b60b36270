// NApplication: a display that runs the message loop of its thread.
//
// Contract:
// - Run(argument) sets STARTED and the button word 7, calls OnInit(argument) and then
//   waits for, translates and dispatches messages until the quit message; it returns 1, or
//   0 when OnInit failed, and returns 1 at once (starting no second loop) while STARTED.
// - Quit() calls OnExit and posts the quit message; 0 (and STARTED kept) when not started
//   or when OnExit failed.
// - SetPriority changes the process priority class (process_priority.h) and records it in
//   priorityClass only on success; the demos use it for their priority policy.
#pragma once

#include <cstdint>

#include "platform/display.h"

class NApplication : public NDisplay {
 public:
  uint32_t priorityClass = 0;

  explicit NApplication(const char* name = nullptr, FourCC tag = MakeFourCC("APPN"));
  ~NApplication() override;

  char* DefaultName() override;               // "application"
  char* OptionString(char* buffer) override;  // "STARTED " while started

  int32_t Run(int32_t argument);
  int32_t Quit();

  // Sets the process priority class; returns 1 and stores it in priorityClass on success.
  int32_t SetPriority(uint32_t priority);
};
