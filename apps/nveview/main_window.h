// NViewerWindow: the viewer's main window "Nerix Vector Engine" and the application state the
// panels, the object tree and the property sheet share. The window owns the world, the frame,
// the raster engine and the vector system; its client area shows the frame, re-rendered every
// 50 ms; its menu "NVEMENU" carries every command (Command(id)).
//
// Lifecycle: construct at the "MainWindow" placement, then Start (display depth check, engine,
// vector system, world with its default scene, frame, BindWorld, timer). Start returns false
// after showing the initialisation message; the caller then ends the program. Closing the
// window (or Exit) runs Shutdown: timer off, placements recorded, panels and tree closed,
// world, frame, vector system and engine released. Every command after Shutdown does nothing.
//
// Selections: currentObject (the Object menu's target), controlledObject (object control
// panel), currentCamera (camera control panel, the world's active camera) and currentLight.
// After every change of the object tree ValidateSelections repairs the ones that left the
// tree; Delete never leaves the world or the engine holding a destroyed camera or light.
#pragma once

#include <QMainWindow>
#include <QTimer>

#include <string>

#include "core/knot.h"
#include "profile.h"
#include "vector/vector_system.h"
#include "viewer_dialogs.h"

class NFrame;
class QFrame;
class NFrameView;
class NRasterEngine16;
class NVectorWorld;
class NCameraObject;
class NLightObject;
class NVectorObject;
class NControlPanel;
class NObjectListWindow;

class NViewerWindow : public QMainWindow {
  Q_OBJECT
 public:
  using Knot = NKnot<NObject>;

  NViewerWindow(NViewerDialogs& dialogs, const NPlacement placements[kPlacementCount]);
  ~NViewerWindow() override;

  bool Start();
  void Shutdown();
  bool Running() const { return world != nullptr; }

  // One menu command by its id (unknown and inert ids do nothing).
  void Command(int id);
  // One render tick: SetFrame, RenderFrame, present the frame into the client area.
  void Tick();

  // The command line's file: a world file is opened, a 3DS file imported, as by the File
  // menu but without a dialog.
  void OpenFromCommandLine(const std::string& path);

  void BindWorld();
  void ValidateSelections();
  // The object tree reported a new selection.
  void SelectObject(Knot* object);

  // Windows of the Show menu tell the application when they close, with their placement.
  void PanelClosed(NControlPanel* panel, const NPlacement& placement);
  void ObjectListClosed(const NPlacement& placement);

  NViewerDialogs& Dialogs() { return dialogs_; }
  NFrameView* View() const { return view_; }
  NRasterEngine16* Engine() const { return engine_; }
  NObjectListWindow* ObjectList() const { return objectList_; }
  NControlPanel* ObjectPanel() const { return objectPanel_; }
  NControlPanel* CameraPanel() const { return cameraPanel_; }
  NPlacement* Placements() { return placements_; }
  // The main window's rectangle now, as a placement.
  NPlacement CurrentPlacement() const;

  NVectorWorld* world = nullptr;
  NFrame* frame = nullptr;
  std::string worldFileName = "noname.nve";
  Knot* currentObject = nullptr;
  Knot* controlledObject = nullptr;
  NCameraObject* currentCamera = nullptr;
  NLightObject* currentLight = nullptr;
  NPlacement clientRect;

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  void NewWorldCommand();
  void OpenCommand();
  void Open(const std::string& path);
  void SaveCommand();
  void SaveAsCommand();
  void ImportCommand(const std::string& path);
  void NewObjectCommand(bool camera);
  void DeleteCommand();
  void ObjectImportCommand();
  void ObjectInfoCommand();
  void PaletteLoadCommand();
  void PaletteSaveCommand();
  void SaveOptionsCommand();
  void LoadOptionsCommand();
  void FrameInfoCommand();
  void AboutCommand(bool buildInfo);
  void ShowPanel(bool camera);
  void ShowObjectList();
  void ShowProperties();
  void Information(const std::string& title, const std::string& text);
  void UpdateTitle();
  void ApplyMainPlacement();
  void ViewResized(int width, int height);
  void RefreshPanelsFor(Knot* oldControlled, NCameraObject* oldCamera);

  NViewerDialogs& dialogs_;
  NPlacement placements_[kPlacementCount];
  QFrame* edge_ = nullptr;
  NFrameView* view_ = nullptr;
  NRasterEngine16* engine_ = nullptr;
  NVectorSystem system_;
  bool systemReady_ = false;
  QTimer timer_;
  NObjectListWindow* objectList_ = nullptr;
  NControlPanel* objectPanel_ = nullptr;
  NControlPanel* cameraPanel_ = nullptr;
  bool inCommand_ = false;
};
