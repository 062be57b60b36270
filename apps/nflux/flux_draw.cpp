#include "apps/nflux/flux_draw.h"

#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace nflux {

void DrawWave(const Picture& pic, const uint8_t* buffer, int32_t length) {
  if (!pic.pixels || !buffer || length <= 0 || pic.width <= 0 || pic.height <= 0) return;
  const int32_t half = pic.height / 2;
  const uint8_t* end = buffer + length;
  const uint8_t* p = buffer;
  while (p < end && *p != 128) ++p;
  int32_t columns = pic.width;
  if (end - p < columns) {
    if (length >= columns) {
      p = end - columns;
    } else {
      p = buffer;
      columns = length;
    }
  }
  auto colour = [&](int32_t x, int32_t y) {
    if (x >= pic.x0 && x <= pic.x1 && y >= pic.y0 && y <= pic.y1)
      pic.pixels[static_cast<int64_t>(y) * pic.pitch + x] = kTraceColour;
  };
  int32_t y = half + p[0] - 128;
  for (int32_t x = 0; x < columns; ++x) {
    const int32_t v = half + p[x] - 128;
    if (v >= y) {
      for (int32_t row = y; row <= v; ++row) colour(x, row);
      y = v + 1;
    } else {
      for (int32_t row = y; row >= v; --row) colour(x, row);
      y = v - 1;
    }
  }
}

namespace {

// The plain blur from column `x` of one row on, the value before it being `left`.
// (2c + ((c + left + below + above + 1) >> 2)) >> 2 is, nested floors folding into one,
// (a + left) >> 4 with a = 9c + below + above + 1, where left is the value just written
// for the pixel before. Folding once more, two pixels on is (16 a1 + a0 + left) >> 8,
// and so on: a group of four pixels hangs on the value before the group through one add
// and shift each, so the chain from pixel to pixel takes a quarter of the steps. Sums stay
// below 2806 x 4369 + 255 < 2^24. The pixels above a group must be written before it is
// read: the distance is at least the group's size, or the one-by-one loop runs.
void BlurRowFrom(uint8_t* row, int32_t x, int32_t width, int64_t d, uint32_t left) {
  constexpr int32_t kGroup = 4;
  uint8_t* p = row + x;
  if (d >= kGroup) {
    for (; x + kGroup <= width; x += kGroup, p += kGroup) {
      const uint32_t a0 = 9u * p[0] + p[d] + p[-d] + 1;
      const uint32_t a1 = 9u * p[1] + p[1 + d] + p[1 - d] + 1;
      const uint32_t a2 = 9u * p[2] + p[2 + d] + p[2 - d] + 1;
      const uint32_t a3 = 9u * p[3] + p[3 + d] + p[3 - d] + 1;
      const uint32_t s1 = (a1 << 4) + a0;
      const uint32_t s2 = (a2 << 8) + s1;
      const uint32_t s3 = (a3 << 12) + s2;
      p[0] = static_cast<uint8_t>((a0 + left) >> 4);
      p[1] = static_cast<uint8_t>((s1 + left) >> 8);
      p[2] = static_cast<uint8_t>((s2 + left) >> 12);
      left = (s3 + left) >> 16;
      p[3] = static_cast<uint8_t>(left);
    }
  }
  for (; x < width; ++x, ++p) {
    left = (9u * p[0] + p[d] + p[-d] + 1 + left) >> 4;
    *p = static_cast<uint8_t>(left);
  }
}

#if defined(__SSE2__)

constexpr int32_t kPad = 8;  // zero entries before a row's sums, read by the first lanes

// Six steps of the chain folded into one: pixel k is
//   (S + v) >> 24,  S = a[k] 16^5 + a[k-1] 16^4 + ... + a[k-5],  v = pixel k - 6,
// and as 0 <= v <= 255, it is S >> 24 itself whenever (S + 255) >> 24 is the same, which
// leaves out all but about one pixel in 65000 (S < 2806 x 1118481 + 255 < 2^32). So the
// lanes need not wait for one another; the rare pixel where the two differ, and the first
// six of a row, which hang on the row before, take the plain step afterwards, in order, so
// that the value before each of them is final by then.
//
// The sums use only pixels that this pass does not write: the row above (columns below
// `d`), the pixel itself and the one `d` on, which is at or beyond column `d`. So all the
// a of the columns 0 ... `count` - 1 (count <= d, a multiple of 16) are read before any
// pixel of the row is written.
void BlurRowWide(uint8_t* row, int32_t count, int64_t d, uint16_t* sums, uint16_t* pairs) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i one = _mm_set1_epi16(1);
  __m128i lastHigh = zero;  // the sums of the 8 columns before, for a[k - 1]
  for (int32_t x = 0; x < count; x += 16) {
    const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + x));
    const __m128i up = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + x - d));
    const __m128i down = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + x + d));
    const __m128i cLow = _mm_unpacklo_epi8(c, zero), cHigh = _mm_unpackhi_epi8(c, zero);
    const __m128i aLow = _mm_add_epi16(
        _mm_add_epi16(_mm_add_epi16(_mm_slli_epi16(cLow, 3), cLow),
                      _mm_add_epi16(_mm_unpacklo_epi8(up, zero), _mm_unpacklo_epi8(down, zero))),
        one);
    const __m128i aHigh = _mm_add_epi16(
        _mm_add_epi16(_mm_add_epi16(_mm_slli_epi16(cHigh, 3), cHigh),
                      _mm_add_epi16(_mm_unpackhi_epi8(up, zero), _mm_unpackhi_epi8(down, zero))),
        one);
    // 16 a[k] + a[k - 1] < 17 x 2806 fits 16 bits.
    const __m128i beforeLow = _mm_or_si128(_mm_slli_si128(aLow, 2), _mm_srli_si128(lastHigh, 14));
    const __m128i beforeHigh = _mm_or_si128(_mm_slli_si128(aHigh, 2), _mm_srli_si128(aLow, 14));
    lastHigh = aHigh;
    _mm_storeu_si128(reinterpret_cast<__m128i*>(sums + kPad + x), aLow);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(sums + kPad + x + 8), aHigh);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(pairs + kPad + x),
                     _mm_add_epi16(_mm_slli_epi16(aLow, 4), beforeLow));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(pairs + kPad + x + 8),
                     _mm_add_epi16(_mm_slli_epi16(aHigh, 4), beforeHigh));
  }
  const __m128i bound = _mm_set1_epi32(255);
  const uint32_t before = row[-1];
  for (int32_t x = 0; x < count; x += 16) {
    __m128i low[2], high[2];
    for (int half = 0; half < 2; ++half) {
      const uint16_t* t = pairs + kPad + x + 8 * half;
      const __m128i t0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(t));
      const __m128i t2 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(t - 2));
      const __m128i t4 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(t - 4));
      // S = pair[k] 2^16 + pair[k - 2] 2^8 + pair[k - 4].
      const __m128i s0 = _mm_add_epi32(_mm_unpacklo_epi16(t4, t0),
                                       _mm_slli_epi32(_mm_unpacklo_epi16(t2, zero), 8));
      const __m128i s1 = _mm_add_epi32(_mm_unpackhi_epi16(t4, t0),
                                       _mm_slli_epi32(_mm_unpackhi_epi16(t2, zero), 8));
      low[half] = _mm_packs_epi32(_mm_srli_epi32(s0, 24), _mm_srli_epi32(s1, 24));
      high[half] = _mm_packs_epi32(_mm_srli_epi32(_mm_add_epi32(s0, bound), 24),
                                   _mm_srli_epi32(_mm_add_epi32(s1, bound), 24));
    }
    const __m128i v = _mm_packus_epi16(low[0], low[1]);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(row + x), v);
    uint32_t open = ~static_cast<uint32_t>(
                        _mm_movemask_epi8(_mm_cmpeq_epi8(v, _mm_packus_epi16(high[0], high[1])))) &
                    0xFFFFu;
    if (x == 0) {
      uint32_t left = before;
      for (int32_t k = 0; k < 6; ++k)
        row[k] = static_cast<uint8_t>(left = (sums[kPad + k] + left) >> 4);
      open &= ~0x3Fu;
    }
    while (open) {
      const int32_t k = x + __builtin_ctz(open);
      open &= open - 1;
      row[k] = static_cast<uint8_t>((sums[kPad + k] + row[k - 1]) >> 4);
    }
  }
}

