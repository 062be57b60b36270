// Loads an arbitrary world and renders one small frame of it. The first six bytes choose how:
// face mode (0xFF leaves the file's), colour (two bytes), options (bit 0 vertex shading, bit 1
// back culling, bit 2 a 15-bit frame), frame width and height (each 1 .. 128); the rest is the
// world file.
#include "fuzz_input.h"
#include "imaging/frame.h"
#include "raster/raster_engine16.h"
#include "vector/mesh_object.h"
#include "vector/vector_system.h"
#include "vector/vector_world.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 6) return 0;
  const uint8_t mode = data[0];
  const uint16_t colour = static_cast<uint16_t>((data[1] | data[2] << 8) & 0x3FFF);
  const uint8_t options = data[3];
  const int32_t width = 1 + data[4] % 128, height = 1 + data[5] % 128;
  const char* path = WriteFuzzInput(data + 6, size - 6, ".nve");
  if (!path) return 0;
  NVectorWorld world;
  if (!world.Load(path)) return 0;
  world.ChooseMissingSelections();
  for (NKnot<NObject>* k = world.tree.first; k; k = world.tree.Next(k)) {
    NMeshObject* m = NMeshObject::Exactly(k);
    if (!m) continue;
    if (mode != 0xFF) m->SetModeOfAllFaces(mode & 63);
    m->SetColourOfAllFaces(colour);
    if (options & 1) {
      m->InitNormals();
      m->SetFlags(NVectorObject::kVertexShading);
    }
    if (options & 2) m->SetFlags(NVectorObject::kBackCulling);
  }
  NFrame frame;
  if (!frame.Create(width, height, options & 4 ? 15 : 16)) return 0;
  NRasterEngine16 engine;
  NVectorSystem system;
  if (system.Init(&engine) != 1) return 0;
  system.SetFrame(&frame);
  system.AttachWorld(&world);
  system.RenderFrame();
  system.Shutdown();
  return 0;
}
