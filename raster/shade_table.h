// Shade-table arithmetic: the colour of palette entry p at shade level 0..63 under an ambient
// colour a, a light colour l and the ambient light's specularity s. Level 0 is ambient only,
// levels 1..31 add the light in 32 steps, 32 is ambient plus full light, and 33..63 add a
// highlight in the light's colour that grows with the level and with s.
#pragma once

#include <cstdint>

namespace raster {

constexpr int kShadeLevels = 64;
constexpr int kShadeColours = 256;

struct Rgb8 {
  uint8_t r, g, b;
};

// One channel, clamped to 0..255. Products are formed in 64 bits so that a specularity read
// from a file cannot overflow; for the specularities the viewer offers (1..255) this equals
// the 32-bit arithmetic.
inline uint8_t ShadeChannel(int level, int ambient, int light, int32_t specularity, int colour) {
  int64_t v;
  if (level < 32)
    v = (int64_t(ambient) * colour + ((int64_t(light) * level * colour) >> 5)) >> 8;
  else
    v = (int64_t(ambient + light) * colour +
         ((int64_t(light) * (level - 32) * specularity) >> 5)) >>
        8;
  return static_cast<uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v);
}

inline Rgb8 ShadeColour(int level, Rgb8 ambient, Rgb8 light, int32_t specularity, Rgb8 colour) {
  return {ShadeChannel(level, ambient.r, light.r, specularity, colour.r),
          ShadeChannel(level, ambient.g, light.g, specularity, colour.g),
          ShadeChannel(level, ambient.b, light.b, specularity, colour.b)};
}

}  // namespace raster
