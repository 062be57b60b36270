// Private to engine/platform: the records behind window handles and thread queues, shared
// by the window, queue, timer and device-context code. Includes Qt; never include it from a
// public header.
#pragma once

#include <QWidget>

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/message_queue.h"
#include "platform/window.h"
#include "platform/window_device_context.h"

class QObject;
class QTimer;

namespace platform::detail {

class WindowWidget;
class QueueWaker;

struct TimerRecord {
  uint64_t window = 0;
  uintptr_t id = 0;
  QTimer* timer = nullptr;
  bool pending = false;
};

// One per thread. The mutex guards `posted`, `quit*`, `waiting` and `waker`; timers and
// everything else are touched by the owning thread only.
struct ThreadQueue {
  std::mutex mutex;
  std::condition_variable posted_cv;
  std::deque<Message> posted;
  bool quitPosted = false;
  int quitCode = 0;
  bool waiting = false;
  QueueWaker* waker = nullptr;
  std::thread::id owner;
  std::vector<TimerRecord> timers;
  uint64_t clockStart = 0;
};

struct WindowRecord {
  uint64_t id = 0;
  std::string className;
  uint32_t classStyle = 0;
  uintptr_t background = 0;
  WindowProc procedure = nullptr;
  intptr_t userData = 0;
  uint32_t style = 0;
  uint32_t exStyle = 0;
  std::string title;
  std::shared_ptr<ThreadQueue> queue;
  int32_t clientWidth = 0;
  int32_t clientHeight = 0;
  bool visible = false;
  bool minimized = false;
  bool invalid = false;
  bool erase = false;
  bool active = false;
  bool destroying = false;
  std::unique_ptr<NWindowDeviceContext> dc;  // the window's own device context: its surface
  WindowWidget* widget = nullptr;
  int widgetEventDepth = 0;  // > 0 while one of the widget's event handlers runs
};

inline WindowHandle ToHandle(uint64_t id) {
  return reinterpret_cast<WindowHandle>(static_cast<uintptr_t>(id));
}
inline uint64_t ToId(WindowHandle window) {
  return static_cast<uint64_t>(reinterpret_cast<uintptr_t>(window));
}

// The calling thread's queue (created on first use).
std::shared_ptr<ThreadQueue> CurrentQueue();
// The live record of a handle, or null. Only the owning thread may use the record.
WindowRecord* FindWindow(WindowHandle window);
// The queue of the thread that owns the window, or null; safe from any thread.
std::shared_ptr<ThreadQueue> QueueOfWindow(WindowHandle window);
// Wakes the owning thread when it waits in GetMessage. Call with queue.mutex held.
void WakeLocked(ThreadQueue& queue);
// Wakes the queue's thread; takes the mutex itself.
void Wake(ThreadQueue& queue);
// Posts a message record into a queue and wakes its thread.
void PostRecord(ThreadQueue& queue, const Message& message, bool front);
// Live records of the queue's windows (owner thread only).
std::vector<WindowRecord*> WindowsOfQueue(const ThreadQueue& queue);
// Removes the timers of one window (owner thread only).
void KillWindowTimers(ThreadQueue& queue, uint64_t window);
// Milliseconds on the queue clock.
uint32_t QueueTime(const ThreadQueue& queue);

// Gives the client area a new size; the surface keeps its pixels when the size is empty.
void ResizeSurface(WindowRecord& record, int32_t width, int32_t height);
// Asks the screen window to repaint the given client rectangle (inclusive-exclusive).
void ScheduleRepaint(WindowRecord& record, int x, int y, int width, int height);

// The screen widget of a window (null when the window was never shown); for tests.
QWidget* WidgetOf(WindowHandle window);

}  // namespace platform::detail
