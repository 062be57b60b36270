/*
 * Decides by extension or signature whether a path is a world file, then loads it directly or
 * through the 3DS importer.
 */
#include "load_world.h"

#include <cstdio>
#include <cstring>
#include <strings.h>

#include "import3ds/import_world.h"
#include "persist/scoped_file.h"
#include "report.h"
#include "vector/vector_world.h"

bool IsWorldFile(const char* path) {
  const size_t n = std::strlen(path);
  if (n >= 4 && strcasecmp(path + n - 4, ".nve") == 0) return true;
  NScopedFile f(path, "rb");
  char sig[8] = {};
  // A file shorter than eight bytes fails the count, so memcmp compares only a fully read
  // signature.
  return f && std::fread(sig, 1, 8, f.get()) == 8 && std::memcmp(sig, "VECTFILE", 8) == 0;
}

bool LoadWorldFile(const char* path, NVectorWorld& world, std::string& error) {
  // A 3DS file becomes the world that the viewer's File > Import makes of it.
  if (!IsWorldFile(path) && Is3DSFile(path)) {
    NImport3DSState state;
    if (!Import3DSWorld(world, path, state, 0)) {
      error = "3DS-Import failed.";
      return false;
    }
    Print3DSNotes(state, nvetool::Shown(path).c_str(), stderr);
    return true;
  }
  if (world.Load(path)) return true;
  error = world.LastError();
  // LastError may be empty after a failed load, and the caller still needs a reason.
  if (error.empty()) error = "not a readable world file";
  return false;
}
