#include "main_window.h"

#include <QCloseEvent>
#include <QFileInfo>
#include <QFrame>
#include <QLayout>
#include <QMenuBar>
#include <QVBoxLayout>

#include <cstdio>
#include <typeinfo>

#include "control_panel.h"
#include "frame_view.h"
#include "imaging/frame.h"
#include "import3ds/import3ds.h"
#include "import3ds/import_world.h"
#include "menu.h"
#include "object_kind.h"
#include "object_list.h"
#include "platform/display_depth.h"
#include "property_sheet.h"
#include "raster/raster_engine16.h"
#include "vector/mesh_object.h"
#include "vector/vector_world.h"

using namespace viewer;

namespace {
constexpr const char* kTitle = "Nerix Vector Engine";
constexpr const char* kInitFailed =
    "Could not initialize Nerix Vector Engine!\nPerhaps you are running the system in an\n"
    "unsupported colour resolution.\n\n   Click to exit the program.";
constexpr const char* kNoName = "noname.nve";

// True when object lies in the subtree that starts at top (top included).
bool InSubtree(const NKnot<NObject>* object, const NKnot<NObject>* top) {
  for (; object; object = object->parent)
    if (object == top) return true;
  return false;
}
}  // namespace

NViewerWindow::NViewerWindow(NViewerDialogs& dialogs, const NPlacement placements[kPlacementCount])
    : dialogs_(dialogs) {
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
  timer_.setTimerType(Qt::PreciseTimer);
  timer_.setInterval(50);
  connect(&timer_, &QTimer::timeout, this, [this] { Tick(); });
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
  engine_ = new NRasterEngine16;
  systemReady_ = system_.Init(engine_) == 1;
  if (!systemReady_ || (depth != 15 && depth != 16)) {
    ShowError(dialogs_, this, kInitFailed);
    return false;
  }
  world = new NVectorWorld(nullptr, NVectorWorld::kTagWorld);
  world->NewWorld();
  frame = new NFrame(view_);
  if (!frame->Create(std::max(1, clientRect.Width()), std::max(1, clientRect.Height()), depth)) {
    ShowError(dialogs_, this, kInitFailed);
    Shutdown();
    return false;
  }
  frame->SetColours(&world->palette, 0, 256);
  BindWorld();
  UpdateTitle();
  timer_.start();
  return true;
}

void NViewerWindow::Shutdown() {
  timer_.stop();
  if (!engine_) return;
  placements_[kMainWindow] = CurrentPlacement();
  // The panels and the tree record their placements as they close.
  if (objectPanel_) objectPanel_->close();
  if (cameraPanel_) cameraPanel_->close();
  if (objectList_) objectList_->close();
  currentObject = controlledObject = nullptr;
  currentCamera = nullptr;
  currentLight = nullptr;
  delete world;
  world = nullptr;
  delete frame;
  frame = nullptr;
  if (systemReady_) system_.Shutdown();
  systemReady_ = false;
  delete engine_;
  engine_ = nullptr;
}

void NViewerWindow::closeEvent(QCloseEvent* event) {
  Shutdown();
  event->accept();
}

void NViewerWindow::Tick() {
  if (!world || !frame) return;
  // A hidden window is told of its size only when shown: follow the client area here too.
  if (view_->width() != clientRect.Width() || view_->height() != clientRect.Height())
    ViewResized(view_->width(), view_->height());
  system_.SetFrame(frame, frame);
  system_.RenderFrame();
  frame->Present(view_, 0, 0);
}

void NViewerWindow::ViewResized(int width, int height) {
  clientRect = NPlacement{0, 0, width, height};
  if (frame && width > 0 && height > 0) frame->Resize(width, height);
}

void NViewerWindow::UpdateTitle() {
  const QString file = QFileInfo(QString::fromStdString(worldFileName)).fileName();
  setWindowTitle(QString(kTitle) + " - " + file);
}

