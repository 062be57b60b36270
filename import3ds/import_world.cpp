/*
 * Replaces a world's contents with an imported 3DS file, and tells such files by extension or
 * leading bytes.
 */
#include "import3ds/import_world.h"

#include <cstdio>
#include <cstring>
#include <strings.h>

#include "persist/scoped_file.h"
#include "vector/vector_object.h"
#include "vector/vector_world.h"

NVectorObject* Import3DSWorld(NVectorWorld& world, const char* path, NImport3DSState& state,
                              int verbose, const N3DSImportOptions& options) {
  // Importing before the clear lets a null result return with the world still untouched.
  NVectorObject* sub = Import3DS(state, path, verbose);
  if (!sub) return nullptr;
  world.Clear();
  world.NewWorld();
  world.Root()->AddChild(sub);
  if (!state.classic) Finish3DSImport(world, sub, state, path, options);
  return sub;
}

// The extension alone is enough, without opening the file; otherwise both id bytes must be
// readable.
bool Is3DSFile(const char* path) {
  const size_t n = std::strlen(path);
  if (n >= 4 && strcasecmp(path + n - 4, ".3ds") == 0) return true;
  NScopedFile f(path, "rb");
  unsigned char id[2] = {};
  return f && std::fread(id, 1, 2, f.get()) == 2 && id[0] == 0x4D && id[1] == 0x4D;
}
