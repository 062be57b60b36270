// Private to engine/platform: the on-screen form of a window. Includes Qt; never include it
// from a public header.
#pragma once

#include <QWidget>

#include <cstdint>

#include "platform/window_internal_p.h"

class QCloseEvent;
class QKeyEvent;
class QMouseEvent;
class QPaintEvent;
class QResizeEvent;

namespace platform::detail {

// The on-screen form of a window: it paints the window's surface and turns toolkit input
// into posted messages and size/activation/close into messages of the window.
class WindowWidget : public QWidget {
 public:
  explicit WindowWidget(uint64_t id);
  // Cuts the widget off its window record; it then ignores every event.
  void Detach() { id_ = 0; }

 protected:
  bool event(QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void changeEvent(QEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void keyReleaseEvent(QKeyEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;

 private:
  WindowRecord* Record() const;
  void PostKey(QKeyEvent* event, uint32_t message);
  void PostButton(QMouseEvent* event, bool down);
  void PostMouse(uint32_t message, uint32_t flags, QMouseEvent* event);

  uint64_t id_;
};

// Gives the widget of a window the size limits and enabled state of the window's style.
void ApplyStyleToWidget(WindowRecord& record);

}  // namespace platform::detail
