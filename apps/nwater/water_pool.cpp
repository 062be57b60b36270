// Wave step, smoothing, rendering and source shapes of the water pool.
#include "apps/nwater/water_pool.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdlib>
#include <cstring>

#if defined(__x86_64__) && defined(__GNUC__)
// g++ 12's 512-bit intrinsics start from a deliberately undefined vector, which it then warns
// about where they are inlined.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wuninitialized"
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#include <immintrin.h>
#pragma GCC diagnostic pop
#endif

namespace water {
namespace {

constexpr int kRow = kWidth;

inline int32_t Wrap(int64_t v) {
  return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(v)));
}
inline int32_t AddWrap(int32_t a, int32_t b) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}
inline int32_t SubWrap(int32_t a, int32_t b) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b));
}
inline int32_t Clamp(int32_t v, int32_t limit) { return std::min(std::max(v, -limit), limit); }

// The part of the square of radius r around (x, y) that lies in the interior: offsets i
// (rows) and j (columns) from the centre, inclusive-exclusive.
struct Span {
  int64_t i0, i1, j0, j1;
};
Span Interior(int32_t x, int32_t y, int32_t r) {
  const int64_t rr = r;
  return Span{
      std::max<int64_t>(-rr, 1 - int64_t{y}), std::min<int64_t>(rr, kHeight - 1 - int64_t{y}),
      std::max<int64_t>(-rr, 1 - int64_t{x}), std::min<int64_t>(rr, kWidth - 1 - int64_t{x})};
}

// A negative coordinate becomes a random one: rand() mod (limit - 2r) + r + 1.
void Place(int32_t* x, int32_t* y, int32_t r) {
  if (*x < 0) *x = Wrap(RandomBelow(int64_t{255} - 2 * int64_t{r}) + int64_t{r} + 1);
  if (*y < 0) *y = Wrap(RandomBelow(int64_t{199} - 2 * int64_t{r}) + int64_t{r} + 1);
}

// trunc(4096 cos(n / 360)) for n = 0 ... 1023, the bump profile.
struct CosineTable {
  int32_t value[1024];
  CosineTable() {
    for (int n = 0; n < 1024; ++n)
      value[n] = static_cast<int32_t>(std::trunc(4096.0 * std::cos(n / 360.0)));
  }
};
const CosineTable& Cosines() {
  static const CosineTable table;
  return table;
}

// The offset from the start of the three copies of a steep cell's texel, with the
// displacement held to dx in -255 ... 255 and dy in -199 ... 199, which keeps it inside.
constexpr uint32_t kCopiesSize = 3u * kCells;

uint32_t HeldOffset(const uint32_t* cell, int32_t index) {
  const int32_t dx = Clamp(static_cast<int32_t>(cell[0] - cell[1]) >> 3, kMaxDx);
  const int32_t dy = Clamp(static_cast<int32_t>(cell[0] - cell[kRow]) >> 3, kMaxDy);
  return static_cast<uint32_t>(kCells + index + dy * kRow + dx);
}

// First pass over a row: the texel offsets from the start of the copies (and the shades) of
// all 256 columns, in wrapping 32-bit arithmetic that the compiler vectorises. The offsets
// are ORed together on the way: on a surface of ordinary slopes every offset stays below
// 2^17 (112 rows into the third copy), and only a row that reaches beyond is checked
// cell by cell, where a lookup that would leave the copies (only absurd slopes, |dy| beyond
// a picture height) is held at the nearest texel inside, so no lookup ever leaves the
// texture. Columns 0 and 255 are computed, never used.
//
// With kStep the same pass also makes the wave step's row of the other page (see Step): the
// two read the same cells of cur, so the tick walks the current page once.
template <bool kShaded, bool kStep = false>
[[gnu::always_inline]] inline void RowOffsets(const uint32_t* __restrict c, int row, int32_t shift,
                                              uint32_t* __restrict offsets,
                                              int32_t* __restrict shades,
                                              int32_t* __restrict o = nullptr, int stepShift = 0) {
  const uint32_t base = static_cast<uint32_t>(kCells + row);
  uint32_t all = 0;
  for (int x = 0; x < kWidth; ++x) {
    const int32_t d = static_cast<int32_t>(c[x] - c[x + 1]);
    const uint32_t dx = static_cast<uint32_t>(d >> 3);
    const uint32_t dy = static_cast<uint32_t>(static_cast<int32_t>(c[x] - c[x + kRow]) >> 3);
    const uint32_t offset = base + static_cast<uint32_t>(x) + (dy << 8) + dx;
    offsets[x] = offset;
    all |= offset;
    // t - s for a texel t in 0 ... 255 clamps the same with s held to -256 ... 256.
    if constexpr (kShaded) shades[x] = Clamp(d >> shift, 256);
    if constexpr (kStep) {
      const uint32_t sum = c[x + kRow] + c[x - kRow] + c[x + 1] + c[x - 1];
      const int32_t v = static_cast<int32_t>(static_cast<uint32_t>(static_cast<int32_t>(sum) >> 1) -
                                             static_cast<uint32_t>(o[x]));
      o[x] = SubWrap(v, v >> stepShift);
    }
  }
  if constexpr (kStep) {
    o[0] = 0;
    o[kWidth - 1] = 0;
  }
  static_assert(kCopiesSize > (1u << 17), "offsets below 2^17 are inside the copies");
  if (all >= (1u << 17)) [[unlikely]] {
    for (int x = 1; x < kWidth - 1; ++x)
      if (offsets[x] >= kCopiesSize) offsets[x] = HeldOffset(c + x, row + x);
  }
}

