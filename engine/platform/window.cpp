// Window classes, window records and the screen widget that turns toolkit events into
// window messages.
#include "platform/window.h"

#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPaintEvent>
#include <QResizeEvent>
#include <QWindow>

#include <algorithm>
#include <atomic>
#include <map>
#include <mutex>

#include "platform/display_depth.h"
#include "platform/messages.h"
#include "platform/window_internal_p.h"

namespace platform {
namespace detail {
namespace {

struct ClassRecord {
  WindowClass info;
  uint32_t atom = 0;
};

struct Registry {
  std::mutex mutex;
  std::map<std::string, ClassRecord> classes;
  std::map<uint64_t, std::unique_ptr<WindowRecord>> windows;
  uint64_t nextId = 0x100;
  uint32_t nextAtom = 0xC000;
};

Registry& TheRegistry() {
  static Registry* registry = new Registry;  // outlives every static destructor
  return *registry;
}

// Frame sizes that AdjustWindowRect adds and CreateWindow takes off again.
struct FrameMetrics {
  int left, top, right, bottom;
};

FrameMetrics MetricsFor(uint32_t style, bool hasMenu, uint32_t exStyle) {
  int border = (style & kStyleThickFrame) ? 4 : ((style & kStyleCaption) ? 1 : 0);
  if (exStyle & kExStyleClientEdge) border += 2;
  int caption = ((style & kStyleCaption) == kStyleCaption) ? 19 : 0;
  int menu = hasMenu ? 19 : 0;
  return {border, border + caption + menu, border, border};
}

intptr_t CallProcedure(WindowRecord* record, uint32_t message, uintptr_t first, intptr_t second) {
  WindowProc procedure = record->procedure;
  WindowHandle handle = ToHandle(record->id);
  return procedure ? procedure(handle, message, first, second)
                   : DefWindowProc(handle, message, first, second);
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

uint32_t VirtualKeyOf(const QKeyEvent* event) {
  int key = event->key();
  if (key >= Qt::Key_A && key <= Qt::Key_Z) return static_cast<uint32_t>('A' + (key - Qt::Key_A));
  if (key >= Qt::Key_0 && key <= Qt::Key_9) {
    if (event->modifiers() & Qt::KeypadModifier)
      return kKeyNumpad0 + static_cast<uint32_t>(key - Qt::Key_0);
    return static_cast<uint32_t>('0' + (key - Qt::Key_0));
  }
  if (key >= Qt::Key_F1 && key <= Qt::Key_F24)
    return kKeyF1 + static_cast<uint32_t>(key - Qt::Key_F1);
  switch (key) {
    case Qt::Key_Backspace:
      return kKeyBack;
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
      return kKeyTab;
    case Qt::Key_Return:
    case Qt::Key_Enter:
      return kKeyReturn;
    case Qt::Key_Shift:
      return kKeyShift;
    case Qt::Key_Control:
      return kKeyControl;
    case Qt::Key_Alt:
      return kKeyMenu;
    case Qt::Key_Pause:
      return kKeyPause;
    case Qt::Key_CapsLock:
      return kKeyCapital;
    case Qt::Key_Escape:
      return kKeyEscape;
    case Qt::Key_Space:
      return kKeySpace;
    case Qt::Key_PageUp:
      return kKeyPrior;
    case Qt::Key_PageDown:
      return kKeyNext;
    case Qt::Key_End:
      return kKeyEnd;
    case Qt::Key_Home:
      return kKeyHome;
    case Qt::Key_Left:
      return kKeyLeft;
    case Qt::Key_Up:
      return kKeyUp;
    case Qt::Key_Right:
      return kKeyRight;
    case Qt::Key_Down:
      return kKeyDown;
    case Qt::Key_Insert:
      return kKeyInsert;
    case Qt::Key_Delete:
      return kKeyDelete;
    case Qt::Key_Asterisk:
      return (event->modifiers() & Qt::KeypadModifier) ? kKeyMultiply : 0xBB;
    case Qt::Key_Plus:
      return (event->modifiers() & Qt::KeypadModifier) ? kKeyAdd : 0xBB;
    case Qt::Key_Minus:
      return (event->modifiers() & Qt::KeypadModifier) ? kKeySubtract : 0xBD;
    case Qt::Key_Period:
      return (event->modifiers() & Qt::KeypadModifier) ? kKeyDecimal : 0xBE;
    case Qt::Key_Slash:
      return (event->modifiers() & Qt::KeypadModifier) ? kKeyDivide : 0xBF;
    case Qt::Key_Comma:
      return 0xBC;
    default:
      break;
  }
  // Other printable keys report their character's code, which is what callers compare.
  QString text = event->text();
  if (!text.isEmpty() && text.at(0).unicode() >= 0x20 && text.at(0).unicode() < 0x7F)
    return static_cast<uint32_t>(text.at(0).toUpper().unicode());
  return 0;
}

uint32_t MouseFlags(Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers) {
  uint32_t flags = 0;
  if (buttons & Qt::LeftButton) flags |= kMouseLeft;
  if (buttons & Qt::RightButton) flags |= kMouseRight;
  if (buttons & Qt::MiddleButton) flags |= kMouseMiddle;
  if (modifiers & Qt::ShiftModifier) flags |= kMouseShift;
  if (modifiers & Qt::ControlModifier) flags |= kMouseControl;
  return flags;
}

}  // namespace

// The on-screen form of a window: it paints the window's surface and turns toolkit input
// into posted messages and size/activation/close into messages of the window.
class WindowWidget : public QWidget {
 public:
  explicit WindowWidget(uint64_t id) : id_(id) {
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAttribute(Qt::WA_NoSystemBackground);
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
  }
  void Detach() { id_ = 0; }