void NViewerWindow::BindWorld() {
  if (!world) return;
  currentObject = controlledObject = world->Root();
  currentLight = world->Light();
  currentCamera = world->Camera();
  if (frame) frame->SetColours(&world->palette, 0, 256);
  system_.AttachWorld(world);
  ValidateSelections();
  // A world replaced as a whole may reuse the old objects' addresses: refresh regardless.
  RefreshPanelsFor(nullptr, nullptr);
}

void NViewerWindow::ValidateSelections() {
  if (!world) return;
  Knot* oldControlled = controlledObject;
  NCameraObject* oldCamera = currentCamera;
  auto contained = [this](Knot* k) { return k && world->Contains(k); };
  if (!contained(currentObject)) currentObject = world->Root();
  if (!contained(controlledObject)) controlledObject = world->Root();
  if (!contained(currentCamera)) currentCamera = world->Camera();
  if (!contained(currentLight)) currentLight = world->Light();
  world->SelectCamera(currentCamera);
  world->SelectLight(currentLight);
  world->UpdateAll(true);
  if (objectList_) objectList_->Rebuild();
  RefreshPanelsFor(oldControlled, oldCamera);
}

void NViewerWindow::RefreshPanelsFor(Knot* oldControlled, NCameraObject* oldCamera) {
  // A panel whose object was replaced shows the new one; others keep their texts (a refresh
  // stores the shown two-decimal values back into the object).
  if (objectPanel_ && (oldControlled != controlledObject || !oldControlled)) objectPanel_->Refresh();
  if (cameraPanel_ && (oldCamera != currentCamera || !oldCamera)) cameraPanel_->Refresh();
}

void NViewerWindow::SelectObject(Knot* object) {
  if (!world || !object || !world->Contains(object)) return;
  currentObject = object;
  if (IsExactly<NCameraObject>(object)) {
    currentCamera = static_cast<NCameraObject*>(object);
    world->SelectCamera(object);
  } else if (IsExactly<NLightObject>(object)) {
    currentLight = static_cast<NLightObject*>(object);
    world->SelectLight(object);
  } else {
    controlledObject = object;
  }
  if (objectPanel_) objectPanel_->Refresh();
  if (cameraPanel_) cameraPanel_->Refresh();
}

void NViewerWindow::Command(int id) {
  if (!world) return;
  switch (id) {
    case kCmdNew: NewWorldCommand(); break;
    case kCmdOpen: OpenCommand(); break;
    case kCmdSave: SaveCommand(); break;
    case kCmdSaveAs: SaveAsCommand(); break;
    case kCmdImport: {
      std::string name;
      if (OpenFileDialog(dialogs_, this, "Import File", ThreeDsFilters(), name)) ImportCommand(name);
      break;
    }
    case kCmdExit: close(); break;
    case kCmdNewLight: NewObjectCommand(false); break;
    case kCmdNewCamera: NewObjectCommand(true); break;
    case kCmdDelete: DeleteCommand(); break;
    case kCmdAttributes: ShowProperties(); break;
    case kCmdObjectImport: ObjectImportCommand(); break;
    case kCmdObjectInfo: ObjectInfoCommand(); break;
    case kCmdPaletteLoad: PaletteLoadCommand(); break;
    case kCmdPaletteSave: PaletteSaveCommand(); break;
    case kCmdUpdateTables:
      // The engine builds its tables from its own copy of the palette, taken when the world
      // was attached; hand it the world's palette as it is now, so a loaded one shows.
      engine_->SetPalette(world->palette);
      system_.UpdateTables();
      break;
    case kCmdCameraPanel: ShowPanel(true); break;
    case kCmdObjectPanel: ShowPanel(false); break;
    case kCmdObjectTree: ShowObjectList(); break;
    case kCmdSaveOptions: SaveOptionsCommand(); break;
    case kCmdLoadOptions: LoadOptionsCommand(); break;
    case kCmdFrameInfo: FrameInfoCommand(); break;
    case kCmdAbout: AboutCommand(false); break;
    case kCmdBuildInfo: AboutCommand(true); break;
    default: break;  // 211, 401, 702, 801 and unknown ids: no behaviour
  }
}

