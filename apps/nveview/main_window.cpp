// The main window: start-up and shutdown, the render tick, the application state kept
// valid (BindWorld, ValidateSelections, the tree's selections), the command table, the
// Options and Help commands and the windows of the Show menu. The File menu's commands are
// in main_window_files.cpp, the Object and Colour menus' in main_window_edit.cpp.
#include "main_window.h"

#include <QAction>
#include <QCloseEvent>
#include <QMenu>
#include <QFileInfo>
#include <QFrame>
#include <QLayout>
#include <QMenuBar>
#include <QVBoxLayout>

#include <cstdio>

#include "control_panel.h"
#include "core/classic_mode.h"
#include "frame_view.h"
#include "imaging/frame.h"
#include "menu.h"
#include "object_kind.h"
#include "object_list.h"
#include "platform/display_depth.h"
#include "property_sheet.h"
#include "raster/raster_engine16.h"
#include "vector/vector_world.h"

using namespace viewer;

namespace {
constexpr const char* kTitle = "Nerix Vector Engine";
constexpr const char* kInitFailed =
    "Could not initialize Nerix Vector Engine!\nPerhaps you are running the system in an\n"
    "unsupported colour resolution.\n\n   Click to exit the program.";
}  // namespace

NViewerWindow::NViewerWindow(NViewerDialogs& dialogs, const NPlacement placements[kPlacementCount])
    : dialogs_(dialogs), doc_(dialogs) {
  for (int i = 0; i < kPlacementCount; ++i) placements_[i] = placements[i];
  setObjectName("ZUDura32 Viewer");
  setWindowTitle(kTitle);
  // The client area sits inside a sunken edge, two pixels deep, as the window style asks.
  edge_ = new QFrame(this);
  edge_->setFrameStyle(QFrame::Panel | QFrame::Sunken);
  edge_->setLineWidth(2);
  auto* edgeLayout = new QVBoxLayout(edge_);
  edgeLayout->setContentsMargins(0, 0, 0, 0);
  view_ = new NFrameView(edge_);
  view_->setObjectName("client");
  edgeLayout->addWidget(view_);
  setCentralWidget(edge_);
  BuildMenu(menuBar(), [this](int id) { Command(id); });
  view_->onResize = [this](int w, int h) { ViewResized(w, h); };
  view_->onMousePress = [this](QMouseEvent* e) { MousePress(e); };
  view_->onMouseMove = [this](QMouseEvent* e) { MouseMove(e); };
  view_->onMouseRelease = [this](QMouseEvent* e) { MouseRelease(e); };
  view_->onWheel = [this](QWheelEvent* e) { Wheel(e); };
  view_->onDrop = [this](const QStringList& files) { Dropped(files); };
  setAcceptDrops(true);
  // Ctrl+Y redoes too, as on most desktops.
  if (QAction* redo = FindAction(menuBar(), kCmdRedo))
    redo->setShortcuts(
        {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z), QKeySequence(Qt::CTRL | Qt::Key_Y)});
  // Recent Files: a submenu of File, above Exit.
  if (QAction* exit = FindAction(menuBar(), kCmdExit)) {
    if (auto* file = qobject_cast<QMenu*>(exit->parent())) {
      recentMenu_ = new QMenu("Recent &Files", file);
      file->insertMenu(exit, recentMenu_);
      file->insertSeparator(exit);
    }
  }
  recent_ = ReadRecentFiles();
  RebuildRecentMenu();
  // The classic switch as the profile keeps it (NERIX_CLASSIC=1 turns it on as well).
  if (ReadClassicEngine()) SetClassicMode(true);
  if (QAction* classic = FindAction(menuBar(), kCmdClassicEngine))
    classic->setChecked(IsClassicMode());
  // The drawing threads as the profile keeps them (NERIX_THREADS sets the automatic count).
  SetThreadsChoice(ReadThreads());
  connect(&doc_.Undo(), &QUndoStack::indexChanged, this, [this] { UpdateUndoActions(); });
  connect(&doc_.Undo(), &QUndoStack::cleanChanged, this, [this] { UpdateUndoActions(); });
  UpdateUndoActions();
  connect(&doc_, &NViewerDocument::pictureChanged, this, [this] { needsFrame_ = true; });
  connect(&doc_, &NViewerDocument::objectsChanged, this, [this] {
    if (objectPanel_) objectPanel_->ShowValues();
    if (cameraPanel_) cameraPanel_->ShowValues();
  });
  timer_.setTimerType(Qt::PreciseTimer);
  timer_.setInterval(50);
  connect(&timer_, &QTimer::timeout, this, [this] { TimerTick(); });
  connect(&doc_, &NViewerDocument::worldReplaced, this, [this] { WorldReplaced(); });
  connect(&doc_, &NViewerDocument::treeChanged, this, [this] { TreeChanged(); });
  connect(&doc_, &NViewerDocument::selectionChanged, this, [this] {
    if (objectPanel_) objectPanel_->Refresh();
    if (cameraPanel_) cameraPanel_->Refresh();
  });
  connect(&doc_, &NViewerDocument::titleChanged, this, [this] { UpdateTitle(); });
  ApplyMainPlacement();
}