 protected:
  bool event(QEvent* event) override {
    WindowRecord* record = id_ ? FindWindow(ToHandle(id_)) : nullptr;
    if (record) ++record->widgetEventDepth;
    bool result = QWidget::event(event);
    record = id_ ? FindWindow(ToHandle(id_)) : nullptr;
    if (record) --record->widgetEventDepth;
    return result;
  }

  void paintEvent(QPaintEvent* event) override {
    WindowRecord* record = Record();
    if (!record) return;
    NWindowDeviceContext* dc = record->dc.get();
    if (!dc || !dc->Surface()) return;
    const QImage view(reinterpret_cast<const uchar*>(dc->Surface()), dc->SurfaceWidth(),
                      dc->SurfaceHeight(), dc->SurfaceWidth() * 4, QImage::Format_RGB32);
    QPainter painter(this);
    const QRect area = event->rect();
    painter.drawImage(area.topLeft(), view, area);
  }

  void resizeEvent(QResizeEvent* event) override {
    WindowRecord* record = Record();
    if (!record) return;
    const int w = event->size().width(), h = event->size().height();
    if (w == record->clientWidth && h == record->clientHeight) return;
    ResizeSurface(*record, w, h);
    record->invalid = true;
    record->erase = true;
    Wake(*record->queue);
    CallProcedure(record, kMsgSize, kSizeRestored,
                  MakeLongParam(static_cast<uint32_t>(w), static_cast<uint32_t>(h)));
  }

  void changeEvent(QEvent* event) override {
    QWidget::changeEvent(event);
    WindowRecord* record = Record();
    if (!record) return;
    if (event->type() == QEvent::WindowStateChange) {
      const bool minimized = (windowState() & Qt::WindowMinimized) != 0;
      if (minimized == record->minimized) return;
      record->minimized = minimized;
      if (minimized) {
        CallProcedure(record, kMsgSize, kSizeMinimized, 0);
      } else {
        CallProcedure(record, kMsgSize, kSizeRestored,
                      MakeLongParam(static_cast<uint32_t>(record->clientWidth),
                                    static_cast<uint32_t>(record->clientHeight)));
      }
    } else if (event->type() == QEvent::ActivationChange) {
      const bool active = isActiveWindow();
      if (active == record->active) return;
      record->active = active;
      const uint64_t id = record->id;
      CallProcedure(record, kMsgActivate, active ? kActivateActive : kActivateInactive, 0);
      // A window that gains the focus may realize its palette in the foreground.
      if (active && (record = FindWindow(ToHandle(id))) != nullptr)
        CallProcedure(record, kMsgQueryNewPalette, 0, 0);
    }
  }

  void closeEvent(QCloseEvent* event) override {
    // The window decides itself whether it goes away; the request is queued so that the
    // widget is never destroyed inside its own event handler.
    event->ignore();
    WindowRecord* record = Record();
    if (record) PostMessage(ToHandle(id_), kMsgClose, 0, 0);
  }

