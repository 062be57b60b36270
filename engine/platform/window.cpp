// The window API: creating, showing, restyling, painting and destroying windows, and the
// lookup of window records by handle.
#include "platform/window.h"

#include <QApplication>

#include <algorithm>
#include <mutex>

#include "platform/messages.h"
#include "platform/window_internal_p.h"
#include "platform/window_records_p.h"
#include "platform/window_widget_p.h"

namespace platform {
namespace detail {
namespace {

// Frame sizes that AdjustWindowRect adds and CreateWindow takes off again.
struct FrameMetrics {
  int left, top, right, bottom;
};

// The border applies to all four sides, while caption and menu only push the top down. The caption
// constant holds two bits: either one gives a 1-pixel border, but both are needed for the 19-pixel
// caption. A captioned, non-resizable style with a client edge and a menu gives a border of 1 + 2
// = 3 and a top of 3 + 19 + 19 = 41.
FrameMetrics MetricsFor(uint32_t style, bool hasMenu, uint32_t exStyle) {
  int border = (style & kStyleThickFrame) ? 4 : ((style & kStyleCaption) ? 1 : 0);
  if (exStyle & kExStyleClientEdge) border += 2;
  int caption = ((style & kStyleCaption) == kStyleCaption) ? 19 : 0;
  int menu = hasMenu ? 19 : 0;
  return {border, border + caption + menu, border, border};
}

// System colours for class background brushes (index + 1 is the brush value).
QRgb SystemColour(uintptr_t index) {
  switch (index) {
    case 4:
      return qRgb(255, 255, 255);  // window
    case 5:
      return qRgb(0, 0, 0);  // window frame
    case 8:
      return qRgb(0, 0, 0);  // window text
    case 15:
      return qRgb(240, 240, 240);  // button face
    default:
      return qRgb(192, 192, 192);
  }
}

}  // namespace

// Calls the window procedure directly, past the queue, and falls back to DefWindowProc when the
// slot is null. The record is not read once the procedure starts, since it may destroy its own
// window; callers must look the handle up again before touching the record afterwards.
intptr_t CallProcedure(WindowRecord* record, uint32_t message, uintptr_t first, intptr_t second) {
  WindowProc procedure = record->procedure;
  WindowHandle handle = ToHandle(record->id);
  return procedure ? procedure(handle, message, first, second)
                   : DefWindowProc(handle, message, first, second);
}

// A live window of another thread also yields null, which is how the calls built on this lookup
// enforce thread ownership. The pointer stays usable after the lock is released because
// DestroyWindow passes the same check, but it goes stale once a procedure destroys the window.
WindowRecord* FindWindow(WindowHandle window) {
  if (!window) return nullptr;
  Registry& registry = TheRegistry();
  std::lock_guard<std::mutex> lock(registry.mutex);
  auto it = registry.windows.find(ToId(window));
  if (it == registry.windows.end()) return nullptr;
  if (it->second->queue->owner != std::this_thread::get_id()) return nullptr;
  return it->second.get();
}

// Unlike FindWindow this ignores ownership. The shared pointer keeps the queue alive even if the
// window dies right after the lock is released.
std::shared_ptr<ThreadQueue> QueueOfWindow(WindowHandle window) {
  if (!window) return nullptr;
  Registry& registry = TheRegistry();
  std::lock_guard<std::mutex> lock(registry.mutex);
  auto it = registry.windows.find(ToId(window));
  return it == registry.windows.end() ? nullptr : it->second->queue;
}

// The result is a snapshot of raw pointers, so do not hold it across a call that could destroy one
// of the windows.
std::vector<WindowRecord*> WindowsOfQueue(const ThreadQueue& queue) {
  std::vector<WindowRecord*> result;
  Registry& registry = TheRegistry();
  std::lock_guard<std::mutex> lock(registry.mutex);
  for (auto& entry : registry.windows)
    if (entry.second->queue.get() == &queue) result.push_back(entry.second.get());
  return result;
}

void ResizeSurface(WindowRecord& record, int32_t width, int32_t height) {
  record.clientWidth = width;
  record.clientHeight = height;
  // A minimised window keeps its pixels and comes back with its content.
  if (width > 0 && height > 0 && record.dc) record.dc->ResizeSurface(width, height);
}

void ScheduleRepaint(WindowRecord& record, int x, int y, int width, int height) {
  if (record.widget && width > 0 && height > 0) record.widget->update(x, y, width, height);
}

QWidget* WidgetOf(WindowHandle window) {
  WindowRecord* record = FindWindow(window);
  return record ? record->widget : nullptr;
}

}  // namespace detail

using namespace detail;

bool AdjustWindowRect(WindowRect* rect, uint32_t style, bool hasMenu, uint32_t exStyle) {
  if (!rect) return false;
  FrameMetrics m = MetricsFor(style, hasMenu, exStyle);
  rect->left -= m.left;
  rect->top -= m.top;
  rect->right += m.right;
  rect->bottom += m.bottom;
  return true;
}

// The record is registered before the first message so that the procedure can already use the
// handle, and messages go out with no lock held because FindWindow takes the same mutex. Null is
// returned for an unknown class, a refused creation or a window that its own procedure destroyed
// along the way.
WindowHandle CreateWindow(uint32_t exStyle, const std::string& className, const std::string& title,
                          uint32_t style, int32_t x, int32_t y, int32_t width, int32_t height,
                          WindowHandle /*parent*/, void* parameter) {
  auto queue = CurrentQueue();
  auto record = std::make_unique<WindowRecord>();
  // Moving ownership into the registry does not move the object, so this pointer holds until the
  // window is destroyed.
  WindowRecord* raw = record.get();
  {
    Registry& registry = TheRegistry();
    std::lock_guard<std::mutex> lock(registry.mutex);
    auto it = registry.classes.find(className);
    if (it == registry.classes.end()) return nullptr;
    record->id = registry.nextId;
    registry.nextId += 0x10;
    record->className = className;
    record->classStyle = it->second.info.style;
    record->background = it->second.info.background;
    record->procedure = it->second.info.procedure;
  }
  record->style = style & ~kStyleVisible;
  record->exStyle = exStyle;
  record->title = title;
  record->queue = queue;
  FrameMetrics m = MetricsFor(style, false, exStyle);
  // A default size means a 320 by 240 client area: with a plain caption the outer size is 320 + 1
  // + 1 = 322 by 240 + 20 + 1 = 261. An explicit size smaller than the frame clamps to an empty
  // client area.
  const int32_t outerW = width == kUseDefault ? 320 + m.left + m.right : width;
  const int32_t outerH = height == kUseDefault ? 240 + m.top + m.bottom : height;
  const int32_t clientW = std::max(0, outerW - m.left - m.right);
  const int32_t clientH = std::max(0, outerH - m.top - m.bottom);
  record->clientWidth = clientW;
  record->clientHeight = clientH;
  record->dc = std::make_unique<NWindowDeviceContext>(ToHandle(record->id), clientW, clientH);
  record->invalid = true;
  record->erase = true;
  const WindowHandle handle = ToHandle(record->id);
  {
    Registry& registry = TheRegistry();
    std::lock_guard<std::mutex> lock(registry.mutex);
    registry.windows.emplace(record->id, std::move(record));
  }

  CreateParams params;
  params.parameter = parameter;
  params.className = className;
  params.title = title;
  params.style = style;
  params.exStyle = exStyle;
  params.x = x == kUseDefault ? 0 : x;
  params.y = y == kUseDefault ? 0 : y;
  params.width = outerW;
  params.height = outerH;
  // The parameters live on this stack frame, so a procedure must copy whatever it needs after
  // creation.
  const intptr_t paramsPointer = reinterpret_cast<intptr_t>(&params);
  // Zero refuses creation here, while the next message refuses with -1. If the procedure already
  // destroyed the window, the lookup fails and DestroyWindow just returns false.
  if (CallProcedure(raw, kMsgNcCreate, 0, paramsPointer) == 0 || !FindWindow(handle)) {
    DestroyWindow(handle);
    return nullptr;
  }
  if (CallProcedure(raw, kMsgCreate, 0, paramsPointer) == -1 || !FindWindow(handle)) {
    DestroyWindow(handle);
    return nullptr;
  }
  if (clientW > 0 || clientH > 0)
    CallProcedure(raw, kMsgSize, kSizeRestored,
                  MakeLongParam(static_cast<uint32_t>(clientW), static_cast<uint32_t>(clientH)));
  if (!FindWindow(handle)) return nullptr;
  if (style & kStyleVisible) ShowWindow(handle, kShowNormal);
  return FindWindow(handle) ? handle : nullptr;
}

// The record stays registered until both destroy messages have returned, so the procedure can
// still reach its user data through the handle. A nested call made meanwhile stops at the
// destroying flag and returns false.
bool DestroyWindow(WindowHandle window) {
  WindowRecord* record = FindWindow(window);
  if (!record || record->destroying) return false;
  record->destroying = true;
  const uint64_t id = record->id;
  if (record->active) {
    // Cleared first, so GetActiveWindow no longer reports this window while the handler runs.
    record->active = false;
    CallProcedure(record, kMsgActivate, kActivateInactive, 0);
  }
  if (record->widget) {
    WindowWidget* widget = record->widget;
    record->widget = nullptr;
    widget->Detach();
    widget->hide();
    // A widget with an event handler still on the call stack must outlive that handler, so its
    // deletion is left to the Qt event loop.
    if (record->widgetEventDepth > 0)
      widget->deleteLater();
    else
      delete widget;
  }
  record->visible = false;
  CallProcedure(record, kMsgDestroy, 0, 0);
  CallProcedure(record, kMsgNcDestroy, 0, 0);
  // Comes after the messages so that timers started while handling them are removed too.
  KillWindowTimers(*record->queue, id);
  // Declared outside the locked block so that the record and its device context are destroyed
  // after the mutex is released.
  std::unique_ptr<WindowRecord> dead;
  {
    Registry& registry = TheRegistry();
    std::lock_guard<std::mutex> lock(registry.mutex);
    auto it = registry.windows.find(id);
    if (it != registry.windows.end()) {
      dead = std::move(it->second);
      registry.windows.erase(it);
    }
  }
  return true;
}

bool IsWindow(WindowHandle window) { return FindWindow(window) != nullptr; }

bool ShowWindow(WindowHandle window, int command) {
  WindowRecord* record = FindWindow(window);
  if (!record) return false;
  const bool wasVisible = record->visible;
  if (command == kShowHide) {
    if (record->widget) record->widget->hide();
    record->visible = false;
    return wasVisible;
  }
  // The widget is created on the first show that is not a hide, and only under a QApplication.
  // Without one the window still counts as visible and can be painted into its surface.
  if (!record->widget && qobject_cast<QApplication*>(QCoreApplication::instance())) {
    auto* widget = new WindowWidget(record->id);
    widget->setWindowTitle(QString::fromStdString(record->title));
    widget->resize(std::max(record->clientWidth, 1), std::max(record->clientHeight, 1));
    record->widget = widget;
    ApplyStyleToWidget(*record);
  }
  record->visible = true;
  record->invalid = true;
  record->erase = true;
  if (record->widget) {
    if (command == kShowMinimized)
      record->widget->showMinimized();
    else
      record->widget->show();
    // Re-find: showing may deliver events to the procedure.
    record = FindWindow(window);
    if (record && record->widget && command != kShowMinimized &&
        !(record->style & kStyleDisabled)) {
      record->widget->activateWindow();
      record->widget->setFocus();
    }
  }
  if (record) Wake(*record->queue);
  return wasVisible;
}

bool IsWindowVisible(WindowHandle window) {
  WindowRecord* record = FindWindow(window);
  return record && record->visible;
}

bool InvalidateWindow(WindowHandle window, bool erase) {
  WindowRecord* record = FindWindow(window);
  if (!record) return false;
  record->invalid = true;
  // A pending erase is sticky: a later call with erase false does not cancel it, only BeginPaint
  // does.
  record->erase = record->erase || erase;
  Wake(*record->queue);
  return true;
}

bool UpdateWindow(WindowHandle window) {
  WindowRecord* record = FindWindow(window);
  if (!record) return false;
  // A hidden window stays invalid and gets no message, yet the call still returns true.
  if (record->invalid && record->visible) CallProcedure(record, kMsgPaint, 0, 0);
  return true;
}

bool BeginPaint(WindowHandle window) {
  WindowRecord* record = FindWindow(window);
  if (!record) return false;
  // Both flags are cleared before the erase message is sent, so an invalidation made by its
  // handler survives for another paint, and a nested BeginPaint does not erase twice.
  record->invalid = false;
  if (record->erase) {
    record->erase = false;
    CallProcedure(record, kMsgEraseBackground, 0, 0);
  }
  return true;
}

bool EndPaint(WindowHandle window) {
  WindowRecord* record = FindWindow(window);
  if (!record) return false;
  ScheduleRepaint(*record, 0, 0, record->clientWidth, record->clientHeight);
  return true;
}

intptr_t DefWindowProc(WindowHandle window, uint32_t message, uintptr_t /*first*/,
                       intptr_t /*second*/) {
  switch (message) {
    case kMsgNcCreate:
      // Must be non-zero, because CreateWindow takes 0 as a refusal.
      return 1;
    case kMsgClose:
      DestroyWindow(window);
      return 0;
    case kMsgEraseBackground: {
      WindowRecord* record = FindWindow(window);
      if (!record || record->background == 0 || !record->dc) return 0;
      // The brush is the colour index plus 1, so a background of 16 selects index 15, the button
      // face. The mask drops the alpha byte that qRgb sets, leaving 0x00F0F0F0.
      record->dc->FillSurface(SystemColour(record->background - 1) & 0x00FFFFFFu);
      ScheduleRepaint(*record, 0, 0, record->clientWidth, record->clientHeight);
      return 1;
    }
    case kMsgPaint:
      // Validates the window even though nothing is drawn; otherwise it would stay invalid and
      // keep asking for paint.
      BeginPaint(window);
      EndPaint(window);
      return 0;
    default:
      return 0;
  }
}

WindowProc GetWindowProc(WindowHandle window) {
  WindowRecord* record = FindWindow(window);
  return record ? record->procedure : nullptr;
}

// Null is accepted and routes later messages to DefWindowProc. A null result can therefore mean a
// dead handle or an empty slot.
WindowProc SetWindowProc(WindowHandle window, WindowProc procedure) {
  WindowRecord* record = FindWindow(window);
  if (!record) return nullptr;
  WindowProc old = record->procedure;
  record->procedure = procedure;
  return old;
}

intptr_t GetWindowUserData(WindowHandle window) {
  WindowRecord* record = FindWindow(window);
  return record ? record->userData : 0;
}

intptr_t SetWindowUserData(WindowHandle window, intptr_t value) {
  WindowRecord* record = FindWindow(window);
  if (!record) return 0;
  intptr_t old = record->userData;
  record->userData = value;
  return old;
}

uint32_t GetWindowStyle(WindowHandle window) {
  WindowRecord* record = FindWindow(window);
  return record ? (record->style | (record->visible ? kStyleVisible : 0)) : 0;
}

uint32_t SetWindowStyle(WindowHandle window, uint32_t style) {
  WindowRecord* record = FindWindow(window);
  if (!record) return 0;
  uint32_t old = record->style | (record->visible ? kStyleVisible : 0);
  // The visible bit passed in is dropped, since only the separate flag counts; use ShowWindow to
  // change visibility.
  record->style = style & ~kStyleVisible;
  ApplyStyleToWidget(*record);
  return old;
}

std::string GetWindowTitle(WindowHandle window) {
  WindowRecord* record = FindWindow(window);
  return record ? record->title : std::string();
}

std::string GetWindowClassName(WindowHandle window) {
  WindowRecord* record = FindWindow(window);
  return record ? record->className : std::string();
}

bool GetClientSize(WindowHandle window, int32_t* width, int32_t* height) {
  WindowRecord* record = FindWindow(window);
  if (!record) return false;
  if (width) *width = record->clientWidth;
  if (height) *height = record->clientHeight;
  return true;
}

bool SetClientSize(WindowHandle window, int32_t width, int32_t height) {
  WindowRecord* record = FindWindow(window);
  if (!record || width < 0 || height < 0) return false;
  if (record->widget && width > 0 && height > 0) {
    QWidget* widget = record->widget;
    if (!(record->style & kStyleThickFrame))
      widget->setFixedSize(width, height);
    else
      widget->resize(width, height);
    // Resizing the widget can run event handlers that destroy the window or already apply the
    // size, so the record is looked up again and no second size message is sent when it matches.
    record = FindWindow(window);
    if (!record) return true;
    if (record->clientWidth == width && record->clientHeight == height) return true;
  }
  // No screen window (or the toolkit kept the size): resize the client area directly.
  ResizeSurface(*record, width, height);
  record->invalid = true;
  record->erase = true;
  // Sent after the surface has changed, so the procedure sees the new size. Only 0 by 0 counts as
  // minimised; 640 by 0 is reported as restored.
  CallProcedure(record, kMsgSize, (width == 0 && height == 0) ? kSizeMinimized : kSizeRestored,
                MakeLongParam(static_cast<uint32_t>(width), static_cast<uint32_t>(height)));
  return true;
}

// Only asks the toolkit for activation and leaves the active flag alone, so GetActiveWindow need
// not report the window at once. Without a widget this does nothing but still returns true.
bool SetActiveWindow(WindowHandle window) {
  WindowRecord* record = FindWindow(window);
  if (!record) return false;
  if (record->widget) {
    record->widget->activateWindow();
    record->widget->setFocus();
  }
  return true;
}

WindowHandle GetActiveWindow() {
  auto queue = CurrentQueue();
  for (WindowRecord* record : WindowsOfQueue(*queue))
    if (record->active) return ToHandle(record->id);
  return nullptr;
}

// Returns the full count even when the array is too small: with three windows and a capacity of 2,
// two handles are written and 3 is returned. A null array just counts.
int EnumThreadWindows(WindowHandle* out, int capacity) {
  auto queue = CurrentQueue();
  int n = 0;
  for (WindowRecord* record : WindowsOfQueue(*queue)) {
    if (out && n < capacity) out[n] = ToHandle(record->id);
    ++n;
  }
  return n;
}

}  // namespace platform
