#include "import3ds/chunk_table.h"

#include <algorithm>
#include <array>

namespace {
using H = N3DSHandling;

// Sorted by id for the binary search below.
constexpr std::array kChunks = {
    N3DSChunkInfo{0x0010, "RGB float", H::RgbFloat},
    N3DSChunkInfo{0x0011, "RGB byte", H::RgbByte},
    N3DSChunkInfo{0x1200, "Background color", H::Descend},
    N3DSChunkInfo{0x2100, "Ambient color", H::Descend},
    N3DSChunkInfo{0x3D3D, "Object Mesh", H::Descend},
    N3DSChunkInfo{0x3DAA, "Material Library", H::Descend},
    N3DSChunkInfo{0x4000, "Object Block", H::ObjectBlock},
    N3DSChunkInfo{0x4100, "Tri-Mesh", H::TriMesh},
    N3DSChunkInfo{0x4110, "Vertex list", H::VertexList},
    N3DSChunkInfo{0x4120, "Face list", H::FaceList},
    N3DSChunkInfo{0x4130, "Face material", H::FaceMaterial},
    N3DSChunkInfo{0x4140, "Mappings list", H::MappingsList},
    N3DSChunkInfo{0x4150, "Smoothings", H::Smoothings},
    N3DSChunkInfo{0x4160, "Matrix", H::Matrix},
    N3DSChunkInfo{0x4600, "Light", H::Light},
    N3DSChunkInfo{0x4610, "Spotlight", H::Spotlight},
    N3DSChunkInfo{0x4700, "Camera", H::Camera},
    N3DSChunkInfo{0x4D4D, "Main", H::Descend},
    N3DSChunkInfo{0x4F00, "Hierarchy", H::Descend},
    N3DSChunkInfo{0x7001, "Viewport info", H::Descend},
    N3DSChunkInfo{0xA000, "Material name", H::Skip},
    N3DSChunkInfo{0xA010, "Ambient color", H::Descend},
    N3DSChunkInfo{0xA020, "Diffuse color", H::Descend},
    N3DSChunkInfo{0xA030, "Specular color", H::Descend},
    N3DSChunkInfo{0xA200, "Texture map", H::Descend},
    N3DSChunkInfo{0xA230, "Bump map", H::Descend},
    N3DSChunkInfo{0xA300, "Map filename", H::Skip},
    N3DSChunkInfo{0xAFFF, "Material", H::Descend},
    N3DSChunkInfo{0xB000, "Keyframer data", H::Descend},
    N3DSChunkInfo{0xB001, "Ambient key", H::Descend},
    N3DSChunkInfo{0xB002, "Track info", H::Descend},
    N3DSChunkInfo{0xB003, "Camera track", H::Descend},
    N3DSChunkInfo{0xB004, "Camera target track", H::Descend},
    N3DSChunkInfo{0xB005, "Pointlight track", H::Descend},
    N3DSChunkInfo{0xB006, "Pointlight target track", H::Descend},
    N3DSChunkInfo{0xB007, "Spotlight track", H::Descend},
    N3DSChunkInfo{0xB008, "Frames", H::Skip},
    N3DSChunkInfo{0xB010, "Track Obj. Name", H::Skip},
    N3DSChunkInfo{0xB013, "Pivot point", H::Skip},
    N3DSChunkInfo{0xB020, "Position keys", H::Skip},
    N3DSChunkInfo{0xB021, "Rotation keys", H::Skip},
    N3DSChunkInfo{0xB022, "Scale keys", H::Skip},
    N3DSChunkInfo{0xB023, "FOV track", H::Skip},
    N3DSChunkInfo{0xB024, "Roll track", H::Skip},
    N3DSChunkInfo{0xB030, "Object number", H::Skip},
    N3DSChunkInfo{0xC23D, "Project", H::Descend},
};

constexpr bool SortedById() {
  for (size_t i = 1; i < kChunks.size(); ++i)
    if (kChunks[i - 1].id >= kChunks[i].id) return false;
  return true;
}
static_assert(SortedById(), "the chunk table must stay sorted by id");
}  // namespace

const N3DSChunkInfo* Find3DSChunk(uint16_t id) {
  auto it = std::lower_bound(kChunks.begin(), kChunks.end(), id,
                             [](const N3DSChunkInfo& c, uint16_t v) { return c.id < v; });
  return it != kChunks.end() && it->id == id ? &*it : nullptr;
}