NViewerWindow::~NViewerWindow() { Shutdown(); }

NPlacement NViewerWindow::CurrentPlacement() const {
  const QRect g = geometry();
  return NPlacement{g.x(), g.y(), g.x() + g.width(), g.y() + g.height()};
}

void NViewerWindow::ApplyMainPlacement() {
  const NPlacement& p = placements_[kMainWindow];
  setGeometry(p.left, p.top, p.Width(), p.Height());
  // Lay the window out now, so the client size is known before the window is shown.
  if (layout()) layout()->activate();
  if (edge_->layout()) edge_->layout()->activate();
}

bool NViewerWindow::Start() {
  placements_[kMainWindow] = CurrentPlacement();
  clientRect = NPlacement{0, 0, view_->width(), view_->height()};
  const int depth = platform::DisplayBitsPerPixel();
  if (!doc_.StartEngine() || (depth != 15 && depth != 16)) {
    ShowError(dialogs_, this, kInitFailed);
    doc_.Shutdown();
    return false;
  }
  frame_ = new NFrame(view_);
  if (!frame_->Create(std::max(1, clientRect.Width()), std::max(1, clientRect.Height()), depth)) {
    ShowError(dialogs_, this, kInitFailed);
    Shutdown();
    return false;
  }
  doc_.CreateWorld();
  UpdateTitle();
  timer_.start();
  return true;
}

void NViewerWindow::Shutdown() {
  timer_.stop();
  if (!doc_.Engine()) return;
  placements_[kMainWindow] = CurrentPlacement();
  // The panels and the tree record their placements as they close.
  if (objectPanel_) objectPanel_->close();
  if (cameraPanel_) cameraPanel_->close();
  if (objectList_) objectList_->close();
  doc_.Shutdown();  // waits for the frame being drawn
  framePending_ = false;
  delete frame_;
  frame_ = nullptr;
}

void NViewerWindow::closeEvent(QCloseEvent* event) {
  if (!MaybeSave()) {
    event->ignore();
    return;
  }
  Shutdown();
  event->accept();
}

void NViewerWindow::Tick() {
  // A frame of the render thread not shown yet is drawn over at once: only this one shows.
  doc_.AwaitFrame();
  framePending_ = false;
  if (!doc_.world || !frame_) return;
  // A hidden window is told of its size only when shown: follow the client area here too.
  if (view_->width() != clientRect.Width() || view_->height() != clientRect.Height())
    ViewResized(view_->width(), view_->height());
  doc_.System().SetFrame(frame_, frame_);
  doc_.System().RenderFrame();
  needsFrame_ = false;
  PresentFrame();
}

void NViewerWindow::FinishFrame() {
  doc_.AwaitFrame();
  if (framePending_) PresentFrame();
}

void NViewerWindow::FrameDone(int serial) {
  // A Tick, a resize or an export may have shown it already, and a later frame may be under
  // way (the notice of a frame shown early arrives late): only the notice of the frame that
  // is pending shows it. The wait is at most the moment the render thread needs to hand the
  // frame over.
  if (framePending_ && serial == frameSerial_) FinishFrame();
}

void NViewerWindow::PresentFrame() {
  framePending_ = false;
  if (!frame_) return;
  frame_->Present(view_, 0, 0);
  ++framesDrawn_;
}

void NViewerWindow::ViewResized(int width, int height) {
  // The frame being drawn is shown before the frame changes size under it.
  FinishFrame();
  clientRect = NPlacement{0, 0, width, height};
  if (frame_ && width > 0 && height > 0) frame_->Resize(width, height);
  needsFrame_ = true;
}

void NViewerWindow::UpdateTitle() {
  // The file shown: an imported world names its 3DS file.
  if (!doc_.importedFrom.empty()) {
    const QString file = QFileInfo(QString::fromStdString(doc_.importedFrom)).fileName();
    setWindowTitle(QString(kTitle) + " - " + file + " (imported)");
    return;
  }
  const QString file = QFileInfo(QString::fromStdString(doc_.worldFileName)).fileName();
  setWindowTitle(QString(kTitle) + " - " + file);
}

