// The program under soak, driven as its user would drive it. When this test program links the
// viewer's library it is the viewer's main window, its commands answered by scripted dialogs;
// otherwise it is the same path through the engine as the viewer's render tick and File
// commands take it: world, vector system, 16-bit raster engine and frame.
#pragma once

#include <string>

#include "imaging/frame.h"
#include "import3ds/import_world.h"
#include "vector/vector_world.h"

#if __has_include("main_window.h")

#include "menu.h"
#include "nveview/test_support.h"

#define NERIX_SOAK_THROUGH_VIEWER 1

class SoakDriver {
 public:
  bool Ready() { return viewer_->Running(); }
  NVectorWorld& World() { return *viewer_->Doc().world; }
  NFrame& Frame() { return *viewer_->Frame(); }
  void Tick() { viewer_->Tick(); }
  bool New() { return Run(viewer::kCmdNew, ""); }
  bool Import(const std::string& path) { return Run(viewer::kCmdImport, path); }
  bool Open(const std::string& path) { return Run(viewer::kCmdOpen, path); }
  bool Save(const std::string& path) {
    viewer_->Doc().worldFileName = path;
    return Run(viewer::kCmdSave, "");
  }
  // The text of the message boxes since the last command ("" when none was shown).
  const std::string& Messages() const { return messages_; }

 private:
  // A command with its file dialog answered by path; it succeeded when no message box showed
  // (New's question is answered Ok and does not count).
  bool Run(int command, const std::string& path) {
    viewer_.dialogs.messages.clear();
    if (!path.empty()) viewer_.dialogs.files.push_back(path);
    viewer_->Command(command);
    viewer_.dialogs.files.clear();
    messages_.clear();
    for (const auto& m : viewer_.dialogs.messages)
      if (m.title != "New World") messages_ += m.text + "\n";
    return messages_.empty();
  }

  Viewer viewer_;
  std::string messages_;
};

#else

#include "raster/raster_engine16.h"
#include "vector/vector_system.h"

class SoakDriver {
 public:
  SoakDriver() {
    ready_ =
        system_.Init(&engine_) == 1 && frame_.Create(380, 260, 16) == 1 && world_.NewWorld() == 1;
    Bind();
  }
  ~SoakDriver() { system_.Shutdown(); }
  bool Ready() const { return ready_; }
  NVectorWorld& World() { return world_; }
  NFrame& Frame() { return frame_; }
  void Tick() {
    system_.SetFrame(&frame_, &frame_);
    system_.RenderFrame();
  }
  bool New() {
    world_.Clear();
    world_.NewWorld();
    return Bind();
  }
  bool Import(const std::string& path) {
    NImport3DSState state;
    if (!Import3DSWorld(world_, path.c_str(), state, 0)) return Failed("3DS import failed");
    return Bind();
  }
  bool Open(const std::string& path) {
    if (!world_.Load(path.c_str())) {
      Failed("load failed: " + world_.LastError());
      New();
      return false;
    }
    world_.ChooseMissingSelections();
    return Bind();
  }
  bool Save(const std::string& path) {
    return world_.Save(path.c_str()) ? Bind() : Failed("save failed: " + world_.LastError());
  }
  const std::string& Messages() const { return messages_; }

 private:
  bool Bind() {
    messages_.clear();
    frame_.SetColours(&world_.palette, 0, 256);
    system_.AttachWorld(&world_);
    world_.UpdateAll(true);
    return true;
  }
  bool Failed(const std::string& why) {
    messages_ = why;
    return false;
  }

  NRasterEngine16 engine_;
  NVectorSystem system_;
  NVectorWorld world_{nullptr, NVectorWorld::kTagWorld};
  NFrame frame_;
  bool ready_ = false;
  std::string messages_;
};

#endif