void NViewerWindow::NewWorldCommand() {
  const NMessageAnswer answer =
      dialogs_.MessageBox(this, "\nAre you sure you want to discard the current world ?\n", "New World",
                          NMessageIcon::Question, NMessageButtons::OkCancelDefaultCancel);
  if (answer == NMessageAnswer::Cancel || !world) return;
  world->Clear();
  world->NewWorld();
  // The new world belongs to no file yet: Save must not overwrite the file of the old one.
  worldFileName = kNoName;
  BindWorld();
  UpdateTitle();
}

void NViewerWindow::OpenCommand() {
  std::string name = worldFileName;
  if (!OpenFileDialog(dialogs_, this, "Load Vector File", WorldFilters(), name)) return;
  Open(name);
}

void NViewerWindow::Open(const std::string& path) {
  if (world->Load(path.c_str())) {
    // A file that names no camera or light still shows something.
    world->ChooseMissingSelections();
    worldFileName = path;
    BindWorld();
    UpdateTitle();
    return;
  }
  // Rebuild before the message: the render tick keeps running while the box is open, and
  // the engine must not draw with the partly read world's lights.
  world->Clear();
  world->NewWorld();
  // The unreadable file stays as it is: Save on the empty world must not overwrite it.
  worldFileName = kNoName;
  BindWorld();
  UpdateTitle();
  ShowError(dialogs_, this, "Error while reading NVE file");
}

void NViewerWindow::SaveCommand() {
  if (!world->Save(worldFileName.c_str())) ShowError(dialogs_, this, "Error while writing NVE file");
  UpdateTitle();
}

void NViewerWindow::SaveAsCommand() {
  std::string name = worldFileName;
  if (!SaveFileDialog(dialogs_, this, "Save Vector File", WorldFilters(), name)) return;
  worldFileName = name;
  SaveCommand();
}

void NViewerWindow::ImportCommand(const std::string& path) {
  NImport3DSState state;
  if (!Import3DSWorld(*world, path.c_str(), state, 0)) {
    ShowError(dialogs_, this, "3DS-Import failed.");
    return;
  }
  worldFileName = kNoName;
  BindWorld();
  UpdateTitle();
}

void NViewerWindow::OpenFromCommandLine(const std::string& path) {
  if (!world) return;
  const bool world3ds = Is3DSFile(path.c_str());
  FILE* f = std::fopen(path.c_str(), "rb");
  char signature[8] = {};
  const bool nve = f && std::fread(signature, 1, 8, f) == 8 && std::string(signature, 8) == "VECTFILE";
  if (f) std::fclose(f);
  if (world3ds && !nve)
    ImportCommand(path);
  else
    Open(path);
}

void NViewerWindow::NewObjectCommand(bool camera) {
  if (!currentObject) return;
  Knot* object = camera ? static_cast<Knot*>(new NCameraObject(currentObject, NVectorObject::kTagCamera))
                        : static_cast<Knot*>(new NLightObject(currentObject, NVectorObject::kTagLight));
  currentObject->AddChild(object);
  ValidateSelections();
}

void NViewerWindow::DeleteCommand() {
  Knot* victim = currentObject;
  if (!victim || victim == world->Root() || !world->Contains(victim)) return;
  // The world's camera, light and ambient light must survive the deletion: move each one
  // that is inside the subtree to the first fitting object outside it, or refuse.
  auto firstOutside = [&](bool (*fits)(Knot*)) -> Knot* {
    for (Knot* k = world->tree.first; k; k = world->tree.Next(k))
      if (!InSubtree(k, victim) && fits(k)) return k;
    return nullptr;
  };
  Knot* camera = world->Camera() && InSubtree(world->Camera(), victim) ? firstOutside(FitsCamera) : nullptr;
  Knot* light = world->Light() && InSubtree(world->Light(), victim) ? firstOutside(FitsLight) : nullptr;
  Knot* ambient = world->Ambient() && InSubtree(world->Ambient(), victim) ? firstOutside(FitsAmbient) : nullptr;
  if ((world->Camera() && InSubtree(world->Camera(), victim) && !camera) ||
      (world->Light() && InSubtree(world->Light(), victim) && !light) ||
      (world->Ambient() && InSubtree(world->Ambient(), victim) && !ambient)) {
    ShowError(dialogs_, this,
              "The object cannot be deleted: it holds the world's only camera, light source or ambient light.");
    return;
  }
  if (camera) world->SelectCamera(camera);
  if (light) world->SelectLight(light);
  if (ambient) world->SelectAmbient(ambient);
  const bool engineLight = engine_->lights[0] && InSubtree(engine_->lights[0], victim);
  const bool engineAmbient =
      engine_->lights[NRasterEngine::kAmbientSlot] && InSubtree(engine_->lights[NRasterEngine::kAmbientSlot], victim);
  world->tree.Delete(victim);
  // The engine keeps the lights it was given; give it the world's where its own are gone.
  if (engineLight) engine_->SetLight(world->Light(), 0);
  if (engineAmbient) engine_->SetAmbient(world->Ambient());
  ValidateSelections();
}

