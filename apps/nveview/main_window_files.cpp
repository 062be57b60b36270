// The File menu's commands and the command line's file.
#include "main_window.h"

#include <cstdio>
#include <string>

#include "import3ds/import3ds.h"
#include "import3ds/import_world.h"
#include "vector/vector_world.h"

using namespace viewer;

void NViewerWindow::NewWorldCommand() {
  const NMessageAnswer answer = dialogs_.MessageBox(
      this, "\nAre you sure you want to discard the current world ?\n", "New World",
      NMessageIcon::Question, NMessageButtons::OkCancelDefaultCancel);
  if (answer == NMessageAnswer::Cancel || !doc_.world) return;
  // The new world belongs to no file yet: Save must not overwrite the file of the old one.
  doc_.CreateWorld();
}

void NViewerWindow::OpenCommand() {
  std::string name = doc_.worldFileName;
  if (!OpenFileDialog(dialogs_, this, "Load Vector File", WorldFilters(), name)) return;
  Open(name);
}

void NViewerWindow::Open(const std::string& path) {
  auto* fresh = new NVectorWorld(nullptr, NVectorWorld::kTagWorld);
  if (fresh->Load(path.c_str())) {
    // A file that names no camera or light still shows something.
    fresh->ChooseMissingSelections();
    doc_.ReplaceWorld(fresh, path, false);
    return;
  }
  delete fresh;
  // The world that was shown stays, with its file name: nothing of it is lost.
  ShowError(dialogs_, this, "Error while reading NVE file");
}

void NViewerWindow::SaveCommand() {
  if (!doc_.world->Save(doc_.worldFileName.c_str())) {
    ShowError(dialogs_, this, "Error while writing NVE file");
    return;
  }
  doc_.imported = false;
  doc_.MarkSaved();
}

void NViewerWindow::SaveAsCommand() {
  std::string name = doc_.worldFileName;
  if (!SaveFileDialog(dialogs_, this, "Save Vector File", WorldFilters(), name)) return;
  doc_.worldFileName = name;
  SaveCommand();
}

void NViewerWindow::ImportCommand(const std::string& path) {
  NImport3DSState state;
  auto* fresh = new NVectorWorld(nullptr, NVectorWorld::kTagWorld);
  fresh->NewWorld();
  if (!Import3DSWorld(*fresh, path.c_str(), state, 0)) {
    delete fresh;
    ShowError(dialogs_, this, "3DS-Import failed.");
    return;
  }
  doc_.ReplaceWorld(fresh, NViewerDocument::kNoName, true);
}

void NViewerWindow::OpenFromCommandLine(const std::string& path) {
  if (!doc_.world) return;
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
