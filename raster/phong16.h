// Per-pixel Phong lighting without the light direction. The pipeline gives every vertex its
// intensity 2^28 (1 + L.n) and its camera-space normal n. L.n is linear in n, so interpolating
// the intensity across a face interpolates L.n of the interpolated, unnormalized normal; Phong's
// cosine is that divided by the normal's length. So a pixel's cosine is
//   cos = (I - 2^28) / 2^28 / |n|,  I and n interpolated as Gouraud interpolates I,
// which is exact Phong diffuse lighting for the light the pipeline used, and equals Gouraud
// wherever the three normals are equal.
//
// Highlight: for cos > 0 (the upper half of the shade levels, where the shade table adds the
// light's highlight) the cosine is raised to the face's phong exponent k (its "Phong:" byte,
// 1..16; 0 counts as 1), I = 2^28 (1 + cos^k): a larger k narrows the highlight. Where cos <= 0
// the intensity is 2^28 (1 + cos) as in Gouraud.
//
// Precision: the cosine is quantized to 1/1024 (truncated) before the table, so an intensity is
// at most 2^18, 1/32 of a shade level, below the exact value; the float arithmetic adds far
// less (the reciprocal square root is refined to a relative error below 1e-6). A normal shorter
// than 1/1024 (no "TRANSFORM_NORMALS", or normals cancelling) gives the Gouraud intensity
// unchanged.
#pragma once

#include <cmath>
#include <cstdint>
#if defined(__SSE__)
#include <xmmintrin.h>
#endif

namespace raster {

constexpr int kPhongSteps = 1024;  // table entries per unit of cosine
constexpr int kPhongTableSize = 2 * kPhongSteps + 1;
constexpr int kMaxPhongExponent = 16;

// The intensity table of exponent k (clamped to 1..16): entry j is the intensity of the cosine
// j / 1024 - 1.
const int32_t* PhongTable(int exponent);

// I: the interpolated intensity (0..2^29); nx, ny, nz: the interpolated normal, 2^20 per unit.
inline int32_t PhongIntensity(int32_t intensity, int32_t nx, int32_t ny, int32_t nz,
                              const int32_t* table) {
  const float fx = static_cast<float>(nx), fy = static_cast<float>(ny), fz = static_cast<float>(nz);
  const float n2 = fx * fx + fy * fy + fz * fz;
  constexpr float kShortest = 1024.0f * 1024.0f;  // (2^20 / 1024)^2
  if (!(n2 >= kShortest)) return intensity;
  // (I - 2^28) / 2^28 / (|n| / 2^20) = (I - 2^28) / (|n| * 256)
  const float cosine =
      static_cast<float>(intensity - (int32_t(1) << 28)) / (std::sqrt(n2) * 256.0f);
  float t = (cosine + 1.0f) * static_cast<float>(kPhongSteps);
  if (!(t >= 0.0f)) t = 0.0f;  // also catches NaN
  if (t > static_cast<float>(2 * kPhongSteps)) t = static_cast<float>(2 * kPhongSteps);
  return table[static_cast<int>(t)];
}

}  // namespace raster
