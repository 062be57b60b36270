/*
 * Collects a world's mesh objects by walking its tree, and expands 16-bit pixels to opaque 32-bit
 * colours.
 */
#include "render_support.h"

#include "vector/mesh_object.h"
#include "vector/vector_world.h"

namespace nvetool {

std::vector<NMeshObject*> Meshes(NVectorWorld& world) {
  std::vector<NMeshObject*> meshes;
  for (NKnot<NObject>* k = world.tree.first; k; k = world.tree.Next(k))
    if (NMeshObject* m = NMeshObject::Exactly(k)) meshes.push_back(m);
  return meshes;
}

uint32_t ToArgb(uint16_t p, int depth) {
  uint32_t r, g, b;
  if (depth == 15) {
    r = (p >> 10) & 31, g = (p >> 5) & 31, b = p & 31;
    g = (g << 3) | (g >> 2);
  } else {
    r = (p >> 11) & 31, g = (p >> 5) & 63, b = p & 31;
    // Six-bit green repeats its top two bits: 32 becomes 128 | 2 = 130, and 63 becomes 252 | 3 =
    // 255.
    g = (g << 2) | (g >> 4);
  }
  r = (r << 3) | (r >> 2);
  b = (b << 3) | (b >> 2);
  return 0xFF000000u | (r << 16) | (g << 8) | b;
}

}  // namespace nvetool
