// NFrameView: the main window's client area. It is the device-context source the frame is
// presented to: a memory device context as large as the widget, whose pixels the widget
// shows. A block copy into it schedules a repaint; painting only shows the last copied
// pixels, it never renders.
#pragma once

#include <QImage>
#include <QWidget>

#include <functional>
#include <memory>

#include "imaging/device_context.h"
#include "imaging/memory_device_context.h"

class NFrameView : public QWidget, public NDeviceContextSource {
  Q_OBJECT
 public:
  explicit NFrameView(QWidget* parent = nullptr);
  ~NFrameView() override;

  NDeviceContext* GetDeviceContext() override;
  // The pixels shown (0x00RRGGBB), as last presented.
  const NMemoryDeviceContext& Surface() const;
  // The shown picture as an image of the widget's size.
  QImage Picture() const { return image_; }

  // Called with the new client size after every size change.
  std::function<void(int, int)> onResize;
  // Mouse input, handed on as it comes: the widget itself does nothing with it.
  std::function<void(QMouseEvent*)> onMousePress, onMouseMove, onMouseRelease;
  std::function<void(QWheelEvent*)> onWheel;
  // Files dropped on the view (local paths); onDragEnter says whether a drag may drop.
  std::function<bool(const QStringList&)> onDragEnter;
  std::function<void(const QStringList&)> onDrop;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragMoveEvent(QDragMoveEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private:
  class Context;
  std::unique_ptr<Context> context_;
  QImage image_;
  void SurfaceChanged();
};
