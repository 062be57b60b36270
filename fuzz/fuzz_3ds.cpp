// Imports arbitrary 3D-Studio files; a returned subtree must update and be destroyed cleanly.
#include "fuzz_input.h"
#include "import3ds/import3ds.h"
#include "vector/vector_object.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const char* path = WriteFuzzInput(data, size, ".3ds");
  if (!path) return 0;
  NImport3DSState state;
  NVectorObject* subtree = Import3DS(state, path, 0);
  if (subtree) {
    subtree->Update(true);
    delete subtree;
  }
  return 0;
}