  void keyPressEvent(QKeyEvent* event) override { PostKey(event, kMsgKeyDown); }
  void keyReleaseEvent(QKeyEvent* event) override { PostKey(event, kMsgKeyUp); }

  void mousePressEvent(QMouseEvent* event) override { PostButton(event, true); }
  void mouseReleaseEvent(QMouseEvent* event) override { PostButton(event, false); }
  void mouseDoubleClickEvent(QMouseEvent* event) override { PostButton(event, true); }
  void mouseMoveEvent(QMouseEvent* event) override {
    PostMouse(kMsgMouseMove, MouseFlags(event->buttons(), event->modifiers()), event);
  }

 private:
  WindowRecord* Record() const { return id_ ? FindWindow(ToHandle(id_)) : nullptr; }

  void PostKey(QKeyEvent* event, uint32_t message) {
    WindowRecord* record = Record();
    if (!record) return;
    const uint32_t key = VirtualKeyOf(event);
    Message m;
    m.window = ToHandle(id_);
    m.message = message;
    m.first = key;
    uint32_t repeat = 1;
    uint32_t flags =
        message == kMsgKeyUp ? 0xC0000000u : (event->isAutoRepeat() ? 0x40000000u : 0u);
    m.second = static_cast<intptr_t>(
        static_cast<uint32_t>(repeat | ((event->nativeScanCode() & 0xFF) << 16) | flags));
    m.time = QueueTime(*record->queue);
    if (message == kMsgKeyDown) {
      const QString text = event->text();
      if (!text.isEmpty()) {
        char32_t c = text.at(0).unicode();
        if (text.size() > 1 && text.at(0).isHighSurrogate())
          c = QChar::surrogateToUcs4(text.at(0), text.at(1));
        m.character = static_cast<uint32_t>(c);
      }
    }
    if (key == 0 && m.character == 0) return;
    PostRecord(*record->queue, m, false);
  }

  void PostButton(QMouseEvent* event, bool down) {
    uint32_t message;
    switch (event->button()) {
      case Qt::LeftButton:
        message = down ? kMsgLeftButtonDown : kMsgLeftButtonUp;
        break;
      case Qt::RightButton:
        message = down ? kMsgRightButtonDown : kMsgRightButtonUp;
        break;
      case Qt::MiddleButton:
        message = down ? kMsgMiddleButtonDown : kMsgMiddleButtonUp;
        break;
      default:
        return;
    }
    PostMouse(message, MouseFlags(event->buttons(), event->modifiers()), event);
  }

  void PostMouse(uint32_t message, uint32_t flags, QMouseEvent* event) {
    WindowRecord* record = Record();
    if (!record) return;
    const QPoint p = event->position().toPoint();
    Message m;
    m.window = ToHandle(id_);
    m.message = message;
    m.first = flags;
    m.second = MakeLongParam(static_cast<uint32_t>(p.x()), static_cast<uint32_t>(p.y()));
    m.time = QueueTime(*record->queue);
    PostRecord(*record->queue, m, false);
  }

