// The widget of a window: it paints the window's surface and turns toolkit events into the
// window's messages.
#include "platform/window_widget_p.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QResizeEvent>

#include <algorithm>

#include "platform/messages.h"
#include "platform/window_keys_p.h"
#include "platform/window_records_p.h"

namespace platform::detail {

// The widget keeps only the window's id and looks the record up afresh in its handlers, so after
// Detach, or once the record is gone, they send nothing. Key, mouse and close events are queued as
// messages, while size, minimize and activation changes call the window's procedure directly,
// before the handler returns. That procedure may destroy the window, so a record pointer must not
// be reused after such a call without a new lookup.
WindowWidget::WindowWidget(uint64_t id) : id_(id) {
  // The next two attributes stop Qt from filling the background before a paint, as paintEvent
  // covers the area with the surface itself. Mouse tracking is needed to get moves while no button
  // is held.
  setAttribute(Qt::WA_OpaquePaintEvent);
  setAttribute(Qt::WA_NoSystemBackground);
  setMouseTracking(true);
  setFocusPolicy(Qt::StrongFocus);
}

bool WindowWidget::event(QEvent* event) {
  WindowRecord* record = id_ ? FindWindow(ToHandle(id_)) : nullptr;
  if (record) ++record->widgetEventDepth;
  bool result = QWidget::event(event);
  // Looked up again because the handlers run by QWidget::event may have removed the record; the
  // earlier pointer could dangle. The depth is a count, not a flag, so nested events balance.
  record = id_ ? FindWindow(ToHandle(id_)) : nullptr;
  if (record) --record->widgetEventDepth;
  return result;
}

void WindowWidget::paintEvent(QPaintEvent* event) {
  WindowRecord* record = Record();
  if (!record) return;
  NWindowDeviceContext* dc = record->dc.get();
  if (!dc || !dc->Surface()) return;
  // The QImage wraps the surface's memory without copying it, so the surface must outlive this
  // call. Rows are width * 4 bytes apart, with no padding.
  const QImage view(reinterpret_cast<const uchar*>(dc->Surface()), dc->SurfaceWidth(),
                    dc->SurfaceHeight(), dc->SurfaceWidth() * 4, QImage::Format_RGB32);
  QPainter painter(this);
  const QRect area = event->rect();
  painter.drawImage(area.topLeft(), view, area);
}

void WindowWidget::resizeEvent(QResizeEvent* event) {
  WindowRecord* record = Record();
  if (!record) return;
  const int w = event->size().width(), h = event->size().height();
  // A resize to the size already recorded sends no message and leaves the surface alone.
  if (w == record->clientWidth && h == record->clientHeight) return;
  // The surface is resized and the window marked for redrawing before the procedure is called, so
  // it can already work with the new size.
  ResizeSurface(*record, w, h);
  record->invalid = true;
  record->erase = true;
  Wake(*record->queue);
  CallProcedure(record, kMsgSize, kSizeRestored,
                MakeLongParam(static_cast<uint32_t>(w), static_cast<uint32_t>(h)));
}

void WindowWidget::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  WindowRecord* record = Record();
  if (!record) return;
  if (event->type() == QEvent::WindowStateChange) {
    const bool minimized = (windowState() & Qt::WindowMinimized) != 0;
    // Other state changes, such as maximizing, arrive here too; only a flip of the minimized bit
    // is passed on.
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
    // The id is saved first because the activation call may destroy the record; the lookup below
    // then finds nothing and the palette message is dropped.
    const uint64_t id = record->id;
    CallProcedure(record, kMsgActivate, active ? kActivateActive : kActivateInactive, 0);
    // A window that gains the focus may realize its palette in the foreground.
    if (active && (record = FindWindow(ToHandle(id))) != nullptr)
      CallProcedure(record, kMsgQueryNewPalette, 0, 0);
  }
}

void WindowWidget::closeEvent(QCloseEvent* event) {
  // The window decides itself whether it goes away; the request is queued so that the
  // widget is never destroyed inside its own event handler.
  event->ignore();
  WindowRecord* record = Record();
  if (record) PostMessage(ToHandle(id_), kMsgClose, 0, 0);
}

