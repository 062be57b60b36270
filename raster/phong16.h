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
#if defined(__SSE2__)
#include <emmintrin.h>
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

// PhongIntensity of four consecutive pixels, the values of the first given with their steps
// (wrapping 32-bit, as the span accumulates them). The lanes do the same IEEE single-precision
// operations in the same order as PhongIntensity (a correctly rounded square root and
// division, no fused multiply-add), so each result equals PhongIntensity of that pixel's values
// bit for bit.
inline void PhongIntensity4(uint32_t i0, uint32_t di, uint32_t x0, uint32_t dx, uint32_t y0,
                            uint32_t dy, uint32_t z0, uint32_t dz, const int32_t* table,
                            int32_t* out) {
#if defined(__SSE2__)
  auto lanes = [&](uint32_t start, uint32_t step) {
    const uint32_t s1 = start + step, s2 = s1 + step, s3 = s2 + step;
    return _mm_set_epi32(static_cast<int>(s3), static_cast<int>(s2), static_cast<int>(s1),
                         static_cast<int>(start));
  };
  const __m128i vi = lanes(i0, di);
  const __m128 fx = _mm_cvtepi32_ps(lanes(x0, dx)), fy = _mm_cvtepi32_ps(lanes(y0, dy)),
               fz = _mm_cvtepi32_ps(lanes(z0, dz));
  const __m128 n2 =
      _mm_add_ps(_mm_add_ps(_mm_mul_ps(fx, fx), _mm_mul_ps(fy, fy)), _mm_mul_ps(fz, fz));
  const __m128 cg = _mm_cvtepi32_ps(_mm_sub_epi32(vi, _mm_set1_epi32(int32_t(1) << 28)));
  const __m128 cosine = _mm_div_ps(cg, _mm_mul_ps(_mm_sqrt_ps(n2), _mm_set1_ps(256.0f)));
  __m128 t = _mm_mul_ps(_mm_add_ps(cosine, _mm_set1_ps(1.0f)),
                        _mm_set1_ps(static_cast<float>(kPhongSteps)));
  t = _mm_max_ps(t, _mm_setzero_ps());  // NaN becomes 0 too (the second operand wins)
  t = _mm_min_ps(t, _mm_set1_ps(static_cast<float>(2 * kPhongSteps)));
  alignas(16) int32_t index[4], intensity[4];
  _mm_store_si128(reinterpret_cast<__m128i*>(index), _mm_cvttps_epi32(t));
  _mm_store_si128(reinterpret_cast<__m128i*>(intensity), vi);
  const int mask = _mm_movemask_ps(_mm_cmpge_ps(n2, _mm_set1_ps(1024.0f * 1024.0f)));
  for (int k = 0; k < 4; ++k) out[k] = (mask >> k) & 1 ? table[index[k]] : intensity[k];
#else
  for (int k = 0; k < 4; ++k) {
    out[k] = PhongIntensity(static_cast<int32_t>(i0), static_cast<int32_t>(x0),
                            static_cast<int32_t>(y0), static_cast<int32_t>(z0), table);
    i0 += di, x0 += dx, y0 += dy, z0 += dz;
  }
#endif
}

// PhongIntensity of n consecutive pixels (n a multiple of 8): start and step hold the intensity
// and the normal's x, y and z of the first pixel and their steps. The AVX2 form (eight lanes,
// the table read by a gather) is chosen at run time where the processor has it; both give
// PhongIntensity's results exactly. Long runs let the processor overlap the square roots,
// divisions and table reads of successive lanes.
void PhongIntensitiesAvx2(const uint32_t* start, const uint32_t* step, int n, const int32_t* table,
                          int32_t* out);
bool PhongHasAvx2();

inline void PhongIntensities(const uint32_t* start, const uint32_t* step, int n,
                             const int32_t* table, int32_t* out, bool avx2) {
  if (avx2) {
    PhongIntensitiesAvx2(start, step, n, table, out);
    return;
  }
  uint32_t i = start[0], x = start[1], y = start[2], z = start[3];
  for (int k = 0; k < n; k += 4) {
    PhongIntensity4(i, step[0], x, step[1], y, step[2], z, step[3], table, out + k);
    i += step[0] << 2, x += step[1] << 2, y += step[2] << 2, z += step[3] << 2;
  }
}

}  // namespace raster
