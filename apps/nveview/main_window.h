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
#include <QPoint>
#include <QStringList>
#include <QTimer>

#include <string>

#include "core/knot.h"
#include "import3ds/import_finish.h"
#include "profile.h"
#include "scene/vector3.h"
#include "vector/vector_system.h"
#include "viewer_dialogs.h"

#include "viewer_document.h"

class NFrame;
class QFrame;
class QMenu;
class QMouseEvent;
class QWheelEvent;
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
  // One frame drawn here and now: SetFrame, RenderFrame, present the frame into the client
  // area (after the frame in progress, if any, is done; it is drawn over, not shown).
  void Tick();
  // The timer's tick: a frame only when something that changes the picture happened since the
  // last one, or the world's effects change it on every frame. Idle costs nothing. The frame
  // is drawn on the render thread and shown when it is done; a tick that finds the frame
  // before still being drawn is skipped, never queued.
  void TimerTick();
  // Waits for the frame being drawn on the render thread and shows it at once.
  void FinishFrame();
  bool FrameInProgress() const { return doc_.FrameInProgress(); }
  // Frames shown so far.
  int FramesDrawn() const { return framesDrawn_; }
  // Ticks skipped because the frame before was still being drawn.
  int TicksSkipped() const { return ticksSkipped_; }
  bool NeedsFrame() const { return needsFrame_; }

  // Opens a world file or imports a 3DS file, by its content (a dropped file, a recent file).
  void OpenByContent(const std::string& path);
  // The Recent Files list, newest first.
  const QStringList& RecentFiles() const { return recent_; }
  // Renders the world at width x height and writes a PNG file; false when it cannot.
  bool ExportPicture(const std::string& path, int width, int height);
  // Where the view turns, pans and dollies about.
  NVector3 ViewCentre() const { return centre_; }

  // The command line's file: a world file is opened, a 3DS file imported, as by the File
  // menu but without a dialog.
  void OpenFromCommandLine(const std::string& path);

  NViewerDocument& Doc() { return doc_; }
  NViewerDialogs& Dialogs() { return dialogs_; }
  NFrame* Frame() const { return frame_; }
  NFrameView* View() const { return view_; }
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
  void showEvent(QShowEvent* event) override;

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
  // The full import's settings for this window: Qt's picture formats, the frame's size.
  N3DSImportOptions ImportOptions() const;
  // The import's messages go to the log and to the document's notes (Object Info).
  void NoteImport(const std::string& path, const std::vector<std::string>& messages);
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
  // The render thread's frame `serial` is done: show it unless it has been shown already.
  void FrameDone(int serial);
  // Presents the frame's pixels into the client area as one more frame shown.
  void PresentFrame();
  void WorldReplaced();
  // Asks before unsaved changes are lost: true when the caller may go on.
  bool MaybeSave();
  bool Animates() const;
  void UpdateUndoActions();
  void AddRecent(const std::string& path);
  void RebuildRecentMenu();
  void OpenRecent(const QString& path);
  void FrameCommand(bool selection);
  void ResetCentre();
  void ExportPictureCommand();
  void ScreenshotCommand();
  void ClassicCommand();
  // Applies a thread count (0: automatic) and checks its Options > Threads item alone.
  void SetThreadsChoice(int threads);
  void KeysAndMouseCommand();
  void MousePress(QMouseEvent* event);
  void MouseMove(QMouseEvent* event);
  void MouseRelease(QMouseEvent* event);
  void Wheel(QWheelEvent* event);
  void Dropped(const QStringList& files);
  void CameraMoved();
  // The window's reason line for a file: "\n\nNAME: REASON".
  static std::string Reason(const std::string& path, const std::string& reason);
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
  bool needsFrame_ = true;
  int framesDrawn_ = 0;
  int ticksSkipped_ = 0;
  // A frame was started on the render thread and is not shown yet.
  bool framePending_ = false;
  int frameSerial_ = 0;  // of the last frame started on the render thread
  NVector3 centre_{0, 0, 0};
  Qt::MouseButton dragButton_ = Qt::NoButton;
  QPoint lastMouse_;
  QStringList recent_;
  QMenu* recentMenu_ = nullptr;
};