// The offsets of a row are kept with room past column 255: the last group of four fetches
// columns 253 ... 256, and 255 and 256 are fetched with the harmless offset 0 and dropped.
constexpr int kOffsetsRoom = kWidth + 4;

struct RowScratch {
  uint32_t offsets[kOffsetsRoom] = {};
  int32_t shades[kWidth];
  uint8_t texels[kOffsetsRoom];
};

// Second pass, one texel per interior pixel of the row, four at a time: the texels are put
// together in a register and stored at once, as single byte stores cost more than the loads.
[[gnu::always_inline]] inline void GatherTexels(uint32_t* offsets, const uint8_t* copies,
                                                uint8_t* texels) {
  offsets[kWidth - 1] = 0;  // computed for column 255, which keeps the picture
  for (int x = 1; x < kWidth - 1; x += 4) {
    const uint32_t group = uint32_t{copies[offsets[x]]} | uint32_t{copies[offsets[x + 1]]} << 8 |
                           uint32_t{copies[offsets[x + 2]]} << 16 |
                           uint32_t{copies[offsets[x + 3]]} << 24;
    if constexpr (std::endian::native == std::endian::little) {
      std::memcpy(texels + x, &group, 4);
    } else {
      for (int k = 0; k < 4; ++k) texels[x + k] = static_cast<uint8_t>(group >> (8 * k));
    }
  }
}

[[gnu::always_inline]] inline void GatherRow(RowScratch& s, const uint8_t* copies, uint8_t* f) {
  GatherTexels(s.offsets, copies, s.texels);
  std::memcpy(f + 1, s.texels + 1, kWidth - 2);
}

// The texels are fetched first, then shaded in a loop the compiler vectorises.
[[gnu::always_inline]] inline void ShadeRow(RowScratch& s, const uint8_t* copies, uint8_t* f) {
  GatherTexels(s.offsets, copies, s.texels);
  for (int x = 1; x < kWidth - 1; ++x)
    f[x] = static_cast<uint8_t>(std::clamp(s.texels[x] - s.shades[x], 0, 255));
}

template <bool kShaded>
[[gnu::always_inline]] inline void RenderRows(const int32_t* cur, const uint8_t* copies,
                                              uint8_t* frame, int32_t shift) {
  RowScratch s;
  for (int y = 1; y < kHeight - 1; ++y) {
    const int row = y * kRow;
    RowOffsets<kShaded>(reinterpret_cast<const uint32_t*>(cur) + row, row, shift, s.offsets,
                        s.shades);
    if constexpr (kShaded)
      ShadeRow(s, copies, frame + row);
    else
      GatherRow(s, copies, frame + row);
  }
}

template <bool kShaded>
void RenderNarrow(const int32_t* cur, const uint8_t* copies, uint8_t* frame, int32_t shift) {
  RenderRows<kShaded>(cur, copies, frame, shift);
}

// Rendering and the wave step in one sweep: each row's offsets and its step come from one pass
// over the current page, then its texels are fetched while the rows are still in the cache.
template <bool kShaded>
[[gnu::always_inline]] inline void TickRows(const int32_t* cur, int32_t* other,
                                            const uint8_t* copies, uint8_t* frame, int32_t shift,
                                            int stepShift) {
  RowScratch s;
  for (int y = 1; y < kHeight - 1; ++y) {
    const int row = y * kRow;
    RowOffsets<kShaded, true>(reinterpret_cast<const uint32_t*>(cur) + row, row, shift, s.offsets,
                              s.shades, other + row, stepShift);
    if constexpr (kShaded)
      ShadeRow(s, copies, frame + row);
    else
      GatherRow(s, copies, frame + row);
  }
}

