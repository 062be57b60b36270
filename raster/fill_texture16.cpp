// Affine texture filler: u and v are interpolated linearly in screen space (no perspective
// correction) and wrap every 256 texels; each texel goes through one colour row of the shade
// table.
#include "raster/fillers16.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#include "raster/triangle_walk16.h"

namespace raster {
namespace {

#if defined(__SSE2__)
// Low 32 bits of the lane products (SSE2 has no 32-bit multiply-low).
inline __m128i MulLo32(__m128i a, __m128i b) {
  const __m128i even = _mm_mul_epu32(a, b);
  const __m128i odd = _mm_mul_epu32(_mm_srli_epi64(a, 32), _mm_srli_epi64(b, 32));
  return _mm_unpacklo_epi32(_mm_shuffle_epi32(even, 0x08), _mm_shuffle_epi32(odd, 0x08));
}
#endif

struct TextureSpan {
  static constexpr int kCount = 2;
  const uint8_t* texels;
  const uint16_t* colours;
  int32_t Value(const ScreenVertex& v, int i) const { return i == 0 ? v.textureU : v.textureV; }
  void operator()(uint16_t* row, int32_t x0, int32_t count, int32_t, const uint32_t* values,
                  const int32_t* gradients) const {
    uint16_t* p = row + x0;
    uint32_t u = values[0], v = values[1];
    const uint32_t du = static_cast<uint32_t>(gradients[0]);
    const uint32_t dv = static_cast<uint32_t>(gradients[1]);
    const uint8_t* tex = texels;
    const uint16_t* col = colours;
#if defined(__SSE2__)
    if (count >= 8) {
      // Texel offsets of eight pixels at a time in 32-bit lanes that wrap exactly like the
      // scalar u and v; the two table reads per pixel stay scalar.
      const __m128i lane = _mm_set_epi32(3, 2, 1, 0);
      const __m128i vdu = _mm_set1_epi32(static_cast<int>(du));
      const __m128i vdv = _mm_set1_epi32(static_cast<int>(dv));
      __m128i u0 = _mm_add_epi32(_mm_set1_epi32(static_cast<int>(u)), MulLo32(lane, vdu));
      __m128i v0 = _mm_add_epi32(_mm_set1_epi32(static_cast<int>(v)), MulLo32(lane, vdv));
      __m128i u1 = _mm_add_epi32(u0, _mm_slli_epi32(vdu, 2));
      __m128i v1 = _mm_add_epi32(v0, _mm_slli_epi32(vdv, 2));
      const __m128i du8 = _mm_slli_epi32(vdu, 3), dv8 = _mm_slli_epi32(vdv, 3);
      const __m128i rowMask = _mm_set1_epi32(0xFF00), colMask = _mm_set1_epi32(0xFF);
      for (; count >= 8; count -= 8, p += 8) {
        const __m128i i0 = _mm_or_si128(_mm_and_si128(_mm_srli_epi32(v0, 8), rowMask),
                                        _mm_and_si128(_mm_srli_epi32(u0, 16), colMask));
        const __m128i i1 = _mm_or_si128(_mm_and_si128(_mm_srli_epi32(v1, 8), rowMask),
                                        _mm_and_si128(_mm_srli_epi32(u1, 16), colMask));
        p[0] = col[tex[_mm_extract_epi16(i0, 0)]];
        p[1] = col[tex[_mm_extract_epi16(i0, 2)]];
        p[2] = col[tex[_mm_extract_epi16(i0, 4)]];
        p[3] = col[tex[_mm_extract_epi16(i0, 6)]];
        p[4] = col[tex[_mm_extract_epi16(i1, 0)]];
        p[5] = col[tex[_mm_extract_epi16(i1, 2)]];
        p[6] = col[tex[_mm_extract_epi16(i1, 4)]];
        p[7] = col[tex[_mm_extract_epi16(i1, 6)]];
        u0 = _mm_add_epi32(u0, du8), v0 = _mm_add_epi32(v0, dv8);
        u1 = _mm_add_epi32(u1, du8), v1 = _mm_add_epi32(v1, dv8);
      }
      u = static_cast<uint32_t>(_mm_cvtsi128_si32(u0));
      v = static_cast<uint32_t>(_mm_cvtsi128_si32(v0));
    }
#endif
    for (; count > 0; --count, ++p) {
      // Row (v >> 16) & 255 is at byte offset ((v >> 16) & 255) * 256 = (v >> 8) & 0xFF00.
      *p = col[tex[((v >> 8) & 0xFF00u) | ((u >> 16) & 0xFFu)]];
      u += du;
      v += dv;
    }
  }
};

}  // namespace

void FillTexture16(const PixelTarget16& target, const ScreenVertex& a, const ScreenVertex& b,
                   const ScreenVertex& c, const uint8_t* texels, const uint16_t* colours) {
  TextureSpan span{texels, colours};
  detail::WalkTriangle(target, &a, &b, &c, span);
}

}  // namespace raster
