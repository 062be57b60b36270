// NWorkerThread: lets an object run its own code on a second thread. A class derives from it
// and overrides ThreadMain (the body), OnThreadStart (run on the new thread first) and
// OnThreadStop (asked by End; a zero result refuses the stop). These occupy the three virtual
// slots after NObject's six.
//
// Stopping: this platform has no safe way to kill a thread from outside, so End called from
// another thread is a cooperative stop: it raises StopRequested(), resumes the thread if it is
// suspended, and waits until ThreadMain has returned. A ThreadMain that runs for long must
// therefore poll StopRequested() and return when it is set. End called on the worker thread
// itself ends that thread at once (its stack is unwound).
//
// Suspend and Resume keep a suspend count as the platform does: the thread stops at once,
// wherever it is, while the count is above zero. A suspended thread may hold locks (even the
// allocator's), so the suspending side must not wait on anything the worker might hold.
//
// A derived class must End its thread in its own destructor: once the derived part is gone the
// thread's body no longer exists. The base destructor still stops and joins a running thread
// as a last resort.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>

#include "core/object.h"

class NWorkerThread : public NObject {
 public:
  explicit NWorkerThread(const char* name = nullptr, FourCC tag = MakeFourCC("EMTY"));
  ~NWorkerThread() override;

  virtual int32_t ThreadMain(int32_t argument);     // slot 6: the body; its result ends the thread
  virtual int32_t OnThreadStart(int32_t argument);  // slot 7: on the new thread, before ThreadMain
  virtual int32_t OnThreadStop();                   // slot 8: asked by End; 0 refuses the stop

  // Starts the thread (64000-byte stack) running OnThreadStart then ThreadMain with argument.
  // 1 on success; 0 when the thread cannot be started or one is still running.
  int32_t Begin(int32_t argument);
  // Stops the thread (see above). 0 when OnThreadStop refuses or no thread was running, else 1.
  int32_t End();
  // Suspends / resumes the worker thread; 0 when there is no running thread to act on.
  int32_t Suspend();
  int32_t Resume();

  // True once End has asked the running thread to stop; ThreadMain polls it.
  bool StopRequested() const { return stopRequested.load(std::memory_order_acquire); }
  // True while the worker thread has started and not yet finished.
  bool Running() const { return running.load(std::memory_order_acquire); }

  uint32_t threadId = 0;       // platform id of the running worker thread, 0 when none
  uintptr_t threadHandle = 0;  // platform thread handle, 0 when none
  int32_t threadPriority = 0;  // the worker thread's priority, read when it starts
  int32_t suspendCount = 0;    // the suspend count as last reported
  int32_t argument = 0;        // the value given to Begin
  int32_t exitCode = 0;        // what the last ThreadMain returned

  struct Control;  // platform state of one started thread (defined by the implementation)

 private:
  static void* Entry(void* self);
  void JoinLocked(std::unique_lock<std::mutex>& lock);

  std::mutex mutex;
  std::atomic<bool> stopRequested{false};
  std::atomic<bool> running{false};
  Control* control = nullptr;  // platform state of the current thread, owned
};