template <bool kShaded>
void TickNarrow(const int32_t* cur, int32_t* other, const uint8_t* copies, uint8_t* frame,
                int32_t shift, int stepShift) {
  TickRows<kShaded>(cur, other, copies, frame, shift, stepShift);
}

// The wave step: other[i] := v - (v >> shift), v = ((four neighbours of cur) >> 1) - other[i].
// It runs over all 256 columns of a row, a trip count the compiler vectorises without a
// scalar remainder; its reads at columns 0 and 255 stay inside the page (they reach the
// neighbouring rows), and the two border cells of each written row are put back to 0
// afterwards, so only interior cells change.
[[gnu::always_inline]] inline void Step(const int32_t* __restrict cur, int32_t* __restrict other,
                                        int shift) {
  for (int y = 1; y < kHeight - 1; ++y) {
    const int row = y * kRow;
    // Unsigned sums wrap instead of overflowing.
    const uint32_t* c = reinterpret_cast<const uint32_t*>(cur) + row;
    int32_t* o = other + row;
    for (int x = 0; x < kWidth; ++x) {
      const uint32_t sum = c[x + kRow] + c[x - kRow] + c[x + 1] + c[x - 1];
      const int32_t v = static_cast<int32_t>(static_cast<uint32_t>(static_cast<int32_t>(sum) >> 1) -
                                             static_cast<uint32_t>(o[x]));
      o[x] = SubWrap(v, v >> shift);
    }
    o[0] = 0;
    o[kWidth - 1] = 0;
  }
}

void StepNarrow(const int32_t* cur, int32_t* other, int shift) { Step(cur, other, shift); }

// The same work for processors with 256-bit integer vectors, chosen at run time. The wave
// step is the loop above compiled for them; the rendering (with or without the step) is
// written with their instructions (see WideRows).
#if defined(__x86_64__) && defined(__GNUC__)
#define NERIX_WATER_WIDE 1

[[gnu::target("avx2")]] void StepWide(const int32_t* cur, int32_t* other, int shift) {
  Step(cur, other, shift);
}

// As in RowOffsets: a row whose offsets all stay below 2^17 is inside the copies, and only
// other rows are checked cell by cell.
constexpr uint32_t kSafeOffsets = 1u << 17;

[[gnu::target("avx2")]] inline __m256i Load8(const int32_t* at) {
  return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at));
}

struct WideCells {
  __m256i offsets, slope;  // texel offsets from the start of the copies; h - cur[i + 1]
  __m256i right, below;    // cur[i + 1], cur[i + 256], which the wave step reads as well
};

[[gnu::target("avx2")]] inline WideCells WideOffsets(const int32_t* c, __m256i base) {
  const __m256i h = Load8(c);
  const __m256i right = Load8(c + 1);
  const __m256i below = Load8(c + kRow);
  const __m256i slope = _mm256_sub_epi32(h, right);
  const __m256i dx = _mm256_srai_epi32(slope, 3);
  const __m256i dy = _mm256_srai_epi32(_mm256_sub_epi32(h, below), 3);
  return {_mm256_add_epi32(_mm256_add_epi32(base, _mm256_slli_epi32(dy, 8)), dx), slope, right,
          below};
}

// The wave step for eight cells of row c of cur into o, as Step makes it; cells holds the
// loads of the right and lower neighbours.
[[gnu::target("avx2")]] inline void WideStep(const int32_t* c, const WideCells& cells, int32_t* o,
                                             __m128i stepShift) {
  const __m256i sum = _mm256_add_epi32(_mm256_add_epi32(cells.below, Load8(c - kRow)),
                                       _mm256_add_epi32(cells.right, Load8(c - 1)));
  const __m256i v = _mm256_sub_epi32(_mm256_srai_epi32(sum, 1), Load8(o));
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(o),
                      _mm256_sub_epi32(v, _mm256_sra_epi32(v, stepShift)));
}

// What the vector pass leaves for a row's texel fetch: every offset safe to fetch (see
// WideRowPass::Finish) and, for shading, the held shades as 16-bit values.
// The 512-bit pass writes up to fifteen cells before and after the row (see WidestRowPass), so
// both arrays have room on either side.
struct WideScratch {
  static constexpr int kRoom = 16;
  uint32_t offsetRoom[kRoom + kWidth + kRoom];
  int16_t shadeRoom[kRoom + kWidth + kRoom];
  uint32_t* Offsets() { return offsetRoom + kRoom; }
  const uint32_t* Offsets() const { return offsetRoom + kRoom; }
  int16_t* Shades() { return shadeRoom + kRoom; }
  const int16_t* Shades() const { return shadeRoom + kRoom; }
};

