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
  static constexpr bool kNarrowValues = true;  // 0 .. kMaxIntensity
  int32_t Value(const ScreenVertex& v, int) const {
    return v.intensity < 0 ? 0 : v.intensity > kMaxIntensity ? kMaxIntensity : v.intensity;
  }
};
struct NoValue {
  int32_t Value(const ScreenVertex&, int) const { return 0; }
};

#define NERIX_LANES __attribute__((target("avx512f,avx512bw,avx512vl")))

// What each row of a set-up small triangle draws, formed for all its rows at once (lane k is
// row r.y + k): its first pixel's column, the lanes it writes from there, and for the Gouraud
// rows the value and dither phase of that pixel. Positions are taken relative to the box's
// first column, where every edge position of the box fits 32 bits (below 17 x 2^16); values
// wrap in 32 bits as the scalar accumulators do. Rows that draw nothing (and the lanes past
// the last row) get no lanes and the clip's left column, so every row address stays inside
// the frame.
// The rows are read from lane 0 of each vector, which moves on by one lane per row, rather than
// from memory, where reading a lane just stored waits for the whole vector's store.
struct RowLanes {
  __m512i x0;
  __m512i lanes;  // the first count lanes: (1 << count) - 1
  __m512i at;
  uint32_t odd;  // bit k: x + y of row k's first pixel is odd
};

// start + k * step for lane k of steps, wrapped to 32 bits.
NERIX_LANES inline __m512i Along(int64_t start, int64_t step, __m512i steps) {
  return _mm512_add_epi32(_mm512_set1_epi32(Low32(start)),
                          _mm512_mullo_epi32(steps, _mm512_set1_epi32(Low32(step))));
}

// A clip column relative to the box, held to -1 .. 17: beyond those it cuts nothing more.
NERIX_LANES inline __m512i Relative(int64_t column, int64_t firstColumn) {
  const int64_t c = column - firstColumn;
  return _mm512_set1_epi32(static_cast<int32_t>(c < -1 ? -1 : c > 17 ? 17 : c));
}

template <bool Values>
NERIX_LANES inline void FormRowLanes(const PixelTarget16& t, const SmallRows& r,
                                     int64_t firstColumn, RowLanes* out) {
  const int64_t origin = firstColumn * 65536;
  const __m512i k = _mm512_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
  const __m512i turn = _mm512_set1_epi32(static_cast<int32_t>(r.lowerY - r.y));
  const __mmask16 lower = _mm512_cmpge_epi32_mask(k, turn);
  const __mmask16 rows =
      _mm512_cmplt_epi32_mask(k, _mm512_set1_epi32(static_cast<int32_t>(r.rows)));
  const __m512i kLower = _mm512_sub_epi32(k, turn);
  __m512i xS = Along(r.xS - origin, r.dS, k);
  xS = _mm512_mask_mov_epi32(xS, lower, Along(r.bx - origin, r.dD, kLower));
  const __m512i xL = Along(r.xL - origin, r.dL, k);
  const __m512i xa = _mm512_srai_epi32(_mm512_min_epi32(xS, xL), 16);
  const __m512i xb = _mm512_srai_epi32(_mm512_max_epi32(xS, xL), 16);
  const __m512i x0 = _mm512_max_epi32(xa, Relative(t.clipLeft, firstColumn));
  const __m512i x1 = _mm512_min_epi32(xb, Relative(int64_t(t.clipRight) + 1, firstColumn));
  const __mmask16 drawn = _mm512_mask_cmpgt_epi32_mask(rows, x1, x0);
  const __m512i count = _mm512_maskz_sub_epi32(drawn, x1, x0);
  const __m512i one = _mm512_set1_epi32(1);
  out->lanes = _mm512_sub_epi32(_mm512_sllv_epi32(one, count), one);
  out->x0 = _mm512_mask_add_epi32(_mm512_set1_epi32(t.clipLeft), drawn, x0,
                                  _mm512_set1_epi32(static_cast<int32_t>(firstColumn)));
  if constexpr (Values) {
    __m512i value = Along(r.value, r.step, k);
    if (r.valueTurns)
      value = _mm512_mask_mov_epi32(value, lower, Along(r.lowerValue, r.lowerStep, kLower));
    const __m512i at = _mm512_add_epi32(
        value, _mm512_mullo_epi32(_mm512_sub_epi32(x0, xa), _mm512_set1_epi32(r.gradient)));
    out->at = at;
    const __m512i parity = _mm512_set1_epi32(static_cast<int32_t>((firstColumn + r.y) & 1));
    out->odd = _mm512_test_epi32_mask(_mm512_add_epi32(_mm512_add_epi32(x0, k), parity), one);
  }
}

// The box's first column: every edge position of the triangle lies at or right of it.
inline int64_t FirstColumn(const ScreenVertex* a, const ScreenVertex* b, const ScreenVertex* c) {
  return std::min(int64_t(a->screenX), std::min(int64_t(b->screenX), int64_t(c->screenX))) >> 16;
}

}  // namespace

// Rows go in pairs: each row's 16 lanes of values (the row's first value plus the ramp of its
// phase: k steps of the gradient and the dither of pixel k), the level indices of both rows
// packed into one vector of 32 words by one permute taking the high word of every value, looked
// up in the column held in four registers of 32 levels (indices 0..63 from the first two,
// 64..127 from the other two, bit 6 choosing), and one masked store per row. A last odd row
// takes the same steps with the second row's lanes unused.
alignas(64) constexpr int16_t kHighWords[32] = {1,  3,  5,  7,  9,  11, 13, 15, 17, 19, 21,
                                                23, 25, 27, 29, 31, 33, 35, 37, 39, 41, 43,
                                                45, 47, 49, 51, 53, 55, 57, 59, 61, 63};

