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
// less (single precision with a correctly rounded square root and division). A normal shorter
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

// The table entry of a pixel's Phong intensity, or -1 where its normal is too short and the
// pixel keeps its interpolated intensity I (0..2^29); nx, ny, nz: the interpolated normal,
// 2^20 per unit.
inline int32_t PhongIndex(int32_t intensity, int32_t nx, int32_t ny, int32_t nz) {
  const float fx = static_cast<float>(nx), fy = static_cast<float>(ny), fz = static_cast<float>(nz);
  const float n2 = fx * fx + fy * fy + fz * fz;
  constexpr float kShortest = 1024.0f * 1024.0f;  // (2^20 / 1024)^2
  if (!(n2 >= kShortest)) return -1;
  // (I - 2^28) / 2^28 / (|n| / 2^20) = (I - 2^28) / (|n| * 256). The difference wraps in 32
  // bits, as the vector lanes form it: a wrapped accumulator gives any value, never overflow.
  const int32_t lit = static_cast<int32_t>(static_cast<uint32_t>(intensity) - (uint32_t(1) << 28));
  const float cosine = static_cast<float>(lit) / (std::sqrt(n2) * 256.0f);
  float t = (cosine + 1.0f) * static_cast<float>(kPhongSteps);
  if (!(t >= 0.0f)) t = 0.0f;  // also catches NaN
  if (t > static_cast<float>(2 * kPhongSteps)) t = static_cast<float>(2 * kPhongSteps);
  return static_cast<int32_t>(t);
}

inline int32_t PhongResolve(int32_t index, int32_t interpolated, const int32_t* table) {
  return index >= 0 ? table[index] : interpolated;
}

inline int32_t PhongIntensity(int32_t intensity, int32_t nx, int32_t ny, int32_t nz,
                              const int32_t* table) {
  return PhongResolve(PhongIndex(intensity, nx, ny, nz), intensity, table);
}

// Vector forms: PhongIndex of consecutive pixels, beside their interpolated intensities, so that
// the table is read by plain loads where the pixels are composed. The lanes do the same IEEE
// single-precision operations in the same order as PhongIntensity (a correctly rounded square
// root and division, no fused multiply-add), so every result equals PhongIntensity's bit for
// bit.
// Indices and interpolated intensities of four consecutive pixels; start and step hold the
// intensity and the normal's x, y and z of the first pixel and their steps (wrapping 32-bit, as
// the span accumulates them).
inline void PhongIndices4(const uint32_t* start, const uint32_t* step, int32_t* index,
                          int32_t* interpolated) {
#if defined(__SSE2__)
  auto lanes = [&](int c) {
    const uint32_t s0 = start[c], s1 = s0 + step[c], s2 = s1 + step[c], s3 = s2 + step[c];
    return _mm_set_epi32(static_cast<int>(s3), static_cast<int>(s2), static_cast<int>(s1),
                         static_cast<int>(s0));
  };
  const __m128i vi = lanes(0);
  const __m128 fx = _mm_cvtepi32_ps(lanes(1)), fy = _mm_cvtepi32_ps(lanes(2)),
               fz = _mm_cvtepi32_ps(lanes(3));
  const __m128 n2 =
      _mm_add_ps(_mm_add_ps(_mm_mul_ps(fx, fx), _mm_mul_ps(fy, fy)), _mm_mul_ps(fz, fz));
  const __m128 cg = _mm_cvtepi32_ps(_mm_sub_epi32(vi, _mm_set1_epi32(int32_t(1) << 28)));
  const __m128 cosine = _mm_div_ps(cg, _mm_mul_ps(_mm_sqrt_ps(n2), _mm_set1_ps(256.0f)));
  __m128 t = _mm_mul_ps(_mm_add_ps(cosine, _mm_set1_ps(1.0f)),
                        _mm_set1_ps(static_cast<float>(kPhongSteps)));
  t = _mm_max_ps(t, _mm_setzero_ps());  // NaN becomes 0 too (the second operand wins)
  t = _mm_min_ps(t, _mm_set1_ps(static_cast<float>(2 * kPhongSteps)));
  const __m128i shortNormal = _mm_castps_si128(_mm_cmpnge_ps(n2, _mm_set1_ps(1024.0f * 1024.0f)));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(index),
                   _mm_or_si128(_mm_cvttps_epi32(t), shortNormal));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(interpolated), vi);
#else
  uint32_t v[4] = {start[0], start[1], start[2], start[3]};
  for (int k = 0; k < 4; ++k) {
    interpolated[k] = static_cast<int32_t>(v[0]);
    index[k] = PhongIndex(interpolated[k], static_cast<int32_t>(v[1]), static_cast<int32_t>(v[2]),
                          static_cast<int32_t>(v[3]));
    for (int c = 0; c < 4; ++c) v[c] += step[c];
  }
#endif
}

constexpr int kMaxPhongRun = 64;

// PhongIndices4 over n consecutive pixels (n a multiple of 8, at most kMaxPhongRun); true when
// every pixel's normal is long enough (no index is -1). The AVX2 form (eight lanes) is chosen
// at run time where the processor has it.
bool PhongIndicesAvx2(const uint32_t* start, const uint32_t* step, int n, int32_t* index,
                      int32_t* interpolated);
bool PhongHasAvx2();

inline bool PhongIndices(const uint32_t* start, const uint32_t* step, int n, int32_t* index,
                         int32_t* interpolated, bool avx2) {
  if (avx2) return PhongIndicesAvx2(start, step, n, index, interpolated);
  uint32_t at[4] = {start[0], start[1], start[2], start[3]};
  int32_t all = 0;
  for (int k = 0; k < n; k += 4) {
    PhongIndices4(at, step, index + k, interpolated + k);
    all |= index[k] | index[k + 1] | index[k + 2] | index[k + 3];
    for (int c = 0; c < 4; ++c) at[c] += step[c] << 2;
  }
  return all >= 0;
}

}  // namespace raster
