// Per-block arithmetic of the shaded spans (internal to raster/): the values of up to
// kSpanBlock consecutive pixels of a span, formed four lanes at a time. Each lane wraps in 32
// bits exactly as the scalar accumulators do (a + k * step modulo 2^32), so a block gives every
// pixel the value a pixel-by-pixel walk gives it.
#pragma once

#include <cstdint>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "raster/surface_maps16.h"

namespace raster::detail {

constexpr int kSpanBlock = 16;
constexpr uint32_t kHalfLevel = uint32_t(1) << 22;  // the dither: half a shade level

#if defined(__SSE2__)
// start + k * step for lanes k = 0..3.
inline __m128i Ramp4(uint32_t start, uint32_t step) {
  const uint32_t s1 = start + step, s2 = s1 + step, s3 = s2 + step;
  return _mm_set_epi32(static_cast<int>(s3), static_cast<int>(s2), static_cast<int>(s1),
                       static_cast<int>(start));
}
#endif

// out[k] = TexelOffset(u + k du, v + k dv), k < kSpanBlock.
inline void TexelOffsets(uint32_t u, uint32_t du, uint32_t v, uint32_t dv, uint32_t* out) {
#if defined(__SSE2__)
  __m128i vu = Ramp4(u, du), vv = Ramp4(v, dv);
  const __m128i du4 = _mm_set1_epi32(static_cast<int>(du << 2));
  const __m128i dv4 = _mm_set1_epi32(static_cast<int>(dv << 2));
  const __m128i rowMask = _mm_set1_epi32(0xFF00), colMask = _mm_set1_epi32(0xFF);
  for (int k = 0; k < kSpanBlock; k += 4) {
    const __m128i o = _mm_or_si128(_mm_and_si128(_mm_srli_epi32(vv, 8), rowMask),
                                   _mm_and_si128(_mm_srli_epi32(vu, 16), colMask));
    _mm_store_si128(reinterpret_cast<__m128i*>(out + k), o);
    vu = _mm_add_epi32(vu, du4);
    vv = _mm_add_epi32(vv, dv4);
  }
#else
  for (int k = 0; k < kSpanBlock; ++k, u += du, v += dv) out[k] = TexelOffset(u, v);
#endif
}

// p[k] = colour(k, TexelOffset(u + k du, v + k dv)) for k < n: the offsets of eight pixels at a
// time in vector lanes, each read straight from its lane, for the spans whose pixels need
// nothing else per pixel but table reads.
template <class Colour>
inline void TexelPixels(uint16_t* p, int n, uint32_t u, uint32_t du, uint32_t v, uint32_t dv,
                        Colour colour) {
  int k = 0;
#if defined(__SSE2__)
  if (n >= 8) {
    __m128i u0 = Ramp4(u, du), v0 = Ramp4(v, dv);
    const __m128i du4 = _mm_set1_epi32(static_cast<int>(du << 2));
    const __m128i dv4 = _mm_set1_epi32(static_cast<int>(dv << 2));
    __m128i u1 = _mm_add_epi32(u0, du4), v1 = _mm_add_epi32(v0, dv4);
    const __m128i du8 = _mm_slli_epi32(du4, 1), dv8 = _mm_slli_epi32(dv4, 1);
    const __m128i rowMask = _mm_set1_epi32(0xFF00), colMask = _mm_set1_epi32(0xFF);
    for (; k + 8 <= n; k += 8) {
      const __m128i i0 = _mm_or_si128(_mm_and_si128(_mm_srli_epi32(v0, 8), rowMask),
                                      _mm_and_si128(_mm_srli_epi32(u0, 16), colMask));
      const __m128i i1 = _mm_or_si128(_mm_and_si128(_mm_srli_epi32(v1, 8), rowMask),
                                      _mm_and_si128(_mm_srli_epi32(u1, 16), colMask));
      p[k] = colour(k, static_cast<uint32_t>(_mm_extract_epi16(i0, 0)));
      p[k + 1] = colour(k + 1, static_cast<uint32_t>(_mm_extract_epi16(i0, 2)));
      p[k + 2] = colour(k + 2, static_cast<uint32_t>(_mm_extract_epi16(i0, 4)));
      p[k + 3] = colour(k + 3, static_cast<uint32_t>(_mm_extract_epi16(i0, 6)));
      p[k + 4] = colour(k + 4, static_cast<uint32_t>(_mm_extract_epi16(i1, 0)));
      p[k + 5] = colour(k + 5, static_cast<uint32_t>(_mm_extract_epi16(i1, 2)));
      p[k + 6] = colour(k + 6, static_cast<uint32_t>(_mm_extract_epi16(i1, 4)));
      p[k + 7] = colour(k + 7, static_cast<uint32_t>(_mm_extract_epi16(i1, 6)));
      u0 = _mm_add_epi32(u0, du8), v0 = _mm_add_epi32(v0, dv8);
      u1 = _mm_add_epi32(u1, du8), v1 = _mm_add_epi32(v1, dv8);
    }
    u = static_cast<uint32_t>(_mm_cvtsi128_si32(u0));
    v = static_cast<uint32_t>(_mm_cvtsi128_si32(v0));
  }
#endif
  for (; k < n; ++k, u += du, v += dv) p[k] = colour(k, TexelOffset(u, v));
}

// TexelPixels with an interpolated intensity: p[k] = colour(k, texel offset, row) where row is
// the level row offset (LevelIndices<true>'s) of intensity i + k di with the dither of phase + k.
template <class Colour>
inline void TexelLevelPixels(uint16_t* p, int n, uint32_t u, uint32_t du, uint32_t v, uint32_t dv,
                             uint32_t i, uint32_t di, uint32_t phase, Colour colour) {
  int k = 0;
#if defined(__SSE2__)
  if (n >= 8) {
    __m128i u0 = Ramp4(u, du), v0 = Ramp4(v, dv);
    const __m128i du4 = _mm_set1_epi32(static_cast<int>(du << 2));
    const __m128i dv4 = _mm_set1_epi32(static_cast<int>(dv << 2));
    __m128i u1 = _mm_add_epi32(u0, du4), v1 = _mm_add_epi32(v0, dv4);
    const __m128i du8 = _mm_slli_epi32(du4, 1), dv8 = _mm_slli_epi32(dv4, 1);
    constexpr int kH = static_cast<int>(kHalfLevel);
    // Eight is even, so the dither of a lane is the same in every step.
    const __m128i dither = phase & 1 ? _mm_set_epi32(0, kH, 0, kH) : _mm_set_epi32(kH, 0, kH, 0);
    __m128i i0 = _mm_add_epi32(Ramp4(i, di), dither);
    const __m128i di4 = _mm_set1_epi32(static_cast<int>(di << 2));
    __m128i i1 = _mm_add_epi32(i0, di4);
    const __m128i di8 = _mm_slli_epi32(di4, 1);
    // Eight pixels' offsets and rows in 16-bit lanes: the packs keep exact values, since the
    // high halves of u and v are 16-bit numbers and levels before masking below 512.
    const __m128i colMask = _mm_set1_epi16(0xFF), levelMask = _mm_set1_epi16(127),
                  top = _mm_set1_epi16(63), dark = _mm_set1_epi16(96);
    alignas(16) uint16_t offsets[8], rows[8];
    for (; k + 8 <= n; k += 8) {
      const __m128i col =
          _mm_and_si128(_mm_packs_epi32(_mm_srai_epi32(u0, 16), _mm_srai_epi32(u1, 16)), colMask);
      const __m128i row =
          _mm_slli_epi16(_mm_packs_epi32(_mm_srai_epi32(v0, 16), _mm_srai_epi32(v1, 16)), 8);
      const __m128i level =
          _mm_and_si128(_mm_packs_epi32(_mm_srli_epi32(i0, 23), _mm_srli_epi32(i1, 23)), levelMask);
      const __m128i kept = _mm_cmplt_epi16(level, dark);
      _mm_store_si128(reinterpret_cast<__m128i*>(offsets), _mm_or_si128(row, col));
      _mm_store_si128(reinterpret_cast<__m128i*>(rows),
                      _mm_slli_epi16(_mm_and_si128(_mm_min_epi16(level, top), kept), 8));
      for (int j = 0; j < 8; ++j) p[k + j] = colour(k + j, offsets[j], rows[j]);
      u0 = _mm_add_epi32(u0, du8), v0 = _mm_add_epi32(v0, dv8);
      u1 = _mm_add_epi32(u1, du8), v1 = _mm_add_epi32(v1, dv8);
      i0 = _mm_add_epi32(i0, di8), i1 = _mm_add_epi32(i1, di8);
    }
    u = static_cast<uint32_t>(_mm_cvtsi128_si32(u0));
    v = static_cast<uint32_t>(_mm_cvtsi128_si32(v0));
    i += di * static_cast<uint32_t>(k);
  }
#endif
  for (; k < n; ++k, u += du, v += dv, i += di) {
    const uint32_t d = (phase + static_cast<uint32_t>(k)) & 1 ? kHalfLevel : 0;
    const uint32_t level = ((i + d) >> 23) & 127;
    p[k] = colour(k, TexelOffset(u, v), (level < 64 ? level : level < 96 ? 63 : 0) << 8);
  }
}

// out[k] = start + k step (wrapped), k < kSpanBlock.
inline void RampValues(uint32_t start, uint32_t step, int32_t* out) {
#if defined(__SSE2__)
  __m128i r = Ramp4(start, step);
  const __m128i step4 = _mm_set1_epi32(static_cast<int>(step << 2));
  for (int k = 0; k < kSpanBlock; k += 4) {
    _mm_store_si128(reinterpret_cast<__m128i*>(out + k), r);
    r = _mm_add_epi32(r, step4);
  }
#else
  for (int k = 0; k < kSpanBlock; ++k, start += step) out[k] = static_cast<int32_t>(start);
#endif
}

// The level index ((I_k + dither_k) >> 23) & 127 of every pixel of a block, from its
// intensities; the dither is half a level on the pixels of odd phase + k. With rows set, the
// index becomes its level row's offset (RowOf: 0..63 themselves, 64..95 the brightest level,
// 96..127 level 0, times 256); otherwise it is or'ed with base (a colour's column).
template <bool Rows>
inline void LevelIndices(const int32_t* intensity, uint32_t phase, uint32_t base, uint32_t* out) {
#if defined(__SSE2__)
  constexpr int kH = static_cast<int>(kHalfLevel);
  // Lane 0 is pixel k = 0: dithered when the phase is odd.
  const __m128i dither = phase & 1 ? _mm_set_epi32(0, kH, 0, kH) : _mm_set_epi32(kH, 0, kH, 0);
  const __m128i mask = _mm_set1_epi32(127), vbase = _mm_set1_epi32(static_cast<int>(base));
  for (int k = 0; k < kSpanBlock; k += 4) {
    const __m128i i = _mm_load_si128(reinterpret_cast<const __m128i*>(intensity + k));
    __m128i level = _mm_and_si128(_mm_srli_epi32(_mm_add_epi32(i, dither), 23), mask);
    if constexpr (Rows) {
      // Lanes hold 0..127, so the 16-bit minimum of their low halves is the 32-bit minimum.
      const __m128i kept = _mm_cmplt_epi32(level, _mm_set1_epi32(96));
      level = _mm_and_si128(_mm_min_epi16(level, _mm_set1_epi32(63)), kept);
      level = _mm_slli_epi32(level, 8);
    } else {
      level = _mm_or_si128(level, vbase);
    }
    _mm_store_si128(reinterpret_cast<__m128i*>(out + k), level);
  }
#else
  uint32_t d = phase & 1 ? kHalfLevel : 0;
  for (int k = 0; k < kSpanBlock; ++k, d ^= kHalfLevel) {
    const uint32_t level = ((static_cast<uint32_t>(intensity[k]) + d) >> 23) & 127;
    if constexpr (Rows)
      out[k] = (level < 64 ? level : level < 96 ? 63 : 0) << 8;
    else
      out[k] = base | level;
  }
#endif
}

}  // namespace raster::detail
