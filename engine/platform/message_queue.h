// The message queue of the platform layer: one queue per thread, with get, peek, post,
// send, quit, key translation and dispatch, and the window timers that feed it.
//
// Contract:
// - Every thread that creates windows owns one queue; GetMessage waits (running the
//   toolkit's event loop, so screen events are turned into messages meanwhile) until the
//   calling thread's queue has a message. Order of delivery: posted messages first
//   (including screen input), then the quit message once posted ones are gone, then paint
//   messages of invalid windows, then timer messages.
// - PostMessage may be called from any thread; the message goes to the queue of the thread
//   that owns the window and wakes it. SendMessage calls the procedure at once and is only
//   for the owning thread.
// - Window timers: SetTimer(window, id, ms) starts or restarts timer id of the window; each
//   timer holds at most one pending timer message (ticks that fall due while one is pending
//   merge into it). KillTimer stops it and drops its pending tick. Timers need the
//   toolkit's application object to exist on the owning thread.
#pragma once

#include <cstdint>

#include "platform/window.h"

namespace platform {

struct Message {
  WindowHandle window = nullptr;
  uint32_t message = 0;
  uintptr_t first = 0;
  intptr_t second = 0;
  uint32_t time = 0;       // milliseconds since the queue's clock started
  uint32_t character = 0;  // for key-down: the character the key produced, 0 for none
};

// Waits for the next message of the calling thread. Returns 1 for a message, 0 for the quit
// message (out->first holds its exit code), -1 for a null pointer.
int GetMessage(Message* out);
// Like GetMessage but never waits: processes pending toolkit events once and returns 1 with
// a message (removed when remove is true), 0 when there is none. The quit message is
// reported as a message with number kMsgQuit.
int PeekMessage(Message* out, bool remove);

// Queues a message for a window's thread; false when the window is dead. A null window
// posts a thread message to the calling thread's queue.
bool PostMessage(WindowHandle window, uint32_t message, uintptr_t first, intptr_t second);
intptr_t SendMessage(WindowHandle window, uint32_t message, uintptr_t first, intptr_t second);
void PostQuitMessage(int exitCode);

// For a key-down message that produced a character, puts the matching character message at
// the front of the queue; returns whether it did.
bool TranslateMessage(const Message& message);
// Calls the window procedure of the message's window; 0 for a dead window.
intptr_t DispatchMessage(const Message& message);

// Starts (or restarts) a window timer; returns id, or 0 on failure (dead window, period 0,
// no toolkit application). KillTimer returns whether such a timer ran.
uintptr_t SetTimer(WindowHandle window, uintptr_t id, uint32_t milliseconds);
bool KillTimer(WindowHandle window, uintptr_t id);

}  // namespace platform
