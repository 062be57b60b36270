// The main window as people use model viewers: mouse navigation of the active camera, framing,
// drawing only when the picture changes, dropped and recent files, the unsaved-changes
// question, picture export and screenshots, the classic switch and the keys help.
#include <QAction>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QShowEvent>
#include <QWheelEvent>

#include <algorithm>
#include <cstdio>

#include "control_panel.h"
#include "core/classic_mode.h"
#include "frame_view.h"
#include "imaging/frame.h"
#include "imaging/memory_device_context.h"
#include "main_window.h"
#include "menu.h"
#include "raster/raster_engine16.h"
#include "vector/vector_world.h"
#include "vector/world_framing.h"
#include "view_navigation.h"

using namespace viewer;

namespace {
// World flags whose effects make every frame differ from the one before (blending with the
// previous frame, softening, traces, feedback).
constexpr uint32_t kAnimatingFlags = 0x01 | 0x04 | 0x08 | 0x10 | 0x40;
// Undo steps of the wheel join while nothing else comes between them.
constexpr int kWheelMergeId = 1;

const char* const kKeysAndMouse =
    "Mouse in the view:\n"
    "  Left drag\tturn the camera about the view centre\n"
    "  Right or middle drag\tpan the camera\n"
    "  Wheel\tmove the camera towards or away from the centre\n"
    "  Ctrl+Wheel\tchange the zoom factor\n"
    "  Drop a file\topen a world file or import a 3D-Studio file\n"
    "\n"
    "Keys:\n"
    "  F3\tOpen...\n"
    "  F2\tSave\n"
    "  Alt+X\tExit\n"
    "  F12\tScreenshot beside the world file\n"
    "  Ctrl+Z\tUndo\n"
    "  Ctrl+Shift+Z, Ctrl+Y\tRedo\n"
    "  Del\tDelete the current object\n"
    "  Alt+A\tAttributes of the current object\n"
    "  Ins\tImport objects under the current object\n"
    "  Alt+I\tObject information\n"
    "  F5\tCamera Control Panel\n"
    "  F6\tObject Control Panel\n"
    "  F8\tObject Tree\n"
    "  Home\tFrame the whole world\n"
    "  F\tFrame the selected object\n"
    "\n"
    "Control panels: \"<\" and \">\" repeat while held.";
}  // namespace

std::string NViewerWindow::Reason(const std::string& path, const std::string& reason) {
  if (reason.empty()) return {};
  const std::string name = QFileInfo(QString::fromStdString(path)).fileName().toStdString();
  return "\n\n" + (name.empty() ? path : name) + ": " + reason;
}

bool NViewerWindow::Animates() const {
  return doc_.world && (doc_.world->flags & kAnimatingFlags) != 0;
}

void NViewerWindow::TimerTick() {
  if (!doc_.world || !frame_) return;
  // The frame before is still being drawn: this tick is skipped, not kept for later.
  if (doc_.FrameInProgress()) {
    ++ticksSkipped_;
    return;
  }
  // Done but not shown yet (its notice is still on its way): shown before the next starts.
  if (framePending_) PresentFrame();
  // A hidden window learns its size only here.
  const bool resized =
      view_->width() != clientRect.Width() || view_->height() != clientRect.Height();
  if (!needsFrame_ && !resized && !Animates()) return;
  if (resized) ViewResized(view_->width(), view_->height());
  // Changes made while this frame is drawn ask for the next one.
  needsFrame_ = false;
  const int serial = ++frameSerial_;
  framePending_ = doc_.StartFrame(frame_, [this, serial] { FrameDone(serial); });
  if (!framePending_) needsFrame_ = true;
}

void NViewerWindow::showEvent(QShowEvent* event) {
  QMainWindow::showEvent(event);
  // The first frame shows with the window, not one timer period later.
  if (doc_.world && frame_) Tick();
}

bool NViewerWindow::MaybeSave() {
  if (!doc_.world || !doc_.Modified()) return true;
  const std::string name =
      QFileInfo(QString::fromStdString(doc_.worldFileName)).fileName().toStdString();
  const NMessageAnswer answer = dialogs_.MessageBox(
      this, "The world \"" + name + "\" has changed.\nSave the changes?", "Unsaved Changes",
      NMessageIcon::Question, NMessageButtons::SaveDiscardCancel);
  if (answer == NMessageAnswer::Discard) return true;
  if (answer != NMessageAnswer::Save) return false;
  // An imported world or one without a file of its own gets a name first.
  if (!doc_.importedFrom.empty() || doc_.worldFileName == NViewerDocument::kNoName) {
    std::string chosen = doc_.worldFileName;
    if (!SaveFileDialog(dialogs_, this, "Save Vector File", WorldFilters(), chosen)) return false;
    doc_.worldFileName = chosen;
  }
  SaveCommand();
  return !doc_.Modified();
}

