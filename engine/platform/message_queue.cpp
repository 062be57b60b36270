// Per-thread message queues on top of the toolkit's event loop, and window timers.
#include "platform/message_queue.h"

#include <QCoreApplication>
#include <QEvent>
#include <QEventLoop>
#include <QObject>
#include <QTimer>

#include <chrono>

#include "platform/messages.h"
#include "platform/window_internal_p.h"

namespace platform {
namespace detail {

// A toolkit object living in the queue's thread; an event posted to it wakes that thread's
// event loop. Its destruction (with the application object or the thread) detaches it.
class QueueWaker : public QObject {
 public:
  // The weak reference keeps the waker from prolonging the queue's life; the queue in turn holds
  // only a plain pointer back, which the destructor clears.
  explicit QueueWaker(std::weak_ptr<ThreadQueue> queue) : queue_(std::move(queue)) {}
  ~QueueWaker() override {
    if (auto queue = queue_.lock()) {
      {
        std::lock_guard<std::mutex> lock(queue->mutex);
        if (queue->waker == this) queue->waker = nullptr;
      }
      // Timers are children of the waker and die with it.
      for (TimerRecord& timer : queue->timers) timer.timer = nullptr;
    }
  }
  bool event(QEvent* event) override {
    // The event carries no work. Its arrival is enough to end the wait in GetMessage, which then
    // looks at the queue again.
    if (event->type() == QEvent::User) return true;
    return QObject::event(event);
  }

