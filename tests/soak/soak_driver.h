// The program under soak, driven as its user would drive it: the viewer's main window, its
// commands answered by scripted dialogs, rendering on the viewer's own tick.
#pragma once

#include <string>

#include "imaging/frame.h"
#include "vector/vector_world.h"

#include "menu.h"
#include "nveview/test_support.h"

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