NERIX_LANES void FillGouraudSmall16Lanes(const PixelTarget16& t, const ScreenVertex* a,
                                         const ScreenVertex* b, const ScreenVertex* c,
                                         const uint16_t* column) {
  SmallRows r;
  if (!SetUpSmallRows<1>(t, a, b, c, ClampedIntensity{}, &r)) return;
  RowLanes rows;
  FormRowLanes<true>(t, r, FirstColumn(a, b, c), &rows);
  const __m512i c0 = _mm512_loadu_si512(column), c1 = _mm512_loadu_si512(column + 32);
  const __m512i c2 = _mm512_loadu_si512(column + 64), c3 = _mm512_loadu_si512(column + 96);
  const __m512i ramp =
      _mm512_mullo_epi32(_mm512_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15),
                         _mm512_set1_epi32(r.gradient));
  const __m512i half = _mm512_set1_epi32(int32_t(1) << 22);
  alignas(64) __m512i ramps[2];
  ramps[0] = _mm512_mask_add_epi32(ramp, 0xAAAA, ramp, half);
  ramps[1] = _mm512_mask_add_epi32(ramp, 0x5555, ramp, half);
  const __m512i bit6 = _mm512_set1_epi16(64);
  const __m512i highWords = _mm512_load_si512(kHighWords);
  const __m512i second = _mm512_set1_epi32(1);
  // The pitch is held here: the stores could otherwise alias the target and make every row
  // read it anew.
  const int64_t pitch = t.pitchPixels;
  uint16_t* row = t.pixels + r.y * pitch;
  uint32_t odd = rows.odd;
  __m512i x0 = rows.x0, lanes = rows.lanes, at = rows.at;
  for (int64_t k = 0; k < r.rows; k += 2, row += 2 * pitch, odd >>= 2) {
    // Lanes 0 and 1 of the row vectors: this row's and the next one's.
    const auto x0Pair = static_cast<uint64_t>(_mm_cvtsi128_si64(_mm512_castsi512_si128(x0)));
    const auto lanePair = static_cast<uint64_t>(_mm_cvtsi128_si64(_mm512_castsi512_si128(lanes)));
    const __m512i v0 =
        _mm512_add_epi32(_mm512_broadcastd_epi32(_mm512_castsi512_si128(at)), ramps[odd & 1]);
    const __m512i v1 =
        _mm512_add_epi32(_mm512_permutexvar_epi32(second, at), ramps[(odd >> 1) & 1]);
    x0 = _mm512_alignr_epi32(x0, x0, 2);
    lanes = _mm512_alignr_epi32(lanes, lanes, 2);
    at = _mm512_alignr_epi32(at, at, 2);
    const __m512i index = _mm512_srli_epi16(_mm512_permutex2var_epi16(v0, highWords, v1), 7);
    const __m512i low = _mm512_permutex2var_epi16(c0, index, c1);
    const __m512i high = _mm512_permutex2var_epi16(c2, index, c3);
    const __m512i pixels = _mm512_mask_blend_epi16(_mm512_test_epi16_mask(index, bit6), low, high);
    _mm256_mask_storeu_epi16(row + static_cast<uint32_t>(x0Pair), static_cast<__mmask16>(lanePair),
                             _mm512_castsi512_si256(pixels));
    // Past the last row its lanes are empty and its column the clip's left one, but the row
    // itself may lie below the frame: it is not addressed.
    if (k + 1 < r.rows)
      _mm256_mask_storeu_epi16(row + pitch + static_cast<uint32_t>(x0Pair >> 32),
                               static_cast<__mmask16>(lanePair >> 32),
                               _mm512_extracti64x4_epi64(pixels, 1));
  }
}

NERIX_LANES void FillFlatSmall16Lanes(const PixelTarget16& t, const ScreenVertex* a,
                                      const ScreenVertex* b, const ScreenVertex* c,
                                      uint16_t value) {
  SmallRows r;
  if (!SetUpSmallRows<0>(t, a, b, c, NoValue{}, &r)) return;
  RowLanes rows;
  FormRowLanes<false>(t, r, FirstColumn(a, b, c), &rows);
  const __m256i v = _mm256_set1_epi16(static_cast<short>(value));
  const int64_t pitch = t.pitchPixels;  // held, as in the Gouraud rows
  uint16_t* row = t.pixels + r.y * pitch;
  for (int64_t k = 0; k < r.rows; ++k, row += pitch) {
    const int32_t x0 = _mm_cvtsi128_si32(_mm512_castsi512_si128(rows.x0));
    const auto lanes =
        static_cast<__mmask16>(_mm_cvtsi128_si32(_mm512_castsi512_si128(rows.lanes)));
    rows.x0 = _mm512_alignr_epi32(rows.x0, rows.x0, 1);
    rows.lanes = _mm512_alignr_epi32(rows.lanes, rows.lanes, 1);
    _mm256_mask_storeu_epi16(row + x0, lanes, v);
  }
}

#else
void FillGouraudSmall16Lanes(const PixelTarget16&, const ScreenVertex*, const ScreenVertex*,
                             const ScreenVertex*, const uint16_t*) {}
void FillFlatSmall16Lanes(const PixelTarget16&, const ScreenVertex*, const ScreenVertex*,
                          const ScreenVertex*, uint16_t) {}
#endif

}  // namespace raster::detail