  uint64_t id_;
};

namespace {
void ApplyStyleToWidget(WindowRecord& record) {
  QWidget* widget = record.widget;
  if (!widget) return;
  if (record.style & kStyleThickFrame) {
    widget->setMinimumSize(0, 0);
    widget->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
  } else {
    widget->setFixedSize(std::max(record.clientWidth, 0), std::max(record.clientHeight, 0));
  }
  widget->setEnabled(!(record.style & kStyleDisabled));
}

}  // namespace

WindowRecord* FindWindow(WindowHandle window) {
  if (!window) return nullptr;
  Registry& registry = TheRegistry();
  std::lock_guard<std::mutex> lock(registry.mutex);
  auto it = registry.windows.find(ToId(window));
  if (it == registry.windows.end()) return nullptr;
  if (it->second->queue->owner != std::this_thread::get_id()) return nullptr;
  return it->second.get();
}

std::shared_ptr<ThreadQueue> QueueOfWindow(WindowHandle window) {
  if (!window) return nullptr;
  Registry& registry = TheRegistry();
  std::lock_guard<std::mutex> lock(registry.mutex);
  auto it = registry.windows.find(ToId(window));
  return it == registry.windows.end() ? nullptr : it->second->queue;
}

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

uint32_t RegisterClass(const WindowClass& windowClass) {
  if (windowClass.name.empty() || !windowClass.procedure) return 0;
  Registry& registry = TheRegistry();
  std::lock_guard<std::mutex> lock(registry.mutex);
  if (registry.classes.count(windowClass.name)) return 0;
  ClassRecord record{windowClass, registry.nextAtom++};
  registry.classes.emplace(windowClass.name, record);
  return record.atom;
}

bool UnregisterClass(const std::string& name) {
  Registry& registry = TheRegistry();
  std::lock_guard<std::mutex> lock(registry.mutex);
  for (auto& entry : registry.windows)
    if (entry.second->className == name) return false;  // still in use
  return registry.classes.erase(name) != 0;
}

bool IsClassRegistered(const std::string& name) {
  Registry& registry = TheRegistry();
  std::lock_guard<std::mutex> lock(registry.mutex);
  return registry.classes.count(name) != 0;
}

WindowProc SetClassProc(const std::string& name, WindowProc procedure) {
  Registry& registry = TheRegistry();
  std::lock_guard<std::mutex> lock(registry.mutex);
  auto it = registry.classes.find(name);
  if (it == registry.classes.end() || !procedure) return nullptr;
  WindowProc old = it->second.info.procedure;
  it->second.info.procedure = procedure;
  return old;
}

bool AdjustWindowRect(WindowRect* rect, uint32_t style, bool hasMenu, uint32_t exStyle) {
  if (!rect) return false;
  FrameMetrics m = MetricsFor(style, hasMenu, exStyle);
  rect->left -= m.left;
  rect->top -= m.top;
  rect->right += m.right;
  rect->bottom += m.bottom;
  return true;
}

WindowHandle CreateWindow(uint32_t exStyle, const std::string& className, const std::string& title,
                          uint32_t style, int32_t x, int32_t y, int32_t width, int32_t height,
                          WindowHandle /*parent*/, void* parameter) {
  auto queue = CurrentQueue();
  auto record = std::make_unique<WindowRecord>();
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
  const intptr_t paramsPointer = reinterpret_cast<intptr_t>(&params);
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

bool DestroyWindow(WindowHandle window) {
  WindowRecord* record = FindWindow(window);
  if (!record || record->destroying) return false;
  record->destroying = true;
  const uint64_t id = record->id;
  if (record->active) {
    record->active = false;
    CallProcedure(record, kMsgActivate, kActivateInactive, 0);
  }
  if (record->widget) {
    WindowWidget* widget = record->widget;
    record->widget = nullptr;
    widget->Detach();
    widget->hide();
    if (record->widgetEventDepth > 0)
      widget->deleteLater();
    else
      delete widget;
  }
  record->visible = false;
  CallProcedure(record, kMsgDestroy, 0, 0);
  CallProcedure(record, kMsgNcDestroy, 0, 0);
  KillWindowTimers(*record->queue, id);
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
  record->erase = record->erase || erase;
  Wake(*record->queue);
  return true;
}

bool UpdateWindow(WindowHandle window) {
  WindowRecord* record = FindWindow(window);
  if (!record) return false;
  if (record->invalid && record->visible) CallProcedure(record, kMsgPaint, 0, 0);
  return true;
}

bool BeginPaint(WindowHandle window) {
  WindowRecord* record = FindWindow(window);
  if (!record) return false;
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
      return 1;
    case kMsgClose:
      DestroyWindow(window);
      return 0;
    case kMsgEraseBackground: {
      WindowRecord* record = FindWindow(window);
      if (!record || record->background == 0 || !record->dc) return 0;
      record->dc->FillSurface(SystemColour(record->background - 1) & 0x00FFFFFFu);
      ScheduleRepaint(*record, 0, 0, record->clientWidth, record->clientHeight);
      return 1;
    }
    case kMsgPaint:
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
    record = FindWindow(window);
    if (!record) return true;
    if (record->clientWidth == width && record->clientHeight == height) return true;
  }
  // No screen window (or the toolkit kept the size): resize the client area directly.
  ResizeSurface(*record, width, height);
  record->invalid = true;
  record->erase = true;
  CallProcedure(record, kMsgSize, (width == 0 && height == 0) ? kSizeMinimized : kSizeRestored,
                MakeLongParam(static_cast<uint32_t>(width), static_cast<uint32_t>(height)));
  return true;
}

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
