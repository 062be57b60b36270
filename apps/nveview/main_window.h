// NViewerWindow: the viewer's main window "Nerix Vector Engine". It shows the document's world
// (viewer_document.h) as the engine renders it into the window's frame, and its menu
// "NVEMENU" carries every command (Command(id)). It opens the panels, the object tree and the
// property sheet on the same document and hears of their changes through it.
//
// Lifecycle: construct at the "MainWindow" placement, then Start (display depth check, engine,
// vector system, world with its default scene, frame, timer). Start returns false after
// showing the initialisation message; the caller then ends the program. Closing the window
// (or Exit) runs Shutdown: timer off, placements recorded, panels and tree closed, document
// and frame released. Every command after Shutdown does nothing.
#pragma once

#include <QMainWindow>
#include <QTimer>

#include <string>

#include "core/knot.h"
#include "profile.h"
#include "vector/vector_system.h"
#include "viewer_dialogs.h"

#include "viewer_document.h"

class NFrame;
class QFrame;
class NFrameView;
class NRasterEngine16;
class NVectorWorld;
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
  bool Running() const { return doc_.Running(); }

  // One menu command by its id (unknown and inert ids do nothing).
  void Command(int id);
  // One render tick: SetFrame, RenderFrame, present the frame into the client area.
  void Tick();

  // The command line's file: a world file is opened, a 3DS file imported, as by the File
  // menu but without a dialog.
  void OpenFromCommandLine(const std::string& path);

  NViewerDocument& Doc() { return doc_; }
  NViewerDialogs& Dialogs() { return dialogs_; }
  NFrame* Frame() const { return frame_; }
  NFrameView* View() const { return view_; }
  NVectorSystem& System() { return doc_.System(); }
  NRasterEngine16* Engine() const { return doc_.Engine(); }
  NObjectListWindow* ObjectList() const { return objectList_; }
  NControlPanel* ObjectPanel() const { return objectPanel_; }
  NControlPanel* CameraPanel() const { return cameraPanel_; }
  NPlacement* Placements() { return placements_; }
  // The main window's rectangle now, as a placement.
  NPlacement CurrentPlacement() const;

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
  void WorldReplaced();
  void TreeChanged();
  void PanelClosed(NControlPanel* panel, const NPlacement& placement);
  void ObjectListClosed(const NPlacement& placement);

  NViewerDialogs& dialogs_;
  NViewerDocument doc_;
  NPlacement placements_[kPlacementCount];
  QFrame* edge_ = nullptr;
  NFrameView* view_ = nullptr;
  NFrame* frame_ = nullptr;
  QTimer timer_;
  NObjectListWindow* objectList_ = nullptr;
  NControlPanel* objectPanel_ = nullptr;
  NControlPanel* cameraPanel_ = nullptr;
  bool inCommand_ = false;
};