 private:
  std::weak_ptr<ThreadQueue> queue_;
};

namespace {

uint64_t NowMs() {
  using namespace std::chrono;
  return static_cast<uint64_t>(
      duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

struct QueueHolder {
  std::shared_ptr<ThreadQueue> queue;
  // Runs at thread exit. The pointer is copied under the lock but deleted after it is released,
  // because the waker's destructor takes the same mutex and would deadlock otherwise.
  ~QueueHolder() {
    if (!queue) return;
    QueueWaker* waker = nullptr;
    {
      std::lock_guard<std::mutex> lock(queue->mutex);
      waker = queue->waker;
    }
    // The main thread's waker is a child of the application object and is gone with it.
    if (waker && QCoreApplication::instance() && waker->parent() == nullptr) delete waker;
  }
};

thread_local QueueHolder t_holder;

// Creates the waker once the toolkit's application object exists (owner thread only).
QueueWaker* EnsureWaker(const std::shared_ptr<ThreadQueue>& queue) {
  QCoreApplication* app = QCoreApplication::instance();
  if (!app) return nullptr;
  {
    std::lock_guard<std::mutex> lock(queue->mutex);
    if (queue->waker) return queue->waker;
  }
  auto* waker = new QueueWaker(queue);
  // Qt requires parent and child to live in the same thread, so wakers of other threads stay
  // without a parent and are deleted by QueueHolder.
  if (app->thread() == waker->thread()) waker->setParent(app);
  std::lock_guard<std::mutex> lock(queue->mutex);
  queue->waker = waker;
  return waker;
}

// Takes the next deliverable message, if any (owner thread).
bool TakeNext(const std::shared_ptr<ThreadQueue>& queue, Message* out, bool remove) {
  {
    std::lock_guard<std::mutex> lock(queue->mutex);
    if (!queue->posted.empty()) {
      *out = queue->posted.front();
      if (remove) queue->posted.pop_front();
      return true;
    }
    if (queue->quitPosted) {
      *out = Message{};
      out->message = kMsgQuit;
      // Widening through the signed type keeps negative exit codes: -1 sets all bits of first and
      // converts back to -1.
      out->first = static_cast<uintptr_t>(static_cast<intptr_t>(queue->quitCode));
      out->time = QueueTime(*queue);
      if (remove) queue->quitPosted = false;
      return true;
    }
  }
  for (WindowRecord* record : WindowsOfQueue(*queue)) {
    if (record->invalid && record->visible && !record->destroying) {
      *out = Message{};
      out->window = ToHandle(record->id);
      out->message = kMsgPaint;
      out->time = QueueTime(*queue);
      // The paint message stays due until the window is validated by BeginPaint.
      return true;
    }
  }
  for (TimerRecord& timer : queue->timers) {
    if (timer.pending) {
      *out = Message{};
      out->window = ToHandle(timer.window);
      out->message = kMsgTimer;
      out->first = timer.id;
      out->second = 0;
      out->time = QueueTime(*queue);
      if (remove) timer.pending = false;
      return true;
    }
  }
  return false;
}

}  // namespace

std::shared_ptr<ThreadQueue> CurrentQueue() {
  if (!t_holder.queue) {
    t_holder.queue = std::make_shared<ThreadQueue>();
    t_holder.queue->owner = std::this_thread::get_id();
    t_holder.queue->clockStart = NowMs();
  }
  return t_holder.queue;
}

uint32_t QueueTime(const ThreadQueue& queue) {
  // The 32-bit result wraps after about 49.7 days, so compare times by unsigned subtraction.
  return static_cast<uint32_t>(NowMs() - queue.clockStart);
}

// The caller must hold queue.mutex, which also keeps the waker from being detached during the
// post. Nothing is sent unless the owner is waiting, since it checks the queue again before it
// sleeps. Both signals are needed because the owner may be in the toolkit loop or on the condition
// variable.
void WakeLocked(ThreadQueue& queue) {
  if (!queue.waiting) return;
  if (queue.waker) QCoreApplication::postEvent(queue.waker, new QEvent(QEvent::User));
  queue.posted_cv.notify_all();
}

void Wake(ThreadQueue& queue) {
  std::lock_guard<std::mutex> lock(queue.mutex);
  WakeLocked(queue);
}

void PostRecord(ThreadQueue& queue, const Message& message, bool front) {
  std::lock_guard<std::mutex> lock(queue.mutex);
  if (front)
    queue.posted.push_front(message);
  else
    queue.posted.push_back(message);
  WakeLocked(queue);
}

void KillWindowTimers(ThreadQueue& queue, uint64_t window) {
  // Erasing yields the next iterator, so the loop advances by itself only when the record is kept.
  for (auto it = queue.timers.begin(); it != queue.timers.end();) {
    if (it->window == window) {
      delete it->timer;
      it = queue.timers.erase(it);
    } else {
      ++it;
    }
  }
}

}  // namespace detail

using namespace detail;

int GetMessage(Message* out) {
  if (!out) return -1;
  auto queue = CurrentQueue();
  for (;;) {
    if (TakeNext(queue, out, true)) return out->message == kMsgQuit ? 0 : 1;
    QueueWaker* waker = EnsureWaker(queue);
    {
      std::unique_lock<std::mutex> lock(queue->mutex);
      // A message posted after TakeNext looked would have sent no wake, because waiting was still
      // false. Checking and setting waiting under one lock closes that gap.
      if (!queue->posted.empty() || queue->quitPosted) continue;
      queue->waiting = true;
      if (!waker) {
        // No toolkit loop on this thread: only posted messages can arrive.
        queue->posted_cv.wait(lock, [&] { return !queue->posted.empty() || queue->quitPosted; });
        queue->waiting = false;
        continue;
      }
    }
    // The mutex is free by now, as event handlers that post messages need to take it. The wait can
    // end without a deliverable message, in which case the outer loop simply goes round again.
    QEventLoop loop;
    loop.processEvents(QEventLoop::WaitForMoreEvents | QEventLoop::AllEvents);
    // Objects given to deleteLater are normally freed when control returns to a running event
    // loop; none is executing here, so they are flushed by hand.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    std::lock_guard<std::mutex> lock(queue->mutex);
    queue->waiting = false;
  }
}

int PeekMessage(Message* out, bool remove) {
  if (!out) return 0;
  auto queue = CurrentQueue();
  if (QCoreApplication::instance()) {
    EnsureWaker(queue);
    // Events run before the queue is examined, so input and timer ticks that are already due can
    // be found by this same call.
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
  return TakeNext(queue, out, remove) ? 1 : 0;
}

bool PostMessage(WindowHandle window, uint32_t message, uintptr_t first, intptr_t second) {
  std::shared_ptr<ThreadQueue> queue = window ? QueueOfWindow(window) : CurrentQueue();
  if (!queue) return false;
  Message m;
  m.window = window;
  m.message = message;
  m.first = first;
  m.second = second;
  // Stamped with the receiving queue's clock, which may have started at another time than the
  // caller's.
  m.time = QueueTime(*queue);
  PostRecord(*queue, m, false);
  return true;
}

intptr_t SendMessage(WindowHandle window, uint32_t message, uintptr_t first, intptr_t second) {
  WindowRecord* record = FindWindow(window);
  if (!record) return 0;
  // Copied out first, so the record is not touched again once the procedure runs, even if that
  // destroys the window.
  WindowProc procedure = record->procedure;
  return procedure ? procedure(window, message, first, second)
                   : DefWindowProc(window, message, first, second);
}

void PostQuitMessage(int exitCode) {
  auto queue = CurrentQueue();
  std::lock_guard<std::mutex> lock(queue->mutex);
  // A flag rather than a queued entry: messages already posted still go first, and repeated calls
  // leave one quit message with the latest code.
  queue->quitPosted = true;
  queue->quitCode = exitCode;
  WakeLocked(*queue);
}

bool TranslateMessage(const Message& message) {
  if (message.message != kMsgKeyDown || message.character == 0) return false;
  auto queue = CurrentQueue();
  Message m;
  m.window = message.window;
  m.message = kMsgChar;
  m.first = message.character;
  m.second = message.second;
  m.time = message.time;
  // Placed at the front so that the character is delivered before keys that were queued behind
  // this key-down.
  PostRecord(*queue, m, true);
  return true;
}

intptr_t DispatchMessage(const Message& message) {
  if (!message.window) return 0;
  return SendMessage(message.window, message.message, message.first, message.second);
}

uintptr_t SetTimer(WindowHandle window, uintptr_t id, uint32_t milliseconds) {
  WindowRecord* record = FindWindow(window);
  if (!record || milliseconds == 0) return 0;
  auto queue = record->queue;
  QueueWaker* waker = EnsureWaker(queue);
  if (!waker) return 0;
  const uint64_t windowId = record->id;
  TimerRecord* slot = nullptr;
  // A timer is identified by window and id together, so a second call with the same pair reuses
  // its record and restarts it.
  for (TimerRecord& timer : queue->timers)
    if (timer.window == windowId && timer.id == id) slot = &timer;
  if (!slot) {
    queue->timers.push_back(TimerRecord{windowId, id, nullptr, false});
    slot = &queue->timers.back();
  }
  if (!slot->timer) {
    slot->timer = new QTimer(waker);
    slot->timer->setTimerType(Qt::PreciseTimer);
    ThreadQueue* q = queue.get();
    // The handler searches for the record at each tick instead of keeping a pointer to it, because
    // records can be erased or added in between.
    QObject::connect(slot->timer, &QTimer::timeout, waker, [q, windowId, id] {
      for (TimerRecord& timer : q->timers) {
        if (timer.window == windowId && timer.id == id) {
          timer.pending = true;  // merges with a tick that is still pending
          Wake(*q);
        }
      }
    });
  }
  // A tick left over from the former period must not be delivered after a restart.
  slot->pending = false;
  // QTimer takes a signed int, so 0xFFFFFFFF, which would turn into -1, is cut to 0x7FFFFFFF.
  slot->timer->start(static_cast<int>(std::min<uint32_t>(milliseconds, 0x7FFFFFFF)));
  // Id 0 is reported as 1 because 0 means failure, but the record keeps id 0 and KillTimer must be
  // given 0 to find it.
  return id == 0 ? 1 : id;
}

bool KillTimer(WindowHandle window, uintptr_t id) {
  WindowRecord* record = FindWindow(window);
  if (!record) return false;
  auto& timers = record->queue->timers;
  for (auto it = timers.begin(); it != timers.end(); ++it) {
    if (it->window == record->id && it->id == id) {
      delete it->timer;
      // The pending flag lives in the record, so erasing it also drops an undelivered tick.
      timers.erase(it);
      return true;
    }
  }
  return false;
}

}  // namespace platform
