/*
 * Runs a thread's message loop on top of a display. Run marks the object STARTED, calls OnInit and
 * then pumps messages until the quit message arrives; Quit goes the other way, through OnExit, and
 * posts that message. The STARTED bit lives in the flags word shared with NDisplay, whose Close
 * zeroes the whole word.
 */
#include "platform/application.h"

#include <cstring>

#include "platform/message_queue.h"
#include "platform/process_priority.h"

NApplication::NApplication(const char* name, FourCC tag)
    : NDisplay(name, tag), priorityClass(platform::GetPriorityClass()) {}

NApplication::~NApplication() { Close(); }

char* NApplication::DefaultName() {
  SetName("application");
  return name;
}

char* NApplication::OptionString(char* buffer) {
  buffer[0] = 0;
  if (flags & STARTED) std::strcat(buffer, "STARTED ");
  return buffer;
}

int32_t NApplication::Run(int32_t argument) {
  if (flags & STARTED) return 1;
  suspendCount = 0;
  flags |= STARTED;
  buttons = kLeftReleased | kMiddleReleased | kRightReleased;
  if (OnInit(argument) == 0) return 0;
  platform::Message message;
  // The test is > 0, so a negative result ends the loop just as 0 does.
  while (platform::GetMessage(&message) > 0) {
    platform::TranslateMessage(message);
    platform::DispatchMessage(message);
  }
  return 1;
}

int32_t NApplication::Quit() {
  if (!(flags & STARTED)) return 0;
  suspendCount = 0;
  if (OnExit() == 0) return 0;
  flags &= ~STARTED;
  platform::PostQuitMessage(0);
  return 1;
}

int32_t NApplication::SetPriority(uint32_t priority) {
  if (!platform::SetPriorityClass(priority)) return 0;
  priorityClass = priority;
  return 1;
}
