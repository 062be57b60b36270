// A full 3DS import (materials, textures, smoothing, the file's cameras and lights) added under
// an object of a world that already exists (Object > Import). The importer builds a palette of
// its own for the model; the world's palette is not rebuilt for it: every colour the model uses
// is mapped into the world's palette, an exact entry first, else an entry nothing in the world
// uses that only repeats another entry's colour, else the nearest entry. Entries that show
// something keep their colours, so what was there looks as before. Textures are remapped the
// same way and join the world's texture list.
#pragma once

#include <string>
#include <vector>

#include "import3ds/import_finish.h"

class NVectorObject;
class NVectorWorld;

struct NImportMerge {
  NVectorObject* subtree = nullptr;   // the imported container, owned by the caller
  bool paletteChanged = false;        // free entries of the world palette were given colours
  std::vector<std::string> messages;  // what the importer could not use
  bool readable = false;              // false: the file cannot be read
};

// Imports `path` fully into a scratch world and moves its container out, with its colours and
// textures in `world`'s palette and texture list (textures are added to `world` at once).
NImportMerge ImportIntoWorld(NVectorWorld& world, const char* path,
                             const N3DSImportOptions& options);