// The vector pass over one row, sixteen cells at a time: offsets (and shades) into s, and the
// wave step into o when kStep.
template <bool kShaded, bool kStep>
struct WideRowPass {
  __m128i shiftCount, stepCount;

  [[gnu::target("avx2")]] inline __m256i Cells(const int32_t* c, int x, __m256i base,
                                               WideScratch& s, int32_t* o) const {
    const WideCells a = WideOffsets(c + x, base);
    const WideCells b = WideOffsets(c + x + 8, _mm256_add_epi32(base, _mm256_set1_epi32(8)));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(s.Offsets() + x), a.offsets);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(s.Offsets() + x + 8), b.offsets);
    if constexpr (kShaded) {
      // Shades held to -256 ... 256 fit 16 bits; packing interleaves the halves, the permute
      // puts the sixteen back in order.
      const __m256i packed = _mm256_packs_epi32(_mm256_sra_epi32(a.slope, shiftCount),
                                                _mm256_sra_epi32(b.slope, shiftCount));
      const __m256i held = _mm256_max_epi16(_mm256_min_epi16(packed, _mm256_set1_epi16(256)),
                                            _mm256_set1_epi16(-256));
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(s.Shades() + x),
                          _mm256_permute4x64_epi64(held, 0xD8));
    }
    if constexpr (kStep) {
      WideStep(c + x, a, o + x, stepCount);
      WideStep(c + x + 8, b, o + x + 8, stepCount);
    }
    return _mm256_or_si256(a.offsets, b.offsets);
  }

  // Offsets that would leave the copies are held inside, and those of columns 0 and 255
  // (never shown) are set to 0, so that every offset in s is safe to fetch.
  [[gnu::target("avx2")]] static inline void Finish(const int32_t* c, int row, __m256i all,
                                                    WideScratch& s, int32_t* o) {
    if constexpr (kStep) {
      o[0] = 0;
      o[kWidth - 1] = 0;
    }
    if (!_mm256_testz_si256(all, _mm256_set1_epi32(static_cast<int>(~(kSafeOffsets - 1)))))
        [[unlikely]] {
      for (int x = 1; x < kWidth - 1; ++x)
        if (s.Offsets()[x] >= kCopiesSize)
          s.Offsets()[x] = HeldOffset(reinterpret_cast<const uint32_t*>(c) + x, row + x);
    }
    s.Offsets()[0] = 0;
    s.Offsets()[kWidth - 1] = 0;
  }
};

// Sixteen texels inserted one by one into a vector register (fewer instructions than putting
// them together in a general register), shaded there and stored at once.
template <bool kShaded>
[[gnu::target("avx2")]] inline void Fetch16(const WideScratch& s, int x, const uint8_t* copies,
                                            uint8_t* f) {
  const uint32_t* o = s.Offsets() + x;
  __m128i t = _mm_cvtsi32_si128(copies[o[0]]);
  t = _mm_insert_epi8(t, copies[o[1]], 1);
  t = _mm_insert_epi8(t, copies[o[2]], 2);
  t = _mm_insert_epi8(t, copies[o[3]], 3);
  t = _mm_insert_epi8(t, copies[o[4]], 4);
  t = _mm_insert_epi8(t, copies[o[5]], 5);
  t = _mm_insert_epi8(t, copies[o[6]], 6);
  t = _mm_insert_epi8(t, copies[o[7]], 7);
  t = _mm_insert_epi8(t, copies[o[8]], 8);
  t = _mm_insert_epi8(t, copies[o[9]], 9);
  t = _mm_insert_epi8(t, copies[o[10]], 10);
  t = _mm_insert_epi8(t, copies[o[11]], 11);
  t = _mm_insert_epi8(t, copies[o[12]], 12);
  t = _mm_insert_epi8(t, copies[o[13]], 13);
  t = _mm_insert_epi8(t, copies[o[14]], 14);
  t = _mm_insert_epi8(t, copies[o[15]], 15);
  if constexpr (kShaded) {
    // t - shade lies in -256 ... 511; packing with unsigned saturation clamps it to 0 ... 255.
    const __m256i v =
        _mm256_sub_epi16(_mm256_cvtepu8_epi16(t),
                         _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s.Shades() + x)));
    t = _mm256_castsi256_si128(_mm256_permute4x64_epi64(_mm256_packus_epi16(v, v), 0x08));
  }
  _mm_storeu_si128(reinterpret_cast<__m128i*>(f + x), t);
}

