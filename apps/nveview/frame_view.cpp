/*
 * Keeps two copies of the picture: the memory context that drawing code copies into, and a QImage
 * that paintEvent draws. A change of the context's surface comes back through Context to
 * SurfaceChanged, which converts the pixels and schedules a repaint. Mouse, wheel, resize and drop
 * events go to whichever callbacks the owner has set.
 */
#include "frame_view.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QResizeEvent>
#include <QUrl>
#include <QWheelEvent>

#include "platform/display_depth.h"

class NFrameView::Context : public NMemoryDeviceContext {
 public:
  Context(NFrameView* view, int w, int h)
      : NMemoryDeviceContext(w, h, platform::DisplayBitsPerPixel()), view_(view) {}

 protected:
  void SurfaceChanged(const NDeviceRect&) override { view_->SurfaceChanged(); }

 private:
  NFrameView* view_;
};

NFrameView::NFrameView(QWidget* parent)
    : QWidget(parent), context_(std::make_unique<Context>(this, 0, 0)) {
  // Qt no longer clears the background, so paintEvent has to cover the whole widget itself; its
  // black fill does that where the image falls short.
  setAttribute(Qt::WA_OpaquePaintEvent);
  setMinimumSize(1, 1);
  setAcceptDrops(true);
  setFocusPolicy(Qt::ClickFocus);
}

// Defined here, where Context is a complete type, as unique_ptr needs that to delete it.
NFrameView::~NFrameView() = default;

NDeviceContext* NFrameView::GetDeviceContext() {
  // A hidden widget gets its size change only when it is shown; follow it here as well.
  if (context_->SurfaceWidth() != width() || context_->SurfaceHeight() != height())
    context_->ResizeSurface(width(), height());
  return context_.get();
}
const NMemoryDeviceContext& NFrameView::Surface() const { return *context_; }

void NFrameView::SurfaceChanged() {
  const int w = context_->SurfaceWidth(), h = context_->SurfaceHeight();
  if (image_.width() != w || image_.height() != h) image_ = QImage(w, h, QImage::Format_RGB32);
  // An empty surface has no pixels to convert and needs no repaint.
  if (w <= 0 || h <= 0) return;
  const uint32_t* src = context_->Surface();
  for (int y = 0; y < h; ++y) {
    QRgb* row = reinterpret_cast<QRgb*>(image_.scanLine(y));
    const uint32_t* from = src + static_cast<size_t>(y) * w;
    // Format_RGB32 expects the top byte to be 0xFF, which the surface leaves at 0: 0x00123456
    // becomes 0xFF123456.
    for (int x = 0; x < w; ++x) row[x] = 0xFF000000u | from[x];
  }
  update();
}

void NFrameView::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), Qt::black);
  if (!image_.isNull()) painter.drawImage(0, 0, image_);
}

void NFrameView::resizeEvent(QResizeEvent* event) {
  // Surface and image take the new size before onResize runs, so a handler that draws at once
  // finds both ready.
  context_->ResizeSurface(event->size().width(), event->size().height());
  SurfaceChanged();
  if (onResize) onResize(event->size().width(), event->size().height());
}

void NFrameView::mousePressEvent(QMouseEvent* event) {
  if (onMousePress) onMousePress(event);
}
void NFrameView::mouseMoveEvent(QMouseEvent* event) {
  if (onMouseMove) onMouseMove(event);
}
void NFrameView::mouseReleaseEvent(QMouseEvent* event) {
  if (onMouseRelease) onMouseRelease(event);
}
void NFrameView::wheelEvent(QWheelEvent* event) {
  if (onWheel) onWheel(event);
}

namespace {
// Web links and other non-local URLs are dropped; a mixed drag still counts by its local files.
QStringList LocalFiles(const QMimeData* data) {
  QStringList files;
  if (!data) return files;
  for (const QUrl& url : data->urls())
    if (url.isLocalFile()) files << url.toLocalFile();
  return files;
}
}  // namespace

void NFrameView::dragEnterEvent(QDragEnterEvent* event) {
  const QStringList files = LocalFiles(event->mimeData());
  // Without an onDragEnter handler, a drag with at least one local file is accepted.
  if (!files.isEmpty() && (!onDragEnter || onDragEnter(files))) event->acceptProposedAction();
}
void NFrameView::dragMoveEvent(QDragMoveEvent* event) {
  // onDragEnter is not asked again: Qt sends moves only after the enter was accepted.
  if (!LocalFiles(event->mimeData()).isEmpty()) event->acceptProposedAction();
}
void NFrameView::dropEvent(QDropEvent* event) {
  const QStringList files = LocalFiles(event->mimeData());
  if (files.isEmpty()) return;
  event->acceptProposedAction();
  if (onDrop) onDrop(files);
}
