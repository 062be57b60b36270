/*
 * Fills a triangle with one 16-bit value, writing each row's span with 32-byte stores.
 * FillFlat16Avx2 passes WalkTriangle a span object that holds the value and fills one row per
 * call. It does not test the processor itself, so CpuHasAvx2 must have returned true first.
 */
#include "raster/fill_flat16_avx2.h"

#if defined(NERIX_RASTER_HAVE_AVX2)
#include <immintrin.h>

#include "raster/triangle_walk16.h"

namespace raster::detail {
namespace {

__attribute__((target("avx2"))) inline void Fill16Avx2(uint16_t* p, int32_t count, uint16_t value) {
  // A shorter span has no room for even one 16-pixel store; a count of zero or less writes
  // nothing.
  if (count < 16) {
    for (; count > 0; --count) *p++ = value;
    return;
  }
  const __m256i v = _mm256_set1_epi16(static_cast<short>(value));
  uint16_t* const end = p + count;
  // One unaligned store covers the head, then aligned stores, and a last unaligned one that
  // overlaps the end.
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), v);
  // Rounds p + 32 bytes down to a multiple of 32. If p ends in 0x06, q ends in 0x20, 13 pixels on,
  // within the 16 already stored.
  uint16_t* q = reinterpret_cast<uint16_t*>((reinterpret_cast<uintptr_t>(p) + 32) & ~uintptr_t(31));
  for (; q + 64 <= end; q += 64) {
    _mm256_store_si256(reinterpret_cast<__m256i*>(q), v);
    _mm256_store_si256(reinterpret_cast<__m256i*>(q + 16), v);
    _mm256_store_si256(reinterpret_cast<__m256i*>(q + 32), v);
    _mm256_store_si256(reinterpret_cast<__m256i*>(q + 48), v);
  }
  for (; q + 16 <= end; q += 16) _mm256_store_si256(reinterpret_cast<__m256i*>(q), v);
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(end - 16), v);
}

struct FlatSpanAvx2 {
  static constexpr int kCount = 0;
  uint16_t value;
  int32_t Value(const ScreenVertex&, int) const { return 0; }
  __attribute__((target("avx2"))) void operator()(uint16_t* row, int32_t x0, int32_t count, int32_t,
                                                  const uint32_t*, const int32_t*) const {
    Fill16Avx2(row + x0, count, value);
  }
};

}  // namespace

bool CpuHasAvx2() {
  // The static makes the query run once, even when several threads call first.
  static const bool has = __builtin_cpu_supports("avx2");
  return has;
}

__attribute__((target("avx2"))) void FillFlat16Avx2(const PixelTarget16& target,
                                                    const ScreenVertex& a, const ScreenVertex& b,
                                                    const ScreenVertex& c, uint16_t value) {
  FlatSpanAvx2 span{value};
  WalkTriangle(target, &a, &b, &c, span);
}

}  // namespace raster::detail
#endif
