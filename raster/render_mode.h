// Render-mode catalogue: the 51 codes a face carries, the features each one stands for, the
// virtual slot of its drawing operation, and the text the property sheet shows for a code.
//
// Slots 18..68 of the raster engine are the drawing operations. Their order follows the
// families, not the codes: the wireframe modes 2, 4, 3 sit in slots 20, 21, 22, and the
// "Carva" family (codes 43..50) sits between the filled and the texture families.
#pragma once

#include <cstdint>

namespace raster {

// Feature word bits of a render mode.
enum RenderFeature : uint32_t {
  kFeatureWireframe = 0x0001,
  kFeatureFilled = 0x0002,
  kFeatureLambert = 0x0004,
  kFeatureGouraud = 0x0008,
  kFeaturePhong = 0x0010,
  kFeatureTexture = 0x0020,
  kFeatureBump = 0x0040,
  kFeatureLightmap = 0x0080,
  kFeatureChrome = 0x0100,
  kFeaturePerspective = 0x0200,
  kFeatureCarva = 0x0400,
  kFeatureTransparent = 0x0800,
  kFeatureSoft = 0x1000,
  kFeatureVertices = 0x2000,
};

constexpr int kRenderModeCount = 51;    // codes 0..50
constexpr int kDispatchEntries = 64;    // codes 51..63 draw nothing
constexpr int kFirstDrawingSlot = 18;   // slot of mode 0 (DrawNothing)
constexpr int kRasterEngineSlots = 69;  // 6 object slots, 12 engine slots, 51 drawing slots

struct RenderModeRow {
  int code;
  uint32_t features;
  int slot;  // virtual slot of the drawing operation, 18..68
};

// The 51 rows in slot order.
const RenderModeRow* RenderModeTable();

// The row of a code, or null for a code outside 0..50.
const RenderModeRow* FindRenderMode(int code);

}  // namespace raster

// Writes the text of a render mode into out: "Nothing" for a mode without features, else its
// feature words each followed by one blank ("Texture Lambert "). Returns out, or null when out
// is null or the code is not in the table (out is then empty). out needs room for 128 bytes.
char* DescribeMode(int code, char* out);
