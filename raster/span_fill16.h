// Wide-store span primitives for 16-bit pixels (internal to raster/): a run of one value, and a
// run mixed 50 % with what is already there. A flat span is a fill of one value, so it is
// stored 16 bytes at a time where the target allows.
#pragma once

#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace raster::detail {

inline void Fill16(uint16_t* p, int32_t count, uint16_t value) {
#if defined(__SSE2__)
  if (count >= 16) {
    // Head up to 16-byte alignment, then aligned 64-byte blocks, then the tail.
    while (reinterpret_cast<uintptr_t>(p) & 15) {
      *p++ = value;
      --count;
    }
    const __m128i v = _mm_set1_epi16(static_cast<short>(value));
    for (; count >= 32; count -= 32, p += 32) {
      _mm_store_si128(reinterpret_cast<__m128i*>(p), v);
      _mm_store_si128(reinterpret_cast<__m128i*>(p + 8), v);
      _mm_store_si128(reinterpret_cast<__m128i*>(p + 16), v);
      _mm_store_si128(reinterpret_cast<__m128i*>(p + 24), v);
    }
    for (; count >= 8; count -= 8, p += 8) _mm_store_si128(reinterpret_cast<__m128i*>(p), v);
  }
#else
  if (count >= 8) {
    const uint64_t v4 = value * 0x0001000100010001ull;
    for (; count >= 4; count -= 4, p += 4) std::memcpy(p, &v4, 8);
  }
#endif
  for (; count > 0; --count) *p++ = value;
}

// p[i] = ((value & halfMask) + (p[i] & halfMask)) >> 1
inline void Blend16(uint16_t* p, int32_t count, uint16_t value, uint16_t halfMask) {
  const uint16_t half = static_cast<uint16_t>((value & halfMask) >> 1);
#if defined(__SSE2__)
  const __m128i vh = _mm_set1_epi16(static_cast<short>(half));
  const __m128i m = _mm_set1_epi16(static_cast<short>(halfMask));
  for (; count >= 8; count -= 8, p += 8) {
    __m128i old = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    old = _mm_srli_epi16(_mm_and_si128(old, m), 1);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(p), _mm_add_epi16(old, vh));
  }
#endif
  // (a & m) + (b & m) never carries past bit 15 and both addends are even, so halving each
  // first gives the same sum.
  for (; count > 0; --count, ++p) *p = static_cast<uint16_t>(half + ((*p & halfMask) >> 1));
}

// t[i] = avg(a[i], b[i]) for i < count; t may equal a (b is read before t is written).
inline void Average16Rows(uint16_t* t, const uint16_t* a, const uint16_t* b, int64_t count,
                          uint16_t halfMask) {
  int64_t i = 0;
#if defined(__SSE2__)
  const __m128i m = _mm_set1_epi16(static_cast<short>(halfMask));
  for (; i + 8 <= count; i += 8) {
    __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + i));
    __m128i y = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + i));
    x = _mm_srli_epi16(_mm_and_si128(x, m), 1);
    y = _mm_srli_epi16(_mm_and_si128(y, m), 1);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(t + i), _mm_add_epi16(x, y));
  }
#endif
  for (; i < count; ++i)
    t[i] = static_cast<uint16_t>(((a[i] & halfMask) >> 1) + ((b[i] & halfMask) >> 1));
}

}  // namespace raster::detail
