// Imports arbitrary 3D-Studio files, both ways: the geometry-only import into a subtree (which
// must update and be destroyed cleanly) and the full import into a world (materials,
// smoothing, map lookup beside the file, cameras, lights, framing), which must then draw.
#include "core/classic_mode.h"
#include "fuzz_input.h"
#include "imaging/frame.h"
#include "import3ds/import3ds.h"
#include "import3ds/import_world.h"
#include "raster/raster_engine16.h"
#include "vector/vector_object.h"
#include "vector/vector_system.h"
#include "vector/vector_world.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const char* path = WriteFuzzInput(data, size, ".3ds");
  if (!path) return 0;
  SetClassicMode(true);
  {
    NImport3DSState state;
    NVectorObject* subtree = Import3DS(state, path, 0);
    if (subtree) {
      subtree->Update(true);
      delete subtree;
    }
  }
  SetClassicMode(false);
  NVectorWorld world;
  NImport3DSState state;
  N3DSImportOptions options;
  options.frameWidth = 64, options.frameHeight = 48;
  if (Import3DSWorld(world, path, state, 0, options)) {
    static NFrame frame;
    static NRasterEngine16 engine;
    static NVectorSystem system;
    static bool ready = frame.Create(64, 48, 16) && system.Init(&engine) == 1;
    if (ready) {
      system.SetFrame(&frame);
      system.AttachWorld(&world);
      system.RenderFrame();
      system.AttachWorld(nullptr);
    }
  }
  return 0;
}
