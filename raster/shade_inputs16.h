// What a shaded triangle filler reads besides its three vertices: the colour tables, the face's
// colour and flat intensity, and the maps of its mode. One filler per render mode is compiled
// from one template (shaded_span16.h); ShadedFillerForMode picks the instantiation of a mode.
#pragma once

#include <cstdint>

#include "raster/pixel_target16.h"

namespace raster {

struct ShadeInputs {
  // 256 level columns of 128 pixels (kLevelColumnSize): the pixel of palette colour c at level
  // index i is columns[c * 128 + i].
  const uint16_t* columns = nullptr;
  // The same pixels by level: rows[level * 256 + c], level 0..63. Modes whose colour changes from
  // pixel to pixel (textures, chrome) read these, where neighbouring colours share cache lines.
  const uint16_t* rows = nullptr;
  uint8_t colour = 0;                   // palette index of the face
  int32_t flatIntensity = 1 << 28;      // the whole face's intensity where the mode has no shading
  const uint8_t* texels = nullptr;      // 256 x 256 palette indices; required by texture modes
  const uint8_t* bump = nullptr;        // 256 x 256 heights; null: no relief
  const uint8_t* lightMap = nullptr;    // 256 x 256 palette indices; null: lighting unchanged
  const uint16_t* luminance = nullptr;  // 256 entries, 0..256, the brightness of a palette index
  // 256 x 256 environment: palette indices, or shade levels 0..63 of the face colour when
  // environmentLevels is set (the built-in environment, surface_maps16.h).
  const uint8_t* environment = nullptr;
  bool environmentLevels = false;
  int phongExponent = 1;  // 1..16, the face's phong byte
  uint16_t halfMask = 0xF7DE;
};

using ShadedFiller = void (*)(const PixelTarget16& target, const ScreenVertex& a,
                              const ScreenVertex& b, const ScreenVertex& c, const ShadeInputs& in);

// The filler of a render mode drawn by the shaded family (Phong, lit, transparent, perspective,
// chrome, bump and light-map modes), or null for any other code.
ShadedFiller ShadedFillerForMode(int code);

}  // namespace raster