#endif

}  // namespace

void Blur(uint8_t* pixels, int32_t width, int32_t height, int32_t pitch, int32_t neighbour) {
  if (!pixels || width <= 0 || height < 3) return;
  if (neighbour < 0) neighbour = 0;
  if (neighbour > pitch) neighbour = pitch;
  const int64_t d = neighbour;
#if defined(__SSE2__)
  // The wide pass covers the columns whose pixel above lies in the row before, in blocks of
  // 16; the rest of the row follows one by one, as the plain rule reads it from memory.
  const int32_t wide = (width < neighbour ? width : neighbour) & ~15;
  static thread_local std::vector<uint16_t> scratch;
  if (wide > 0 && scratch.size() < 2 * static_cast<size_t>(wide + kPad))
    scratch.assign(2 * static_cast<size_t>(wide + kPad), 0);
  uint16_t* sums = scratch.data();
  uint16_t* pairs = sums + wide + kPad;
#else
  const int32_t wide = 0;
#endif
  for (int32_t row = 1; row < height - 1; ++row) {
    uint8_t* p = pixels + static_cast<int64_t>(row) * pitch;
#if defined(__SSE2__)
    if (wide > 0) BlurRowWide(p, wide, d, sums, pairs);
#endif
    BlurRowFrom(p, wide, width, d, p[wide - 1]);
  }
}

}  // namespace nflux
