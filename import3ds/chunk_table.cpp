/*
 * Maps a 16-bit chunk id to a constant entry that gives its trace name and handling. Two tables
 * are kept apart, one for the ids known in every mode and one for those the full import adds, and
 * each has its own lookup function. Both lookups share one binary search, which relies on the id
 * order that the compiler checks. The id alone is the key: trace names may repeat, as "Ambient
 * color" does for 0x2100 and 0xA010.
 */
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
    N3DSChunkInfo{0xA000, "Material name", H::MaterialName},
    N3DSChunkInfo{0xA010, "Ambient color", H::MaterialColour},
    N3DSChunkInfo{0xA020, "Diffuse color", H::MaterialColour},
    N3DSChunkInfo{0xA030, "Specular color", H::MaterialColour},
    N3DSChunkInfo{0xA200, "Texture map", H::MapBlock},
    N3DSChunkInfo{0xA230, "Bump map", H::MapBlock},
    N3DSChunkInfo{0xA300, "Map filename", H::MapName},
    N3DSChunkInfo{0xAFFF, "Material", H::Material},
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

// Kept out of kChunks so that Find3DSChunk returns null for these ids and a caller has to ask for
// them through FindFull3DSChunk. An id belongs in one table only.
constexpr std::array kFullChunks = {
    N3DSChunkInfo{0x0012, "RGB byte (gamma)", H::RgbByteGamma},
    N3DSChunkInfo{0x0013, "RGB float (gamma)", H::RgbFloatGamma},
    N3DSChunkInfo{0x0030, "Percent (int)", H::PercentInt},
    N3DSChunkInfo{0x0031, "Percent (float)", H::PercentFloat},
    N3DSChunkInfo{0xA040, "Shininess", H::MaterialPercent},
    N3DSChunkInfo{0xA050, "Transparency", H::MaterialPercent},
};

// Equal neighbours fail as well as descending ones, so a duplicate id is rejected too. Being
// constexpr, it can run inside the static_asserts below.
template <class Table>
constexpr bool SortedById(const Table& table) {
  for (size_t i = 1; i < table.size(); ++i)
    if (table[i - 1].id >= table[i].id) return false;
  return true;
}
// A new entry put in the wrong place stops the build here; otherwise the binary search could miss
// ids that are in the table.
static_assert(SortedById(kChunks), "the chunk table must stay sorted by id");
static_assert(SortedById(kFullChunks), "the chunk table must stay sorted by id");

template <class Table>
const N3DSChunkInfo* Find(const Table& table, uint16_t id) {
  // Finds the first entry whose id is not below the one wanted, which need not be a match: 0x4125
  // lands on 0x4130 and gives null. An id above the last entry, such as 0xFFFF, gives end(), so
  // that is tested before the entry is read.
  auto it = std::lower_bound(table.begin(), table.end(), id,
                             [](const N3DSChunkInfo& c, uint16_t v) { return c.id < v; });
  return it != table.end() && it->id == id ? &*it : nullptr;
}
}  // namespace

// The pointer refers to a constant table, so it stays valid for the whole run and is not the
// caller's to free.
const N3DSChunkInfo* Find3DSChunk(uint16_t id) { return Find(kChunks, id); }
const N3DSChunkInfo* FindFull3DSChunk(uint16_t id) { return Find(kFullChunks, id); }
