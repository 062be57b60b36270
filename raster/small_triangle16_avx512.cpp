#include "raster/small_triangle16_avx512.h"

#include "raster/fillers16.h"
#include "raster/small_triangle16.h"

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#define NERIX_SMALL_LANES 1
// g++ 12 takes the undefined registers inside its own AVX-512 intrinsics for uninitialised
// values of this file's.
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

namespace raster::detail {

#if defined(NERIX_SMALL_LANES)
namespace {

struct ClampedIntensity {
  int32_t Value(const ScreenVertex& v, int) const {
    return v.intensity < 0 ? 0 : v.intensity > kMaxIntensity ? kMaxIntensity : v.intensity;
  }
};
struct NoValue {
  int32_t Value(const ScreenVertex&, int) const { return 0; }
};

// The mask of the first n lanes, 1 <= n <= 16.
__attribute__((target("avx512f"))) inline __mmask16 FirstLanes(int32_t n) {
  return static_cast<__mmask16>(0xFFFFu >> (16 - n));
}

#define NERIX_LANES __attribute__((target("avx512f,avx512bw,avx512vl")))

// One row of a Gouraud triangle per vector: the column in four registers of 32 levels (indices
// 0..63 from the first two, 64..127 from the other two, bit 6 choosing), and the lanes' offsets
// from the row's first pixel: k steps of the gradient plus the dither of pixel k, for a first
// pixel of even (0) or odd (1) phase. Sums wrap in 32 bits as the scalar accumulators do.
struct GouraudRow {
  __m512i c0, c1, c2, c3, ramps[2];
  uint32_t sixteenSteps;
  NERIX_LANES void Begin(const uint16_t* column, int32_t gradient) {
    c0 = _mm512_loadu_si512(column), c1 = _mm512_loadu_si512(column + 32);
    c2 = _mm512_loadu_si512(column + 64), c3 = _mm512_loadu_si512(column + 96);
    const __m512i lanes = _mm512_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
    const __m512i ramp = _mm512_mullo_epi32(lanes, _mm512_set1_epi32(gradient));
    const __m512i half = _mm512_set1_epi32(int32_t(1) << 22);
    ramps[0] = _mm512_mask_add_epi32(ramp, 0xAAAA, ramp, half);
    ramps[1] = _mm512_mask_add_epi32(ramp, 0x5555, ramp, half);
    sixteenSteps = static_cast<uint32_t>(gradient) << 4;
  }
  NERIX_LANES void operator()(uint16_t* p, int32_t x0, int32_t count, uint32_t y,
                              uint32_t at) const {
    // Sixteen is even: every block of a row has the row's phase.
    const __m512i lane = ramps[(static_cast<uint32_t>(x0) + y) & 1];
    const __m512i bit6 = _mm512_set1_epi16(64);
    for (;;) {
      const __m512i v = _mm512_add_epi32(_mm512_set1_epi32(static_cast<int32_t>(at)), lane);
      const __m512i index = _mm512_castsi256_si512(_mm512_cvtepi32_epi16(_mm512_srli_epi32(v, 23)));
      const __m512i low = _mm512_permutex2var_epi16(c0, index, c1);
      const __m512i high = _mm512_permutex2var_epi16(c2, index, c3);
      const __m256i pixels = _mm512_castsi512_si256(
          _mm512_mask_blend_epi16(_mm512_test_epi16_mask(index, bit6), low, high));
      if (count <= 16) {
        _mm256_mask_storeu_epi16(p + x0, FirstLanes(count), pixels);
        return;
      }
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(p + x0), pixels);
      x0 += 16, count -= 16, at += sixteenSteps;
    }
  }
};

struct FlatRow {
  __m256i value;
  NERIX_LANES void operator()(uint16_t* p, int32_t x0, int32_t count, uint32_t, uint32_t) const {
    for (; count > 16; x0 += 16, count -= 16)
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(p + x0), value);
    _mm256_mask_storeu_epi16(p + x0, FirstLanes(count), value);
  }
};

}  // namespace

bool SmallTrianglesHaveWordLanes() {
  static const bool has = __builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("avx512vl");
  return has;
}

__attribute__((target("avx512f,avx512bw,avx512vl"))) void FillGouraudSmall16Lanes(
    const PixelTarget16& t, const ScreenVertex* a, const ScreenVertex* b, const ScreenVertex* c,
    const uint16_t* column) {
  SmallRows r;
  if (!SetUpSmallRows<1>(t, a, b, c, ClampedIntensity{}, &r)) return;
  GouraudRow row;
  row.Begin(column, r.gradient);
  ForEachSmallRow(t, r, row);
}

__attribute__((target("avx512f,avx512bw,avx512vl"))) void FillFlatSmall16Lanes(
    const PixelTarget16& t, const ScreenVertex* a, const ScreenVertex* b, const ScreenVertex* c,
    uint16_t value) {
  SmallRows r;
  if (!SetUpSmallRows<0>(t, a, b, c, NoValue{}, &r)) return;
  FlatRow row;
  row.value = _mm256_set1_epi16(static_cast<short>(value));
  ForEachSmallRow(t, r, row);
}

#else
bool SmallTrianglesHaveWordLanes() { return false; }
void FillGouraudSmall16Lanes(const PixelTarget16&, const ScreenVertex*, const ScreenVertex*,
                             const ScreenVertex*, const uint16_t*) {}
void FillFlatSmall16Lanes(const PixelTarget16&, const ScreenVertex*, const ScreenVertex*,
                          const ScreenVertex*, uint16_t) {}
#endif

}  // namespace raster::detail
