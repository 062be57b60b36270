// NViewerDocument: the one world the viewer shows and everything that belongs to it: the world,
// the file it came from, whether it changed since it was loaded or saved, the selections the
// menus and panels act on, the engine binding (raster engine and vector system) and the undo
// stack. The main window, the panels, the object tree and the property sheet all read and edit
// the document; none of them reaches into another window. Windows hear of changes through the
// signals below.
//
// Selections: currentObject (the Object menu's target), controlledObject (object control
// panel), currentCamera (camera control panel, the world's active camera) and currentLight.
// After every change of the object tree ValidateSelections repairs the ones that left the tree.
//
// Undo: an edit is bracketed by BeginEdit / EndEdit. The document keeps the world as it was
// before and after (a world file image in memory) together with the selections, so undo and
// redo give back the world byte for byte, a deleted subtree whole, with the selections it
// held. A world is replaced as a whole only by ReplaceWorld, which keeps the old one until the
// new one is complete, so a failed Open or Import never loses what was shown.
//
// Frames are drawn on a render thread of their own (StartFrame), so a world that takes seconds
// to draw never holds up the windows. While a frame is being drawn it reads the world, the
// engine and the frame: nothing else may change them (or read what the drawing writes, such as
// transformed vertices) until it ends. Every operation of the document that touches the world
// waits for the frame in progress first (AwaitFrame); code outside the document that changes
// the world, the engine or the frame calls AwaitFrame itself before it does. No frame starts
// while the window's thread is busy, so after AwaitFrame the state stays the window's until it
// returns to its event loop.
#pragma once

#include <QObject>
#include <QUndoStack>

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/knot.h"
#include "frame_worker.h"
#include "vector/vector_system.h"
#include "viewer_dialogs.h"

class NCameraObject;
class NFrame;
class NLightObject;
class NRasterEngine16;
class NVectorWorld;

class NViewerDocument : public QObject {
  Q_OBJECT
 public:
  using Knot = NKnot<NObject>;
  static constexpr const char* kNoName = "noname.nve";

  explicit NViewerDocument(NViewerDialogs& dialogs);
  ~NViewerDocument() override;

  // Engine and vector system; false when the engine cannot start.
  bool StartEngine();
  // A world with the default scene, bound to the engine.
  void CreateWorld();
  // Releases the world, the vector system and the engine; everything after it does nothing.
  void Shutdown();
  bool Running() const { return world != nullptr; }

  NViewerDialogs& Dialogs() { return dialogs_; }
  NVectorSystem& System() { return system_; }
  NRasterEngine16* Engine() const { return engine_; }
  QUndoStack& Undo() { return undo_; }

  // The world shown. Replace it only through ReplaceWorld.
  NVectorWorld* world = nullptr;
  std::string worldFileName = kNoName;
  // The 3DS file the world was imported from ("" for a world file or a new world).
  std::string importedFrom;
  // What imports into this world could not use ("FILE: missing texture map ..."), shown by
  // Object Info; a world from another file starts without notes.
  std::vector<std::string> importNotes;
  Knot* currentObject = nullptr;
  Knot* controlledObject = nullptr;
  NCameraObject* currentCamera = nullptr;
  NLightObject* currentLight = nullptr;

  // Puts `fresh` (complete, owned from now) in place of the world, forgets the undo history
  // and marks the document unmodified; the old world is destroyed after the engine has let it
  // go.
  void ReplaceWorld(NVectorWorld* fresh, const std::string& fileName,
                    const std::string& imported = {});
  void BindWorld();
  void ValidateSelections();
  // The object tree reported a new selection.
  void SelectObject(Knot* object);

  // Changed since it was loaded or saved.
  bool Modified() const { return !undo_.isClean() || unrecorded_; }
  // A save succeeded: the world as it is now is the one in the file.
  void MarkSaved();
  // A change that is not kept as an undo step (it still counts as a change).
  void MarkModified();

  // Undo steps. BeginEdit records the world as it is; EndEdit records it again and pushes one
  // step named `text` when something changed. Nested edits join the outermost one.
  // Steps of the same non-negative mergeId that follow each other join into one (the wheel's
  // notches).
  void BeginEdit(const QString& text, int mergeId = -1);
  void EndEdit();
  bool Editing() const { return editDepth_ > 0; }

  // Something that changes the picture but not the tree happened (values of objects, the
  // palette, the engine's tables): windows redraw and panels show the new values.
  void ObjectsChanged();
  void PictureChanged() { Q_EMIT pictureChanged(); }

  // One world state as undo keeps it: the world file's bytes and where the selections were
  // (pre-order positions in the tree, -1 for none).
  struct Snapshot {
    std::vector<uint8_t> bytes;
    int selections[7] = {-1, -1, -1, -1, -1, -1, -1};
  };
  bool Take(Snapshot& out);
  bool Restore(const Snapshot& snapshot);
  // True while undo or redo puts a recorded world in place.
  bool Restoring() const { return restoring_; }

  // The whole world as a world file image ("" on failure).
  bool SaveToBytes(std::vector<uint8_t>& out);

  // Draws the world into `frame` on the render thread, exactly as SetFrame and RenderFrame do
  // here, then runs `done` on this thread (from its event loop). False, with nothing started,
  // while the frame before is still being drawn, or without a world.
  bool StartFrame(NFrame* frame, std::function<void()> done);
  bool FrameInProgress() const { return renderer_.Busy(); }
  // Returns once no frame is being drawn; the world, the engine and the frame are then this
  // thread's until it returns to its event loop. Edits kept by EditWhenFree run first.
  void AwaitFrame();
  // An edit that must not hold up the window that asks for it (the control panels' steps and
  // typing): run at once when no frame is being drawn or the frame ends within a moment;
  // otherwise kept, and run in the order given as soon as the frame has ended.
  void EditWhenFree(std::function<void()> edit);
  bool EditsKept() const { return !kept_.empty(); }

 Q_SIGNALS:
  // The world was replaced as a whole (new, open, import, undo): everything shows it afresh.
  void worldReplaced();
  // Objects were added to or removed from the tree.
  void treeChanged();
  // A selection changed (panels show their objects again).
  void selectionChanged();
  // Values of objects changed.
  void objectsChanged();
  // Anything that changes the picture.
  void pictureChanged();
  // The world file's name, imported state or modified state changed.
  void titleChanged();

 private:
  NViewerDialogs& dialogs_;
  NRasterEngine16* engine_ = nullptr;
  NVectorSystem system_;
  bool systemReady_ = false;
  QUndoStack undo_;
  bool unrecorded_ = false;
  int editDepth_ = 0;
  bool restoring_ = false;
  QString editText_;
  int editMergeId_ = -1;
  std::unique_ptr<Snapshot> before_;
  std::deque<std::function<void()>> kept_;  // edits waiting for the frame to end
  bool runningKept_ = false;
  void RunKept();
  NFrameWorker renderer_;  // last: its thread ends before anything it draws goes
};