void NViewerWindow::UpdateUndoActions() {
  if (QAction* undo = FindAction(menuBar(), kCmdUndo)) {
    undo->setEnabled(doc_.Undo().canUndo());
    undo->setStatusTip(doc_.Undo().undoText());
  }
  if (QAction* redo = FindAction(menuBar(), kCmdRedo)) redo->setEnabled(doc_.Undo().canRedo());
}

// Recent files.

void NViewerWindow::AddRecent(const std::string& path) {
  const QString absolute = QFileInfo(QString::fromStdString(path)).absoluteFilePath();
  recent_.removeAll(absolute);
  recent_.prepend(absolute);
  while (recent_.size() > kRecentFileCount) recent_.removeLast();
  WriteRecentFiles(recent_);
  RebuildRecentMenu();
}

void NViewerWindow::RebuildRecentMenu() {
  if (!recentMenu_) return;
  recentMenu_->clear();
  for (int i = 0; i < recent_.size(); ++i) {
    const QString path = recent_[i];
    QAction* a =
        recentMenu_->addAction(QString("&%1 %2").arg(i + 1).arg(QFileInfo(path).fileName()));
    a->setToolTip(path);
    connect(a, &QAction::triggered, this, [this, path] { OpenRecent(path); });
  }
  recentMenu_->setEnabled(!recent_.isEmpty());
}

void NViewerWindow::OpenRecent(const QString& path) {
  if (!QFileInfo(path).isFile()) {
    recent_.removeAll(path);
    WriteRecentFiles(recent_);
    RebuildRecentMenu();
    ShowError(dialogs_, this,
              "The file is no longer there and was removed from the recent files." +
                  Reason(path.toStdString(), "no such file"));
    return;
  }
  OpenByContent(path.toStdString());
}

void NViewerWindow::OpenByContent(const std::string& path) {
  if (!doc_.world || !MaybeSave()) return;
  OpenFromCommandLine(path);
}

void NViewerWindow::Dropped(const QStringList& files) {
  // One world at a time: the first file is the one opened.
  if (!files.isEmpty()) OpenByContent(files.first().toStdString());
}

// Navigation.

void NViewerWindow::ResetCentre() {
  centre_ = NVector3(0, 0, 0);
  if (!doc_.world) return;
  const NBounds3 box = MeshBounds(AsVectorObject(doc_.world->Root()));
  if (!box.empty) centre_ = box.Centre();
}

void NViewerWindow::FrameCommand(bool selection) {
  if (!doc_.world || !frame_) return;
  NVectorObject* object = selection ? AsVectorObject(doc_.currentObject) : nullptr;
  doc_.BeginEdit(selection ? "Frame Selection" : "Frame World");
  const int framed = object ? FrameObject(*doc_.world, object, frame_->width, frame_->height)
                            : FrameWorld(*doc_.world, frame_->width, frame_->height);
  doc_.EndEdit();
  if (!framed) return;
  const NBounds3 box = MeshBounds(object ? object : AsVectorObject(doc_.world->Root()));
  if (!box.empty) centre_ = box.Centre();
  CameraMoved();
}

void NViewerWindow::CameraMoved() {
  // The panels follow through objectsChanged, showing the values without rounding the camera.
  doc_.ObjectsChanged();
}

void NViewerWindow::MousePress(QMouseEvent* event) {
  if (!doc_.world || !doc_.world->Camera() || dragButton_ != Qt::NoButton) return;
  const Qt::MouseButton b = event->button();
  if (b != Qt::LeftButton && b != Qt::RightButton && b != Qt::MiddleButton) return;
  dragButton_ = b;
  lastMouse_ = event->position().toPoint();
  // The bounds below bring the objects' matrices up to date: not while a frame reads them.
  doc_.AwaitFrame();
  // The view turns about the selected object when it has a shape, else about the world.
  if (b == Qt::LeftButton) {
    NVectorObject* selected = AsVectorObject(doc_.currentObject);
    const NBounds3 box =
        selected && doc_.currentObject != doc_.world->Root() ? MeshBounds(selected) : NBounds3{};
    if (!box.empty) centre_ = box.Centre();
  }
  // One drag is one undo step.
  doc_.BeginEdit(b == Qt::LeftButton ? "Turn View" : "Pan View");
}

void NViewerWindow::MouseMove(QMouseEvent* event) {
  if (dragButton_ == Qt::NoButton || !doc_.world || !doc_.world->Camera()) return;
  const QPoint at = event->position().toPoint();
  const QPoint delta = at - lastMouse_;
  lastMouse_ = at;
  if (delta.isNull()) return;
  doc_.AwaitFrame();
  NCameraObject* camera = doc_.world->Camera();
  if (dragButton_ == Qt::LeftButton)
    Orbit(camera, centre_, delta.x(), delta.y());
  else
    Pan(camera, centre_, delta.x(), delta.y(), frame_ ? frame_->height : view_->height());
  CameraMoved();
}