void WindowWidget::keyPressEvent(QKeyEvent* event) { PostKey(event, kMsgKeyDown); }
void WindowWidget::keyReleaseEvent(QKeyEvent* event) { PostKey(event, kMsgKeyUp); }

void WindowWidget::mousePressEvent(QMouseEvent* event) { PostButton(event, true); }
void WindowWidget::mouseReleaseEvent(QMouseEvent* event) { PostButton(event, false); }
// Qt delivers this in place of the second press, so a double click reaches the window as down, up,
// down, up.
void WindowWidget::mouseDoubleClickEvent(QMouseEvent* event) { PostButton(event, true); }
void WindowWidget::mouseMoveEvent(QMouseEvent* event) {
  PostMouse(kMsgMouseMove, MouseFlags(event->buttons(), event->modifiers()), event);
}

WindowRecord* WindowWidget::Record() const { return id_ ? FindWindow(ToHandle(id_)) : nullptr; }

void WindowWidget::PostKey(QKeyEvent* event, uint32_t message) {
  WindowRecord* record = Record();
  if (!record) return;
  const uint32_t key = VirtualKeyOf(event);
  Message m;
  m.window = ToHandle(id_);
  m.message = message;
  m.first = key;
  uint32_t repeat = 1;
  uint32_t flags = message == kMsgKeyUp ? 0xC0000000u : (event->isAutoRepeat() ? 0x40000000u : 0u);
  // Packs the repeat count, always 1, into the low bits, the low byte of the scan code into bits
  // 16 to 23, and the state into the top two. Scan code 0x1E gives 0x001E0001 on a first press,
  // 0x401E0001 on an auto-repeat and 0xC01E0001 on release.
  m.second = static_cast<intptr_t>(
      static_cast<uint32_t>(repeat | ((event->nativeScanCode() & 0xFF) << 16) | flags));
  m.time = QueueTime(*record->queue);
  if (message == kMsgKeyDown) {
    const QString text = event->text();
    if (!text.isEmpty()) {
      char32_t c = text.at(0).unicode();
      // A character beyond U+FFFF comes as two UTF-16 units, which are joined into one code point.
      if (text.size() > 1 && text.at(0).isHighSurrogate())
        c = QChar::surrogateToUcs4(text.at(0), text.at(1));
      m.character = static_cast<uint32_t>(c);
    }
  }
  // A key without a virtual-key code is still posted if it typed a character, such as 'é'.
  if (key == 0 && m.character == 0) return;
  PostRecord(*record->queue, m, false);
}

void WindowWidget::PostButton(QMouseEvent* event, bool down) {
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
  // Qt's buttons() is the state after the event: a left press includes kMouseLeft, its release
  // does not.
  PostMouse(message, MouseFlags(event->buttons(), event->modifiers()), event);
}

void WindowWidget::PostMouse(uint32_t message, uint32_t flags, QMouseEvent* event) {
  WindowRecord* record = Record();
  if (!record) return;
  const QPoint p = event->position().toPoint();
  Message m;
  m.window = ToHandle(id_);
  m.message = message;
  m.first = flags;
  // The position is relative to the widget and can be negative during a drag past its edge; the
  // cast then wraps, -1 becoming 0xFFFFFFFF.
  m.second = MakeLongParam(static_cast<uint32_t>(p.x()), static_cast<uint32_t>(p.y()));
  m.time = QueueTime(*record->queue);
  PostRecord(*record->queue, m, false);
}

void ApplyStyleToWidget(WindowRecord& record) {
  QWidget* widget = record.widget;
  if (!widget) return;
  if (record.style & kStyleThickFrame) {
    // Clears the limits an earlier setFixedSize may have left, since that call pins both minimum
    // and maximum.
    widget->setMinimumSize(0, 0);
    widget->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
  } else {
    widget->setFixedSize(std::max(record.clientWidth, 0), std::max(record.clientHeight, 0));
  }
  widget->setEnabled(!(record.style & kStyleDisabled));
}

}  // namespace platform::detail
