// Loads arbitrary world files; whatever is left must clear and rebuild.
#include "fuzz_input.h"
#include "vector/vector_world.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const char* path = WriteFuzzInput(data, size, ".nve");
  if (!path) return 0;
  NVectorWorld world;
  if (world.Load(path)) world.UpdateAll(true);
  world.Clear();
  world.NewWorld();
  return 0;
}
