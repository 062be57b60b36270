// The File menu's commands and the command line's file.
#include "main_window.h"

#include <cstdio>
#include <string>

#include "import3ds/import3ds.h"
#include "import3ds/import_world.h"
#include "vector/vector_world.h"

using namespace viewer;

namespace {
// The name of a world that belongs to no file yet.
constexpr const char* kNoName = "noname.nve";
}  // namespace

void NViewerWindow::NewWorldCommand() {
  const NMessageAnswer answer = dialogs_.MessageBox(
      this, "\nAre you sure you want to discard the current world ?\n", "New World",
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
  if (!world->Save(worldFileName.c_str()))
    ShowError(dialogs_, this, "Error while writing NVE file");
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
  const bool nve =
      f && std::fread(signature, 1, 8, f) == 8 && std::string(signature, 8) == "VECTFILE";
  if (f) std::fclose(f);
  if (world3ds && !nve)
    ImportCommand(path);
  else
    Open(path);
}