// The texel fetch (one load per texel; the processors' vector gathers measured slower) and the
// vector pass share one loop, so that the processor can overlap their work: each step makes
// sixteen cells of row y + 1 and fetches sixteen texels of row y, whose offsets the row before
// made. The sixteen-byte stores cover columns 0 and 255 of the frame, which keep the picture and
// are put back.
template <bool kShaded, bool kStep>
[[gnu::target("avx2")]] void WideRows(const int32_t* cur, int32_t* other, const uint8_t* copies,
                                      uint8_t* frame, int32_t shift, int stepShift) {
  const WideRowPass<kShaded, kStep> pass{_mm_cvtsi32_si128(shift), _mm_cvtsi32_si128(stepShift)};
  const __m256i lanes = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
  const __m256i sixteen = _mm256_set1_epi32(16);
  WideScratch scratch[2];
  auto otherRow = [&](int row) { return kStep ? other + row : nullptr; };
  {
    const int row = kRow;
    __m256i base = _mm256_add_epi32(lanes, _mm256_set1_epi32(kCells + row));
    __m256i all = _mm256_setzero_si256();
    for (int x = 0; x < kWidth; x += 16, base = _mm256_add_epi32(base, sixteen))
      all = _mm256_or_si256(all, pass.Cells(cur + row, x, base, scratch[0], otherRow(row)));
    pass.Finish(cur + row, row, all, scratch[0], otherRow(row));
  }
  for (int y = 1; y < kHeight - 1; ++y) {
    const WideScratch& s = scratch[(y - 1) & 1];
    const int row = y * kRow;
    uint8_t* f = frame + row;
    const uint8_t left = f[0], right = f[kWidth - 1];
    if (y < kHeight - 2) {
      WideScratch& n = scratch[y & 1];
      const int nextRow = row + kRow;
      __m256i base = _mm256_add_epi32(lanes, _mm256_set1_epi32(kCells + nextRow));
      __m256i all = _mm256_setzero_si256();
      for (int x = 0; x < kWidth; x += 16, base = _mm256_add_epi32(base, sixteen)) {
        all = _mm256_or_si256(all, pass.Cells(cur + nextRow, x, base, n, otherRow(nextRow)));
        Fetch16<kShaded>(s, x, copies, f);
      }
      pass.Finish(cur + nextRow, nextRow, all, n, otherRow(nextRow));
    } else {
      for (int x = 0; x < kWidth; x += 16) Fetch16<kShaded>(s, x, copies, f);
    }
    f[0] = left;
    f[kWidth - 1] = right;
  }
}

// The same sweep for processors with 512-bit vectors. The cells of a row are loaded once each,
// sixteen at a time, and the left and right neighbours are put together from the vectors before
// and after by lane shifts: the loads of the cells one column over, which the 256-bit form makes,
// straddle cache lines on half of their fetches and cost more than the lane shifts.
[[gnu::target("avx2,avx512f,avx512bw,avx512vl")]] inline __m512i Load16(const int32_t* at) {
  return _mm512_loadu_si512(at);
}

template <bool kShaded, bool kStep>
struct WidestRowPass {
  __m128i shiftCount, stepCount;

  // Cells x ... x + 15 of row c, whose values are mid, with the sixteen before them in prev and
  // the sixteen after in next (all loaded from the page, aligned). Lanes outside valid lie in
  // the rows above and below: they are neither loaded from the other rows nor stored to o, and
  // their offsets go to the room around the scratch row only.
  // Masked loads and stores cost more than plain ones: only the two edge groups use them.
  template <bool kEdge>
  [[gnu::target("avx2,avx512f,avx512bw,avx512vl")]] static inline __m512i Load(__mmask16 valid,
                                                                               const int32_t* at) {
    if constexpr (kEdge)
      return _mm512_maskz_loadu_epi32(valid, at);
    else
      return Load16(at);
  }

