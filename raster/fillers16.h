// The 16-bit triangle fillers. Each draws one triangle into a PixelTarget16 with the shared
// fill rule (top- and left-inclusive, bottom- and right-exclusive; see triangle_walk16.h) and
// differs only in the value written per pixel. Degenerate triangles (all vertices on one row,
// or zero area for the interpolating fillers) draw nothing.
#pragma once

#include <cstdint>

#include "raster/pixel_target16.h"

namespace raster {

// Shade levels a Gouraud filler can reach, as a column of 128 pixels indexed by
// (intensity >> 23) & 127: entries 0..63 are levels 0..63, 64..95 repeat level 63 (intensities
// at or above the brightest level, a vertex facing the light plus the dither) and 96..127
// repeat level 0 (values just below zero). Masking makes every lookup stay inside the column.
constexpr int kLevelColumnSize = 128;

// Vertex intensities are clamped to this range before interpolating, so interpolated levels
// lie within a fraction of a level of 0..64 and the column above maps them correctly.
constexpr int32_t kMaxIntensity = int32_t(1) << 29;

// Every pixel: value.
void FillFlat16(const PixelTarget16& target, const ScreenVertex& a, const ScreenVertex& b,
                const ScreenVertex& c, uint16_t value);

// Every pixel: a 50 % mix of value and the pixel already there.
template <class Format>
void FillFlatBlend16(const PixelTarget16& target, const ScreenVertex& a, const ScreenVertex& b,
                     const ScreenVertex& c, uint16_t value);

// Every pixel: column[((I + dither) >> 23) & 127], I the interpolated intensity, dither 2^22
// where x + y is odd.
void FillGouraud16(const PixelTarget16& target, const ScreenVertex& a, const ScreenVertex& b,
                   const ScreenVertex& c, const uint16_t* column);

// As FillGouraud16, mixed 50 % with the pixel already there.
template <class Format>
void FillGouraudBlend16(const PixelTarget16& target, const ScreenVertex& a, const ScreenVertex& b,
                        const ScreenVertex& c, const uint16_t* column);

// Every pixel: colours[texels[((v >> 16) & 255) * 256 + ((u >> 16) & 255)]], u and v
// interpolated affinely; the 256 x 256 texture repeats in both directions.
void FillTexture16(const PixelTarget16& target, const ScreenVertex& a, const ScreenVertex& b,
                   const ScreenVertex& c, const uint8_t* texels, const uint16_t* colours);

}  // namespace raster
