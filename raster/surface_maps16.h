// Per-pixel reads of the 256 x 256 maps a face can carry (internal to raster/): texel offsets,
// the bump map's relief, the light map's brightness and the chrome map's coordinates. Every
// offset is masked to the map, so no coordinate can read outside it.
//
// Which map a face uses: the texture, bump and light maps are the bitmaps numbered by the face's
// texture number in the world's texture, bump and light-map lists, all three read at the face's
// texture coordinates; the chrome environment is the light-map list's first bitmap, read at the
// chrome coordinates, or the built-in environment when that list has no usable first bitmap.
#pragma once

#include <cstdint>

namespace raster::detail {

constexpr int32_t kFullIntensity = int32_t(1) << 28;  // level 32, ambient plus full light
constexpr int32_t kMaxShadeIntensity = int32_t(1) << 29;

// Byte of texel ((v >> 16) & 255, (u >> 16) & 255), u and v 16.16 texels.
inline uint32_t TexelOffset(uint32_t u, uint32_t v) {
  return ((v >> 8) & 0xFF00u) | ((u >> 16) & 0xFFu);
}

inline int32_t ClampIntensity(int32_t i) {
  return i < 0 ? 0 : i > kMaxShadeIntensity ? kMaxShadeIntensity : i;
}

// Relief: the height h at the texel against its right and lower neighbours (wrapping). A texel
// higher than its neighbours faces up and left, towards the light the relief assumes, and is
// brightened by 1/8 shade level per unit of height difference: (2h - h_right - h_down) * 2^20.
constexpr int kBumpShift = 20;
// The same, at a texel offset (TexelOffset's form: row * 256 + column).
inline int32_t BumpDeltaAt(const uint8_t* bump, uint32_t offset) {
  const uint32_t col = offset & 0xFFu, row = offset & 0xFF00u;
  const int32_t h = bump[row | col];
  const int32_t right = bump[row | ((col + 1) & 0xFFu)];
  const int32_t down = bump[((row + 0x100u) & 0xFF00u) | col];
  return (2 * h - right - down) * (int32_t(1) << kBumpShift);
}
inline int32_t BumpDelta(const uint8_t* bump, uint32_t u, uint32_t v) {
  return BumpDeltaAt(bump, TexelOffset(u, v));
}

// Light map: the lighting times the brightness of the light-map texel (0..256, 256 = white).
inline int32_t LightMapIntensity(int32_t intensity, uint16_t brightness) {
  return (intensity >> 8) * static_cast<int32_t>(brightness);
}

// A chrome coordinate (-2^22 .. 2^22, a quarter turn each way from facing the viewer) as a
// 16.16 texel position across the 256-texel environment: 0 at one edge, 128 facing the viewer.
// Clamped inside the map, since the environment is a view of a sphere and does not repeat.
inline int32_t ChromeTexel(int32_t chrome) {
  const int64_t t = 2 * (int64_t(chrome) + (int64_t(1) << 22));
  return static_cast<int32_t>(t < 0 ? 0 : t > 0xFFFFFF ? 0xFFFFFF : t);
}

// The built-in environment: shade levels of the face's own colour, a soft round highlight that
// is brightest (level 63) where the normal faces the viewer and falls to level 8 at the rim.
const uint8_t* DefaultEnvironmentLevels();

}  // namespace raster::detail