  template <bool kEdge>
  [[gnu::target("avx2,avx512f,avx512bw,avx512vl")]] inline __m512i Cells(
      const int32_t* c, int x, __mmask16 valid, __m512i base, __m512i prev, __m512i mid,
      __m512i next, WideScratch& s, int32_t* o) const {
    const __m512i right = _mm512_alignr_epi32(next, mid, 1);
    const __m512i below = Load<kEdge>(valid, c + x + kRow);
    const __m512i slope = _mm512_sub_epi32(mid, right);
    const __m512i dx = _mm512_srai_epi32(slope, 3);
    const __m512i dy = _mm512_srai_epi32(_mm512_sub_epi32(mid, below), 3);
    const __m512i offsets = _mm512_add_epi32(_mm512_add_epi32(base, _mm512_slli_epi32(dy, 8)), dx);
    _mm512_storeu_si512(s.Offsets() + x, offsets);
    if constexpr (kShaded) {
      // Packing with signed saturation and then holding to -256 ... 256 is the clamp of
      // RowOffsets.
      const __m256i packed =
          _mm512_maskz_cvtsepi32_epi16(0xFFFF, _mm512_sra_epi32(slope, shiftCount));
      const __m256i held = _mm256_max_epi16(_mm256_min_epi16(packed, _mm256_set1_epi16(256)),
                                            _mm256_set1_epi16(-256));
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(s.Shades() + x), held);
    }
    if constexpr (kStep) {
      const __m512i left = _mm512_alignr_epi32(mid, prev, 15);
      const __m512i above = Load<kEdge>(valid, c + x - kRow);
      const __m512i sum =
          _mm512_add_epi32(_mm512_add_epi32(below, above), _mm512_add_epi32(right, left));
      const __m512i v = _mm512_sub_epi32(_mm512_srai_epi32(sum, 1), Load<kEdge>(valid, o + x));
      const __m512i stepped = _mm512_sub_epi32(v, _mm512_sra_epi32(v, stepCount));
      if constexpr (kEdge)
        _mm512_mask_storeu_epi32(o + x, valid, stepped);
      else
        _mm512_storeu_si512(o + x, stepped);
    }
    return offsets;
  }

  // What a row's groups share: where they read and write, and the vectors carried from one
  // group to the next.
  struct RowPlaces {
    const int32_t* c;
    const int32_t* start;  // c less the skew, on a 64-byte boundary
    int skew;
    WideScratch& s;
    int32_t* o;
    const WideScratch& from;
    const uint8_t* copies;
    uint8_t* f;
  };
  struct RowState {
    __m512i base, prev, mid, all;
  };

  template <bool kEdge, bool kFetch>
  [[gnu::always_inline, gnu::target("avx2,avx512f,avx512bw,avx512vl")]] inline void Group(
      int k, __mmask16 valid, const RowPlaces& r, RowState& v) const {
    const __m512i next = Load16(r.start + 16 * k + 16);
    const __m512i offsets =
        Cells<kEdge>(r.c, 16 * k - r.skew, valid, v.base, v.prev, v.mid, next, r.s, r.o);
    v.all = kEdge ? _mm512_mask_or_epi32(v.all, valid, v.all, offsets)
                  : _mm512_or_si512(v.all, offsets);
    if constexpr (kFetch)
      if (k < kWidth / 16) Fetch16<kShaded>(r.from, 16 * k, r.copies, r.f);
    v.prev = v.mid;
    v.mid = next;
    v.base = _mm512_add_epi32(v.base, _mm512_set1_epi32(16));
  }

  // One row: its offsets (and shades) into s, its wave step into o, and (kFetch) with each
  // sixteen cells the fetch of sixteen texels of the row before, from the offsets in from.
  // The groups of sixteen cells follow the alignment of the page rather than the row, as loads
  // that straddle two cache lines cost twice: a row that does not start on a 64-byte boundary
  // is covered by seventeen groups whose first and last reach into the rows beside it.
  template <bool kFetch>
  [[gnu::target("avx2,avx512f,avx512bw,avx512vl")]] inline void Row(const int32_t* c, int row,
                                                                    WideScratch& s, int32_t* o,
                                                                    const WideScratch& from,
                                                                    const uint8_t* copies,
                                                                    uint8_t* f) const {
    const int skew = static_cast<int>((reinterpret_cast<uintptr_t>(c) / sizeof(int32_t)) & 15);
    const int32_t* start = c - skew;
    const RowPlaces rows{c, start, skew, s, o, from, copies, f};
    RowState state{
        _mm512_add_epi32(_mm512_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15),
                         _mm512_set1_epi32(kCells + row - skew)),
        Load16(start - 16), Load16(start), _mm512_setzero_si512()};
    if (skew == 0) {
      for (int k = 0; k < kWidth / 16; ++k) Group<false, kFetch>(k, 0xFFFF, rows, state);
    } else {
      Group<true, kFetch>(0, static_cast<__mmask16>(0xFFFFu << skew), rows, state);
      for (int k = 1; k < kWidth / 16; ++k) Group<false, kFetch>(k, 0xFFFF, rows, state);
      Group<true, kFetch>(kWidth / 16, static_cast<__mmask16>((1u << skew) - 1), rows, state);
    }
    WideRowPass<kShaded, kStep>::Finish(
        c, row,
        _mm256_or_si256(_mm512_castsi512_si256(state.all), _mm512_extracti64x4_epi64(state.all, 1)),
        s, o);
  }
};

