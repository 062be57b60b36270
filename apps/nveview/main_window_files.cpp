// The File menu's commands and the command line's file.
#include <QFileInfo>

#include <cstdio>
#include <string>

#include "file_reason.h"
#include "import3ds/import3ds.h"
#include "import3ds/import_world.h"
#include "imaging/frame.h"
#include "main_window.h"
#include "object_kind.h"
#include "platform/picture_texture.h"
#include "platform/program_log.h"
#include "vector/mesh_object.h"
#include "vector/vector_world.h"
#include "vector/world_framing.h"

using namespace viewer;

namespace {

// The first camera in the subtree of top (top included), or null.
NCameraObject* FirstCamera(NKnot<NObject>* top) {
  for (NKnot<NObject>* k = top; k; k = NextInSubtree(k, top))
    if (FitsCamera(k)) return static_cast<NCameraObject*>(k);
  return nullptr;
}

// True when the subtree below top holds a mesh, a light or a camera.
bool HoldsSomething(NKnot<NObject>* top) {
  if (!top) return false;
  for (NKnot<NObject>* k = NextInSubtree(top, top); k; k = NextInSubtree(k, top))
    if (IsExactly<NMeshObject>(k) || IsExactly<NLightObject>(k) || IsExactly<NCameraObject>(k))
      return true;
  return false;
}

}  // namespace

void NViewerWindow::NewWorldCommand() {
  if (!doc_.world) return;
  if (doc_.Modified()) {
    // The unsaved-changes question already asks whether to discard the world.
    if (!MaybeSave()) return;
  } else {
    const NMessageAnswer answer = dialogs_.MessageBox(
        this, "\nAre you sure you want to discard the current world ?\n", "New World",
        NMessageIcon::Question, NMessageButtons::OkCancelDefaultCancel);
    if (answer == NMessageAnswer::Cancel) return;
  }
  // The new world belongs to no file yet: Save must not overwrite the file of the old one.
  doc_.CreateWorld();
  ResetCentre();
}

void NViewerWindow::OpenCommand() {
  if (!MaybeSave()) return;
  std::string name = doc_.worldFileName;
  if (!OpenFileDialog(dialogs_, this, "Load Vector File", WorldFilters(), name)) return;
  Open(name);
}

void NViewerWindow::Open(const std::string& path) {
  // Nothing but a regular file is opened: a FIFO or a device would block the program.
  if (const std::string why = FileReason(path); !why.empty()) {
    ShowError(dialogs_, this, "Error while reading NVE file" + Reason(path, why));
    return;
  }
  // Read into a world of its own: the world shown stays until the new one is complete.
  auto* fresh = new NVectorWorld(nullptr, NVectorWorld::kTagWorld);
  if (fresh->Load(path.c_str())) {
    // A file that names no camera or light still shows something.
    fresh->ChooseMissingSelections();
    doc_.ReplaceWorld(fresh, path);
    ResetCentre();
    AddRecent(path);
    return;
  }
  const std::string reason = fresh->LastError();
  delete fresh;
  ShowError(dialogs_, this, "Error while reading NVE file" + Reason(path, reason));
}

void NViewerWindow::SaveCommand() {
  doc_.AwaitFrame();
  if (!doc_.world->Save(doc_.worldFileName.c_str())) {
    ShowError(dialogs_, this,
              "Error while writing NVE file" + Reason(doc_.worldFileName, doc_.world->LastError()));
    return;
  }
  doc_.importedFrom.clear();
  doc_.MarkSaved();
  AddRecent(doc_.worldFileName);
}

void NViewerWindow::SaveAsCommand() {
  std::string name = doc_.worldFileName;
  if (!SaveFileDialog(dialogs_, this, "Save Vector File", WorldFilters(), name)) return;
  doc_.worldFileName = name;
  SaveCommand();
}

void NViewerWindow::ImportCommand(const std::string& path) {
  if (const std::string why = FileReason(path); !why.empty()) {
    ShowError(dialogs_, this, "3DS-Import failed." + Reason(path, why));
    return;
  }
  NImport3DSState state;
  auto* fresh = new NVectorWorld(nullptr, NVectorWorld::kTagWorld);
  fresh->NewWorld();
  NVectorObject* sub = Import3DSWorld(*fresh, path.c_str(), state, 0, ImportOptions());
  if (!sub || !HoldsSomething(sub)) {
    delete fresh;
    const std::string reason =
        sub ? "the file holds no mesh, light or camera" : "the file cannot be read";
    ShowError(dialogs_, this, "3DS-Import failed." + Reason(path, reason));
    return;
  }
  // The file's own camera shows the model as it was made; without one the world is framed.
  // The full import has done both already, for the window's frame.
  if (state.classic) {
    if (NCameraObject* camera = FirstCamera(sub)) {
      fresh->SelectCamera(camera);
    } else if (frame_) {
      FrameWorld(*fresh, frame_->width, frame_->height);
    }
  }
  doc_.ReplaceWorld(fresh, NViewerDocument::kNoName, path);
  ResetCentre();
  AddRecent(path);
  NoteImport(path, state.messages);
}

N3DSImportOptions NViewerWindow::ImportOptions() const {
  N3DSImportOptions options;
  // Texture maps in any picture format Qt reads, not only PCX.
  options.pictures = LoadPictureTexture;
  if (frame_) {
    options.frameWidth = frame_->width;
    options.frameHeight = frame_->height;
    options.aspect = frame_->aspect;
  }
  return options;
}

void NViewerWindow::NoteImport(const std::string& path, const std::vector<std::string>& messages) {
  if (messages.empty()) return;
  // What could not be used never stops the import: it goes to the log and to Object Info.
  const std::string name = QFileInfo(QString::fromStdString(path)).fileName().toStdString();
  for (const std::string& m : messages) {
    const std::string line = name + ": " + m;
    platform::WriteLogLine(("3DS-Import: " + line).c_str());
    std::fprintf(stderr, "nveview: 3DS-Import: %s\n", line.c_str());
    doc_.importNotes.push_back(line);
  }
}

void NViewerWindow::OpenFromCommandLine(const std::string& path) {
  if (!doc_.world) return;
  // Only a regular file is opened to look at its first bytes: a FIFO or a device would block.
  const bool regular = FileReason(path).empty();
  const QString suffix = QFileInfo(QString::fromStdString(path)).suffix();
  const bool world3ds =
      regular ? Is3DSFile(path.c_str()) : suffix.compare("3ds", Qt::CaseInsensitive) == 0;
  FILE* f = regular ? std::fopen(path.c_str(), "rb") : nullptr;
  char signature[8] = {};
  const bool nve =
      f && std::fread(signature, 1, 8, f) == 8 && std::string(signature, 8) == "VECTFILE";
  if (f) std::fclose(f);
  if (world3ds && !nve)
    ImportCommand(path);
  else
    Open(path);
}