void NViewerWindow::WorldReplaced() {
  if (frame_ && doc_.world) frame_->SetColours(&doc_.world->palette, 0, 256);
  // A world replaced as a whole may reuse the old objects' addresses: refresh regardless. A
  // world given back by undo is shown as recorded, not rounded to the panels' texts.
  for (NControlPanel* panel : {objectPanel_, cameraPanel_}) {
    if (!panel) continue;
    if (doc_.Restoring())
      panel->ShowValues();
    else
      panel->Refresh();
  }
}

void NViewerWindow::TreeChanged() {
  if (objectList_) objectList_->Rebuild();
  // A panel whose object was replaced shows the new one; others keep their texts (a refresh
  // stores the shown two-decimal values back into the object).
  if (doc_.Restoring()) return;  // WorldReplaced shows the recorded values
  if (objectPanel_ && objectPanel_->Shown() != doc_.controlledObject) objectPanel_->Refresh();
  if (cameraPanel_ && cameraPanel_->Shown() != doc_.currentCamera) cameraPanel_->Refresh();
}

void NViewerWindow::Command(int id) {
  if (!doc_.world) return;
  // Commands that only show something answer at once; the others wait for the frame being
  // drawn, since they change or read the world, the engine or the frame.
  if (id != kCmdAbout && id != kCmdBuildInfo && id != kCmdFrameInfo && id != kCmdKeysAndMouse &&
      id != kCmdObjectInfo && id != kCmdExit)
    doc_.AwaitFrame();
  switch (id) {
    case kCmdNew:
      NewWorldCommand();
      break;
    case kCmdOpen:
      OpenCommand();
      break;
    case kCmdSave:
      SaveCommand();
      break;
    case kCmdSaveAs:
      SaveAsCommand();
      break;
    case kCmdImport: {
      if (!MaybeSave()) break;
      std::string name;
      if (OpenFileDialog(dialogs_, this, "Import File", ThreeDsFilters(), name))
        ImportCommand(name);
      break;
    }
    case kCmdExit:
      close();
      break;
    case kCmdUndo:
      if (dragButton_ == Qt::NoButton && !doc_.Editing()) doc_.Undo().undo();
      break;
    case kCmdRedo:
      if (dragButton_ == Qt::NoButton && !doc_.Editing()) doc_.Undo().redo();
      break;
    case kCmdExportPicture:
      ExportPictureCommand();
      break;
    case kCmdScreenshot:
      ScreenshotCommand();
      break;
    case kCmdFrameWorld:
      FrameCommand(false);
      break;
    case kCmdFrameSelection:
      FrameCommand(true);
      break;
    case kCmdClassicEngine:
      ClassicCommand();
      break;
    case kCmdKeysAndMouse:
      KeysAndMouseCommand();
      break;
    case kCmdThreadsAutomatic:
    case kCmdThreads1:
    case kCmdThreads2:
    case kCmdThreads4:
    case kCmdThreads8:
      SetThreadsChoice(ThreadsOfCommand(id));
      WriteThreads(ThreadsOfCommand(id));
      break;
    case kCmdNewLight:
      NewObjectCommand(false);
      break;
    case kCmdNewCamera:
      NewObjectCommand(true);
      break;
    case kCmdDelete:
      DeleteCommand();
      break;
    case kCmdAttributes:
      ShowProperties();
      break;
    case kCmdObjectImport:
      ObjectImportCommand();
      break;
    case kCmdObjectInfo:
      ObjectInfoCommand();
      break;
    case kCmdPaletteLoad:
      PaletteLoadCommand();
      break;
    case kCmdPaletteSave:
      PaletteSaveCommand();
      break;
    case kCmdUpdateTables:
      // The engine builds its tables from its own copy of the palette, taken when the world
      // was attached; hand it the world's palette as it is now, so a loaded one shows.
      Engine()->SetPalette(doc_.world->palette);
      doc_.System().UpdateTables();
      doc_.PictureChanged();
      break;
    case kCmdCameraPanel:
      ShowPanel(true);
      break;
    case kCmdObjectPanel:
      ShowPanel(false);
      break;
    case kCmdObjectTree:
      ShowObjectList();
      break;
    case kCmdSaveOptions:
      SaveOptionsCommand();
      break;
    case kCmdLoadOptions:
      LoadOptionsCommand();
      break;
    case kCmdFrameInfo:
      FrameInfoCommand();
      break;
    case kCmdAbout:
      AboutCommand(false);
      break;
    case kCmdBuildInfo:
      AboutCommand(true);
      break;
    default:
      break;  // 211, 401, 702, 801 and unknown ids: no behaviour
  }
}