template <bool kShaded, bool kStep>
[[gnu::target("avx2,avx512f,avx512bw,avx512vl")]] void WidestRows(const int32_t* cur,
                                                                  int32_t* other,
                                                                  const uint8_t* copies,
                                                                  uint8_t* frame, int32_t shift,
                                                                  int stepShift) {
  const WidestRowPass<kShaded, kStep> pass{_mm_cvtsi32_si128(shift), _mm_cvtsi32_si128(stepShift)};
  WideScratch scratch[2];
  auto otherRow = [&](int row) { return kStep ? other + row : nullptr; };
  pass.template Row<false>(cur + kRow, kRow, scratch[0], otherRow(kRow), scratch[1], copies, frame);
  for (int y = 1; y < kHeight - 1; ++y) {
    const WideScratch& s = scratch[(y - 1) & 1];
    const int row = y * kRow;
    uint8_t* f = frame + row;
    const uint8_t left = f[0], right = f[kWidth - 1];
    if (y < kHeight - 2) {
      const int nextRow = row + kRow;
      pass.template Row<true>(cur + nextRow, nextRow, scratch[y & 1], otherRow(nextRow), s, copies,
                              f);
    } else {
      for (int x = 0; x < kWidth; x += 16) Fetch16<kShaded>(s, x, copies, f);
    }
    f[0] = left;
    f[kWidth - 1] = right;
  }
}

bool widestAllowed = true;

bool Widest() {
  static const bool supported = __builtin_cpu_supports("avx512f") &&
                                __builtin_cpu_supports("avx512bw") &&
                                __builtin_cpu_supports("avx512vl");
  return supported && widestAllowed;
}

template <bool kShaded>
[[gnu::target("avx2")]] void RenderWide(const int32_t* cur, const uint8_t* copies, uint8_t* frame,
                                        int32_t shift) {
  if (Widest()) return WidestRows<kShaded, false>(cur, nullptr, copies, frame, shift, 0);
  WideRows<kShaded, false>(cur, nullptr, copies, frame, shift, 0);
}

template <bool kShaded>
[[gnu::target("avx2")]] void TickWide(const int32_t* cur, int32_t* other, const uint8_t* copies,
                                      uint8_t* frame, int32_t shift, int stepShift) {
  if (Widest()) return WidestRows<kShaded, true>(cur, other, copies, frame, shift, stepShift);
  WideRows<kShaded, true>(cur, other, copies, frame, shift, stepShift);
}

bool wideAllowed = true;

bool Wide() {
  static const bool supported = __builtin_cpu_supports("avx2");
  return supported && wideAllowed;
}
#endif

template <bool kShaded>
void Render(const int32_t* cur, const uint8_t* middle, uint8_t* frame, int32_t shift) {
  const uint8_t* copies = middle - kCells;
#ifdef NERIX_WATER_WIDE
  if (Wide()) return RenderWide<kShaded>(cur, copies, frame, shift);
#endif
  RenderNarrow<kShaded>(cur, copies, frame, shift);
}

template <bool kShaded>
void Tick(const int32_t* cur, int32_t* other, const uint8_t* middle, uint8_t* frame, int32_t shift,
          int32_t damping) {
  const uint8_t* copies = middle - kCells;
  const int stepShift = damping & 31;
#ifdef NERIX_WATER_WIDE
  if (Wide()) return TickWide<kShaded>(cur, other, copies, frame, shift, stepShift);
#endif
  TickNarrow<kShaded>(cur, other, copies, frame, shift, stepShift);
}

}  // namespace

void RenderAndPropagate(const int32_t* cur, int32_t* other, int32_t damping, const uint8_t* middle,
                        uint8_t* frame, int32_t shading) {
  if (shading != 0)
    Tick<true>(cur, other, middle, frame, (shading - 1) & 31, damping);
  else
    Tick<false>(cur, other, middle, frame, 0, damping);
}

bool AllowWideLoops(bool allowed) {
#ifdef NERIX_WATER_WIDE
  wideAllowed = allowed;
  return Wide();
#else
  (void)allowed;
  return false;
#endif
}