void NViewerWindow::MouseRelease(QMouseEvent* event) {
  if (event->button() != dragButton_) return;
  dragButton_ = Qt::NoButton;
  doc_.EndEdit();
}

void NViewerWindow::Wheel(QWheelEvent* event) {
  if (!doc_.world || !doc_.world->Camera()) return;
  const double notches = event->angleDelta().y() / 120.0;
  if (notches == 0) return;
  // The notches of one turn of the wheel are one step.
  doc_.BeginEdit("Move View", kWheelMergeId);
  if (event->modifiers() & Qt::ControlModifier)
    ZoomBy(doc_.world->Camera(), notches);
  else
    Dolly(doc_.world->Camera(), centre_, notches);
  doc_.EndEdit();
  CameraMoved();
  event->accept();
}

// Pictures.

bool NViewerWindow::ExportPicture(const std::string& path, int width, int height) {
  if (!doc_.world || !frame_ || width < 1 || height < 1 || width > kMaxPictureSide ||
      height > kMaxPictureSide)
    return false;
  doc_.AwaitFrame();
  NFrame picture(nullptr);
  if (!picture.Create(width, height, frame_->depth)) return false;
  picture.SetColours(&doc_.world->palette, 0, 256);
  doc_.System().SetFrame(&picture, &picture);
  doc_.System().RenderFrame();
  // The window's frame is the engine's again before anything else can draw.
  doc_.System().SetFrame(frame_, frame_);
  NMemoryDeviceContext surface(width, height, 32);
  if (!picture.PresentTo(&surface, 0, 0)) return false;
  QImage image(width, height, QImage::Format_RGB32);
  const uint32_t* src = surface.Surface();
  for (int y = 0; y < height; ++y) {
    QRgb* row = reinterpret_cast<QRgb*>(image.scanLine(y));
    for (int x = 0; x < width; ++x) row[x] = 0xFF000000u | src[static_cast<size_t>(y) * width + x];
  }
  // The window's own frame was drawn over by nothing, but the engine's state moved on.
  needsFrame_ = true;
  return image.save(QString::fromStdString(path), "PNG");
}

void NViewerWindow::ExportPictureCommand() {
  std::string name;
  if (!SaveFileDialog(dialogs_, this, "Export Picture", PngFilters(), name)) return;
  if (QFileInfo(QString::fromStdString(name)).suffix().isEmpty()) name += ".png";
  int width = frame_ ? frame_->width : view_->width();
  int height = frame_ ? frame_->height : view_->height();
  if (!dialogs_.PictureSize(this, &width, &height)) return;
  if (!ExportPicture(name, width, height))
    ShowError(dialogs_, this,
              "Error while writing the picture" + Reason(name, "cannot be written as PNG"));
}

void NViewerWindow::ScreenshotCommand() {
  if (!frame_) return;
  // Beside the world file, named after it, with the first number not yet taken.
  const QFileInfo world(QString::fromStdString(doc_.worldFileName));
  const QString folder = world.absolutePath();
  const QString base = world.completeBaseName().isEmpty() ? "nveview" : world.completeBaseName();
  QString path;
  for (int n = 1; n < 100000; ++n) {
    const QString candidate = QString("%1/%2-%3.png").arg(folder, base).arg(n, 3, 10, QChar('0'));
    if (!QFileInfo::exists(candidate)) {
      path = candidate;
      break;
    }
  }
  if (path.isEmpty() || !ExportPicture(path.toStdString(), frame_->width, frame_->height)) {
    ShowError(dialogs_, this,
              "Error while writing the picture" +
                  Reason(path.isEmpty() ? folder.toStdString() : path.toStdString(),
                         "cannot be written as PNG"));
    return;
  }
  Information("Screenshot", "The picture was saved as\n" + path.toStdString());
}

void NViewerWindow::ClassicCommand() {
  QAction* action = FindAction(menuBar(), kCmdClassicEngine);
  const bool on = action && action->isChecked();
  SetClassicMode(on);
  WriteClassicEngine(on);
  // The next tick draws with the switch as it is now.
  needsFrame_ = true;
}

void NViewerWindow::SetThreadsChoice(int threads) {
  doc_.System().SetThreads(threads);
  for (int id = kCmdThreadsAutomatic; id <= kCmdThreads8; ++id)
    if (QAction* a = FindAction(menuBar(), id)) a->setChecked(ThreadsOfCommand(id) == threads);
  // Pictures are the same at any count; the next frame simply draws with it.
  needsFrame_ = true;
}

void NViewerWindow::KeysAndMouseCommand() { Information("Keys and Mouse", kKeysAndMouse); }