void NViewerWindow::SaveOptionsCommand() {
  // What the user sees now is what is saved: the windows that are open give their current
  // rectangles, closed ones the rectangles they had when they closed.
  placements_[kMainWindow] = CurrentPlacement();
  if (objectList_) placements_[kObjectListWindow] = objectList_->CurrentPlacement();
  if (objectPanel_) placements_[kObjControlWindow] = objectPanel_->CurrentPlacement();
  if (cameraPanel_) placements_[kCamControlWindow] = cameraPanel_->CurrentPlacement();
  WritePlacements(placements_);
}

void NViewerWindow::LoadOptionsCommand() {
  ReadPlacements(placements_);
  ApplyMainPlacement();
  ViewResized(view_->width(), view_->height());
}

void NViewerWindow::FrameInfoCommand() {
  char text[256];
  std::snprintf(text, sizeof text, "Frame Size\t:%dx%d\nFrame Depth\t:%d\n",
                frame_ ? frame_->width : 0, frame_ ? frame_->height : 0,
                frame_ ? frame_->depth : 0);
  Information("Frame Info", text);
}

void NViewerWindow::AboutCommand(bool buildInfo) {
  if (!buildInfo) {
    Information("About ROVizi",
                "Nerix Vector Engine / Pro   1.0\nWIN32 Version \n\n"
                "A viewer and editor for 3D worlds, drawn by its own 15/16-bit raster engine.\n");
    return;
  }
  Information("About ROVizi",
              "Nerix Vector Engine/Pro  1.0\n\nBuild Info:\n"
              " - PLATFORM: Windows\n"
              " - NVE/pro Version\n"
              " - Floating Point mathematics is in use\n"
              " - Culling after vertex-transformation\n"
              " - Using a sorting list for painters algorithm\n"
              " - Spherical chrome mapping via acos/asin enabled\n"
              " - Bounding boxes for trivial object rejecting enabled\n"
              " - Trivial rejecting for polygons enabled\n"
              " - Preorder will be used for traversing the object tree\n"
              " - 8 Bit Raster Code enabled\n"
              " - 15/16 Bit Raster Code enabled\n"
              " - Debugger enabled");
}

void NViewerWindow::Information(const std::string& title, const std::string& text) {
  dialogs_.MessageBox(this, text, title, NMessageIcon::Information, NMessageButtons::Ok);
}

void NViewerWindow::ShowPanel(bool camera) {
  NControlPanel*& panel = camera ? cameraPanel_ : objectPanel_;
  if (panel) {
    panel->raise();
    panel->activateWindow();
    panel->setFocus();
    return;
  }
  panel = new NControlPanel(this, &doc_, camera ? NControlPanel::kCamera : NControlPanel::kObject);
  connect(panel, &NControlPanel::closed, this, &NViewerWindow::PanelClosed);
  const NPlacement& p = placements_[camera ? kCamControlWindow : kObjControlWindow];
  panel->move(p.left, p.top);
  panel->show();
  panel->Refresh();
}

void NViewerWindow::ShowObjectList() {
  if (objectList_) {
    objectList_->raise();
    objectList_->activateWindow();
    objectList_->setFocus();
    return;
  }
  objectList_ = new NObjectListWindow(this, &doc_);
  connect(objectList_, &NObjectListWindow::closed, this, &NViewerWindow::ObjectListClosed);
  const NPlacement& p = placements_[kObjectListWindow];
  objectList_->setGeometry(p.left, p.top, p.Width(), p.Height());
  objectList_->Rebuild();
  objectList_->show();
}

void NViewerWindow::PanelClosed(NControlPanel* panel, const NPlacement& placement) {
  if (panel == objectPanel_) {
    placements_[kObjControlWindow] = placement;
    objectPanel_ = nullptr;
  } else if (panel == cameraPanel_) {
    placements_[kCamControlWindow] = placement;
    cameraPanel_ = nullptr;
  }
}

void NViewerWindow::ObjectListClosed(const NPlacement& placement) {
  placements_[kObjectListWindow] = placement;
  objectList_ = nullptr;
}

void NViewerWindow::ShowProperties() {
  if (!doc_.currentObject || !doc_.world->Contains(doc_.currentObject)) return;
  NPropertySheet sheet(this, &doc_, doc_.currentObject);
  sheet.exec();
}