bool AllowWidestLoops(bool allowed) {
#ifdef NERIX_WATER_WIDE
  widestAllowed = allowed;
  return Wide() && Widest();
#else
  (void)allowed;
  return false;
#endif
}

int32_t RandomBelow(int64_t modulus) {
  const int r = std::rand();
  if (modulus == 0) return 0;
  return static_cast<int32_t>(r % modulus);
}

void Propagate(const int32_t* cur, int32_t* other, int32_t damping) {
  const int shift = damping & 31;
#ifdef NERIX_WATER_WIDE
  if (Wide()) return StepWide(cur, other, shift);
#endif
  StepNarrow(cur, other, shift);
}

// Only while the surface is frozen (key z), so it is not a hot loop: it runs over the interior
// columns alone, as the corner cells' outer neighbours lie before and after the page.
void Smooth(int32_t* __restrict cur, const int32_t* __restrict other) {
  for (int y = 1; y < kHeight - 1; ++y) {
    const int row = y * kRow;
    const uint32_t* o = reinterpret_cast<const uint32_t*>(other) + row;
    int32_t* c = cur + row;
    for (int x = 1; x < kWidth - 1; ++x) {
      const uint32_t sum = o[x - kRow - 1] + o[x - kRow] + o[x - kRow + 1] + o[x - 1] + o[x + 1] +
                           o[x + kRow - 1] + o[x + kRow] + o[x + kRow + 1];
      c[x] = AddWrap(static_cast<int32_t>(sum) >> 3, c[x]) >> 1;
    }
  }
}

void RenderPlain(const int32_t* cur, const uint8_t* middle, uint8_t* frame) {
  Render<false>(cur, middle, frame, 0);
}

void RenderShaded(const int32_t* cur, const uint8_t* middle, uint8_t* frame, int32_t shading) {
  Render<true>(cur, middle, frame, (shading - 1) & 31);
}

void AddDisc(int32_t* page, int32_t x, int32_t y, int32_t r, int32_t amount) {
  Place(&x, &y, r);
  const Span s = Interior(x, y, r);
  const int64_t r2 = int64_t{r} * r;
  for (int64_t i = s.i0; i < s.i1; ++i)
    for (int64_t j = s.j0; j < s.j1; ++j)
      if (i * i + j * j < r2) {
        int32_t& cell = page[(y + i) * kRow + (x + j)];
        cell = AddWrap(cell, amount);
      }
}

void SetSquare(int32_t* page, int32_t x, int32_t y, int32_t r, int32_t value) {
  Place(&x, &y, r);
  const Span s = Interior(x, y, r);
  for (int64_t i = s.i0; i < s.i1; ++i)
    for (int64_t j = s.j0; j < s.j1; ++j) page[(y + i) * kRow + (x + j)] = value;
}

void AddCone(int32_t* page, int32_t x, int32_t y, int32_t r, int32_t amount) {
  const Span s = Interior(x, y, r);
  const int64_t r2 = int64_t{r} * r;
  const int32_t a = amount / 64;
  for (int64_t i = s.i0; i < s.i1; ++i)
    for (int64_t j = s.j0; j < s.j1; ++j) {
      const int64_t d = i * i + j * j;
      if (d >= r2) continue;
      int32_t& cell = page[(y + i) * kRow + (x + j)];
      const double v = std::trunc(cell + a * (r - std::sqrt(static_cast<double>(d))));
      // A height beyond 32 bits cannot be stored; it is held at the limit.
      cell = static_cast<int32_t>(std::clamp(v, -2147483648.0, 2147483647.0));
    }
}

void AddBump(int32_t* page, int32_t x, int32_t y, int32_t r, int32_t amount) {
  Place(&x, &y, r);
  const Span s = Interior(x, y, r);
  const int64_t r2 = int64_t{r} * r;
  const double k = (1024.0 / r) * (1024.0 / r);
  const CosineTable& table = Cosines();
  for (int64_t i = s.i0; i < s.i1; ++i)
    for (int64_t j = s.j0; j < s.j1; ++j) {
      const int64_t d = i * i + j * j;
      if (d >= r2) continue;
      const int n =
          std::clamp(static_cast<int>(std::trunc(std::sqrt(static_cast<double>(d) * k))), 0, 1023);
      // The product wraps in 32 bits before the shift, as signed 32-bit arithmetic would.
      const int32_t product = Wrap(int64_t{table.value[n] + 65535} * amount);
      int32_t& cell = page[(y + i) * kRow + (x + j)];
      cell = AddWrap(cell, product >> 19);
    }
}

}  // namespace water