void NViewerWindow::ObjectImportCommand() {
  std::string name;
  if (!OpenFileDialog(dialogs_, this, "Import Objects", ThreeDsFilters(), name)) return;
  NImport3DSState state;
  NVectorObject* sub = Import3DS(state, name.c_str(), 0);
  if (!sub) {
    ShowError(dialogs_, this, "3DS-Import failed.");
    return;
  }
  if (!currentObject || !world->Contains(currentObject)) currentObject = world->Root();
  currentObject->AddChild(sub);
  ValidateSelections();
}

void NViewerWindow::ObjectInfoCommand() {
  Knot* object = currentObject;
  if (!object) return;
  char className[NObject::kClassNameSize] = {};
  char options[NObject::kOptionStringSize] = {};
  object->ClassName(className);
  object->OptionString(options);
  NVectorObject* vector = AsVectorObject(object);
  const int objects = vector ? vector->CountObjects(true) : 1;
  char text[1024];
  std::snprintf(text, sizeof text,
                "Object Name\t:%s\nObject Class\t:%s\nObject Type\t:%s\nObject Flags\t:%s\n\nNumber of "
                "Faces\t:%d\nNumber of Vertices\t:%d\n\nNumber of Objects\t:%d\nNumber of Faces\t:%d\nNumber "
                "of Vertices\t:%d\n",
                object->name, className, className, options, static_cast<int>(NMeshObject::FaceCount(object, false)),
                static_cast<int>(NMeshObject::VertexCount(object, false)), objects,
                static_cast<int>(NMeshObject::FaceCount(object, true)),
                static_cast<int>(NMeshObject::VertexCount(object, true)));
  Information("Object Info", text);
}

void NViewerWindow::PaletteLoadCommand() {
  std::string name;
  if (!OpenFileDialog(dialogs_, this, "Import Palette", PaletteFilters(), name)) return;
  // Read into a copy: a file that fails half way must not leave the world's palette mixed.
  NPalette loaded;
  loaded.Assign(world->palette);
  if (!loaded.LoadPal(name.c_str())) {
    ShowError(dialogs_, this, "Error while reading PAL file");
    return;
  }
  for (int i = 0; i < NPalette::kEntries; ++i) world->palette.SetColour(i, loaded.GetColour(i));
  // The engine's colour tables keep the old palette until Update Tables.
  if (frame) frame->SetColours(&world->palette, 0, 256);
}

void NViewerWindow::PaletteSaveCommand() {
  std::string name;
  if (!SaveFileDialog(dialogs_, this, "Export Palette", PaletteFilters(), name)) return;
  if (!world->palette.SavePal(name.c_str())) ShowError(dialogs_, this, "Error while writing PAL file");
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
  std::snprintf(text, sizeof text, "Frame Size\t:%dx%d\nFrame Depth\t:%d\n", frame ? frame->width : 0,
                frame ? frame->height : 0, frame ? frame->depth : 0);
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
  panel = new NControlPanel(this, camera ? NControlPanel::kCamera : NControlPanel::kObject);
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
  objectList_ = new NObjectListWindow(this);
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
  if (!currentObject || !world->Contains(currentObject)) return;
  NPropertySheet sheet(this, currentObject);
  sheet.exec();
}
