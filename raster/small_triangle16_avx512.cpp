#include "raster/small_triangle16_avx512.h"

#include "raster/fillers16.h"
#include "raster/small_triangle16.h"

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#define NERIX_SMALL_LANES 1
// g++ 12 takes the undefined registers inside its own AVX-512 intrinsics for uninitialised
// values of this file's.
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#pragma GCC diagnostic ignored "-Wuninitialized"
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

#define NERIX_LANES __attribute__((target("avx512f,avx512bw,avx512vl,avx512dq")))

// What each row of a set-up small triangle draws, formed for all its rows at once (lane k is
// row r.y + k): its first pixel's column, the lanes it writes from there, and for the Gouraud
// rows the value and dither phase of that pixel. Edge positions are taken whole: on every row
// that draws, each edge lies between its end points (its steps are truncated quotients), so the
// 32-bit lanes hold it exactly, and the lanes of other rows are not used. Values wrap in 32 bits
// as the scalar accumulators do. Rows that draw nothing (and the lanes past the last row) get
// no lanes and the clip's left column, so every row address stays inside the frame.
struct RowLanes {
  __m512i x0;
  __m512i lanes;  // the first count lanes: (1 << count) - 1
  __m512i at;
  uint32_t odd;    // bit k: x + y of row k's first pixel is odd
  __mmask16 rows;  // bit k: row k lies in the triangle and the clip
};

// start + k * step for lane k of steps, wrapped to 32 bits.
NERIX_LANES inline __m512i Along(int64_t start, int64_t step, __m512i steps) {
  return _mm512_add_epi32(_mm512_set1_epi32(Low32(start)),
                          _mm512_mullo_epi32(steps, _mm512_set1_epi32(Low32(step))));
}

// Reciprocals for the signed row quotients of the lane set-up: entry d is ceil(2^33 / d), 0 for
// d = 0. For |x| <= 2^29 and d <= kSmallRows the product stays below 2^62, and it exceeds
// x * 2^33 / d by less than 2^33 / 16: floor(x * entry / 2^33) = floor(x / d) for x >= 0,
// and for x < 0 the product rounded up is x / d rounded up, both the truncated quotient.
struct SignedRowReciprocalTable {
  int64_t entry[32] = {};
  constexpr SignedRowReciprocalTable() {
    for (int d = 1; d < 32; ++d) entry[d] = ((int64_t(1) << 33) + d - 1) / d;
  }
};
inline constexpr SignedRowReciprocalTable kSignedRowReciprocals{};

// RowStep for |a| <= 2^29 (x differences within a small box, differences of clamped
// intensities) without taking the sign off and back: one product, rounded up for negative a.
inline int64_t RowQuotient(int64_t a, int64_t rows) {
  const int64_t p = a * kSignedRowReciprocals.entry[rows & 31];
  return (p + ((a >> 63) & ((int64_t(1) << 33) - 1))) >> 33;
}

// The corners of a small triangle sorted by row (A top, C bottom) as its set-up reads them,
// with the intensities clamped as the Gouraud span clamps them.
struct SmallCorners {
  int64_t ax, ay, bx, by, cx, cy;
  int64_t va, vb, vc;
};

inline SmallCorners CornersOf(const ScreenVertex* a, const ScreenVertex* b, const ScreenVertex* c) {
  const ClampedIntensity clamp;
  return {a->screenX, a->screenY,         b->screenX,         b->screenY,        c->screenX,
          c->screenY, clamp.Value(*a, 0), clamp.Value(*b, 0), clamp.Value(*c, 0)};
}

// SetUpSmallRows cut to what FormRowLanes reads, for the sorted corners of a small triangle
// (IsSmallTriangle): the rows, the corners the rows start from, and the quotients, with the
// value step chosen without a branch. False when the triangle draws nothing. An empty clip
// leaves no rows or no columns: the lanes' counts hold the columns to the clip.
template <bool Values>
NERIX_LANES inline bool SetUpSmallLanes(const PixelTarget16& t, const SmallCorners& s,
                                        SmallRows* r) {
  const int64_t ay = s.ay, by = s.by, cy = s.cy;
  const int64_t y0 = ay > t.clipTop ? ay : int64_t(t.clipTop);
  const int64_t last = cy - 1 < t.clipBottom ? cy - 1 : int64_t(t.clipBottom);
  const int64_t ax = s.ax, bx = s.bx, cx = s.cx;
  const int64_t h = cy - ay, n = by - ay, m = cy - by;
  r->y = y0;
  r->rows = last - y0 + 1;
  r->ay = ay, r->ax = ax, r->middleX = bx, r->upperRows = n;
  r->dL = RowQuotient(cx - ax, h);
  r->dS = RowQuotient(bx - ax, n);
  r->dD = RowQuotient(cx - bx, m);
  if constexpr (Values) {
    const int64_t area = ((ax - cx) * m - (bx - cx) * h) >> 16;
    if (area == 0) return false;
    const int64_t va = s.va, vb = s.vb, vc = s.vc;
    r->gradient = Low32(SmallQuotient((va - vc) * m - (vb - vc) * h, area));
    r->valueTurns = area > 0;
    r->topValue = va;
    r->middleValue = vb;
    // One quotient of operands chosen by the turn with a mask: the compiler makes a branch of a
    // select here, which faces of both turns mispredict.
    const int64_t turn = -static_cast<int64_t>(area > 0);
    r->step = RowQuotient(((vb - va) & turn) | ((vc - va) & ~turn), (n & turn) | (h & ~turn));
    r->lowerStep = RowQuotient(vc - vb, m);
  }
  return r->rows > 0;
}

template <bool Values>
NERIX_LANES inline void FormRowLanes(const PixelTarget16& t, const SmallRows& r, RowLanes* out) {
  // Lane k is row r.y + k, kk rows below A: each row's edges and value start from the corner
  // of its part of the triangle, so that none waits for the first row's.
  const __m512i k = _mm512_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
  const __m512i kk = _mm512_add_epi32(k, _mm512_set1_epi32(static_cast<int32_t>(r.y - r.ay)));
  const __m512i n = _mm512_set1_epi32(static_cast<int32_t>(r.upperRows));
  const __mmask16 lower = _mm512_cmpge_epi32_mask(kk, n);
  const __mmask16 rows =
      _mm512_cmplt_epi32_mask(k, _mm512_set1_epi32(static_cast<int32_t>(r.rows)));
  const __m512i kLower = _mm512_sub_epi32(kk, n);
  __m512i xS = Along(r.ax, r.dS, kk);
  xS = _mm512_mask_mov_epi32(xS, lower, Along(r.middleX, r.dD, kLower));
  const __m512i xL = Along(r.ax, r.dL, kk);
  const __m512i xa = _mm512_srai_epi32(_mm512_min_epi32(xS, xL), 16);
  const __m512i xb = _mm512_srai_epi32(_mm512_max_epi32(xS, xL), 16);
  const __m512i x0 = _mm512_max_epi32(xa, _mm512_set1_epi32(t.clipLeft));
  // The column past the clip, held to 32 bits (callers keep the clip inside the frame).
  const int64_t clipEnd = int64_t(t.clipRight) + 1;
  const __m512i x1 = _mm512_min_epi32(
      xb, _mm512_set1_epi32(static_cast<int32_t>(clipEnd > INT32_MAX ? INT32_MAX : clipEnd)));
  const __mmask16 drawn = _mm512_mask_cmpgt_epi32_mask(rows, x1, x0);
  const __m512i count = _mm512_maskz_sub_epi32(drawn, x1, x0);
  const __m512i one = _mm512_set1_epi32(1);
  out->lanes = _mm512_sub_epi32(_mm512_sllv_epi32(one, count), one);
  out->x0 = _mm512_mask_mov_epi32(_mm512_set1_epi32(t.clipLeft), drawn, x0);
  out->rows = rows;
  if constexpr (Values) {
    // The lower part's values are formed whatever the triangle's turn: a branch on it would be
    // mispredicted wherever faces of both turns mix.
    const auto turns = static_cast<__mmask16>(lower & -static_cast<int>(r.valueTurns));
    const __m512i value = _mm512_mask_mov_epi32(Along(r.topValue, r.step, kk), turns,
                                                Along(r.middleValue, r.lowerStep, kLower));
    const __m512i at = _mm512_add_epi32(
        value, _mm512_mullo_epi32(_mm512_sub_epi32(x0, xa), _mm512_set1_epi32(r.gradient)));
    out->at = at;
    const __m512i parity = _mm512_set1_epi32(static_cast<int32_t>(r.y & 1));
    out->odd = _mm512_test_epi32_mask(_mm512_add_epi32(_mm512_add_epi32(x0, k), parity), one);
  }
}

}  // namespace

// Rows go in pairs: each row's 16 lanes of values (the row's first value plus k steps of the
// gradient), the high words of both rows' values packed into one vector of 32 words by one
// permute, the dither added to those words, the level indices looked up in the column held in
// four registers of 32 levels (indices 0..63 from the first two, 64..127 from the other two,
// bit 6 choosing), and one masked store per row. A last odd row takes the same steps with the
// second row's lanes unused.

// The lanes of a pair of rows that the dither raises, by the parities of the rows' first pixels
// (bit 0 the first row's): those at odd x + y.
constexpr __mmask32 kDitherLanes[4] = {0xAAAAAAAA, 0xAAAA5555, 0x5555AAAA, 0x55555555};

alignas(64) constexpr int16_t kHighWords[32] = {1,  3,  5,  7,  9,  11, 13, 15, 17, 19, 21,
                                                23, 25, 27, 29, 31, 33, 35, 37, 39, 41, 43,
                                                45, 47, 49, 51, 53, 55, 57, 59, 61, 63};

// A small Gouraud triangle set up for its row loop: each row's first pixel (from the first
// row's start), lanes and first value, read back one by one in the row loop (a load from a
// vector just stored takes its value, where moving the vectors on lane by lane costs a shuffle
// each), the gradient's ramp over the lanes, the first row, the rows' count (at least 1) and
// dither phases, and the column. The rows past the last have no lanes and the first row's clip
// column, so that every address stays in the frame without a test.
struct SmallGouraudRows {
  alignas(64) int64_t firsts[16];
  alignas(64) int32_t nearFirsts[16];  // the same where they fit 32 bits (kLevelLayout)
  alignas(64) int32_t values[16];
  alignas(64) __m512i ramp;
  alignas(32) __mmask16 masks[16];
  uint16_t* first;
  const uint16_t* column;
  int64_t count;
  uint32_t odd;
};

template <bool kLevelLayout>
NERIX_LANES __attribute__((always_inline)) inline void FormSmallGouraud(const PixelTarget16& t,
                                                                        const SmallRows& r,
                                                                        const uint16_t* column,
                                                                        SmallGouraudRows* g);

// Sets up the rows of a small Gouraud triangle from its sorted corners; false when it draws
// nothing. With kLevelLayout the column is known to hold the engine's layout (fillers16.h:
// 64..95 repeat entry 63, 96..127 repeat entry 0), so a level index i = ((I + dither) >> 23)
// & 127 reads the same pixel as entry clamp(i + 32 mod 128, 32, 95) - 32 of the first 64: one
// word permute on the column's first 64 entries, held as entries 32..63 then 0..31 so that the
// clamped index needs no subtraction. The values are then taken times 4 (wrapping) plus 2^30
// for the + 32, so that the index bits are the top 7 of each high word and the wrap of bit 7
// up falls off the end.
template <bool kLevelLayout>
NERIX_LANES __attribute__((always_inline)) inline bool SetUpSmallGouraud(const PixelTarget16& t,
                                                                         const SmallCorners& s,
                                                                         const uint16_t* column,
                                                                         SmallGouraudRows* g) {
  SmallRows r;
  if (!SetUpSmallLanes<true>(t, s, &r)) return false;
  FormSmallGouraud<kLevelLayout>(t, r, column, g);
  return true;
}

// The row lanes of SetUpSmallGouraud for a triangle whose rows are set up (SetUpSmallLanes, or
// a lane of SetUpSmallBatch) and draw.
template <bool kLevelLayout>
NERIX_LANES __attribute__((always_inline)) inline void FormSmallGouraud(const PixelTarget16& t,
                                                                        const SmallRows& r,
                                                                        const uint16_t* column,
                                                                        SmallGouraudRows* g) {
  RowLanes rows;
  FormRowLanes<true>(t, r, &rows);
  if constexpr (kLevelLayout) {
    // The run's frames keep every offset of a small box within 32 bits (the run checks).
    const __m512i k = _mm512_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
    _mm512_store_si512(
        g->nearFirsts,
        _mm512_mask_add_epi32(_mm512_set1_epi32(t.clipLeft), rows.rows, rows.x0,
                              _mm512_mullo_epi32(k, _mm512_set1_epi32(int32_t(t.pitchPixels)))));
  } else {
    const __m512i pitch64 = _mm512_set1_epi64(t.pitchPixels);
    const __m512i left = _mm512_set1_epi64(t.clipLeft);
    const __m512i k0 = _mm512_setr_epi64(0, 1, 2, 3, 4, 5, 6, 7);
    const __m512i k1 = _mm512_setr_epi64(8, 9, 10, 11, 12, 13, 14, 15);
    const __m512i x0Low = _mm512_cvtepu32_epi64(_mm512_castsi512_si256(rows.x0));
    const __m512i x0High = _mm512_cvtepu32_epi64(_mm512_extracti64x4_epi64(rows.x0, 1));
    _mm512_store_si512(g->firsts, _mm512_mask_add_epi64(left, static_cast<__mmask8>(rows.rows),
                                                        x0Low, _mm512_mul_epu32(k0, pitch64)));
    _mm512_store_si512(g->firsts + 8,
                       _mm512_mask_add_epi64(left, static_cast<__mmask8>(rows.rows >> 8), x0High,
                                             _mm512_mul_epu32(k1, pitch64)));
  }
  _mm256_store_si256(reinterpret_cast<__m256i*>(g->masks), _mm512_cvtepi32_epi16(rows.lanes));
  const __m512i lanes16 = _mm512_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
  const __m512i ramp = _mm512_mullo_epi32(lanes16, _mm512_set1_epi32(r.gradient));
  if constexpr (kLevelLayout) {
    _mm512_store_si512(g->values, _mm512_slli_epi32(rows.at, 2));
    g->ramp = _mm512_add_epi32(_mm512_slli_epi32(ramp, 2), _mm512_set1_epi32(int32_t(1) << 30));
  } else {
    _mm512_store_si512(g->values, rows.at);
    g->ramp = ramp;
  }
  g->first = t.pixels + r.y * int64_t(t.pitchPixels);
  g->column = column;
  g->count = r.rows;
  g->odd = rows.odd;
}

template <bool kLevelLayout>
NERIX_LANES __attribute__((always_inline)) inline void DrawSmallGouraud(const SmallGouraudRows& g) {
  const uint16_t* column = g.column;
  const __m512i c0 = _mm512_loadu_si512(column), c1 = _mm512_loadu_si512(column + 32);
  __m512i c2 = c0, c3 = c1;
  if constexpr (!kLevelLayout) {
    c2 = _mm512_loadu_si512(column + 64);
    c3 = _mm512_loadu_si512(column + 96);
  }
  // The dither, 2^22 on the values of odd pixels (2^24 on the values times 4), leaves their low
  // 16 bits alone: it adds 64 (256) to their high words.
  const __m512i dither = _mm512_set1_epi16(kLevelLayout ? 256 : 64);
  const __m512i bit6 = _mm512_set1_epi16(64);
  const __m512i lowest = _mm512_set1_epi16(int16_t(32 << 9));
  const __m512i highest = _mm512_set1_epi16(int16_t((95 << 9) | 511));
  const __m512i highWords = _mm512_load_si512(kHighWords);
  const __m512i ramp = g.ramp;
  uint16_t* const first = g.first;
  uint32_t odd = g.odd;
  const int64_t count = g.count;
  int64_t k = 0;
  // Not unrolled: the rows' values would be taken from the stored vectors by shuffles again.
#pragma GCC unroll 1
  do {
    const __m512i v0 = _mm512_add_epi32(_mm512_set1_epi32(g.values[k]), ramp);
    const __m512i v1 = _mm512_add_epi32(_mm512_set1_epi32(g.values[k + 1]), ramp);
    __m512i words = _mm512_permutex2var_epi16(v0, highWords, v1);
    words = _mm512_mask_add_epi16(words, kDitherLanes[odd & 3], words, dither);
    __m512i pixels;
    if constexpr (kLevelLayout) {
      words = _mm512_min_epu16(_mm512_max_epu16(words, lowest), highest);
      pixels = _mm512_permutex2var_epi16(c1, _mm512_srli_epi16(words, 9), c0);
    } else {
      const __m512i index = _mm512_srli_epi16(words, 7);
      const __m512i low = _mm512_permutex2var_epi16(c0, index, c1);
      const __m512i high = _mm512_permutex2var_epi16(c2, index, c3);
      pixels = _mm512_mask_blend_epi16(_mm512_test_epi16_mask(index, bit6), low, high);
    }
    const int64_t at0 = kLevelLayout ? g.nearFirsts[k] : g.firsts[k];
    const int64_t at1 = kLevelLayout ? g.nearFirsts[k + 1] : g.firsts[k + 1];
    _mm256_mask_storeu_epi16(first + at0, g.masks[k], _mm512_castsi512_si256(pixels));
    _mm256_mask_storeu_epi16(first + at1, g.masks[k + 1], _mm512_extracti64x4_epi64(pixels, 1));
    k += 2, odd >>= 2;
  } while (k < count);
}

NERIX_LANES void FillGouraudSmall16Lanes(const PixelTarget16& t, const ScreenVertex* a,
                                         const ScreenVertex* b, const ScreenVertex* c,
                                         const uint16_t* column) {
  SmallGouraudRows g;
  if (SetUpSmallGouraud<false>(t, CornersOf(a, b, c), column, &g)) DrawSmallGouraud<false>(g);
}

// The set-up of eight records at once, one per 64-bit lane: what SetUpSmallLanes finds for each
// (lane j is records[indices[j]]), and which lanes the run may draw. Its steps are those of the
// one-face set-up, each a vector operation for all eight faces, where one face's set-up is a long
// chain of scalar steps that leaves most of the processor idle; the faces' row lanes are then
// formed one by one from these arrays (a load of one lane from a vector just stored takes its
// value at once).
struct SmallBatch {
  alignas(64) int64_t y[8], rows[8], ay[8], ax[8], middleX[8], upperRows[8];
  alignas(64) int64_t dL[8], dS[8], dD[8], topValue[8], middleValue[8], step[8], lowerStep[8];
  alignas(64) int64_t gradient[8], colour[8];
  uint32_t accepted;  // how many leading lanes have a drawn mode and a small triangle
  uint32_t draws;     // bit j: lane j has rows and area
  uint32_t turns;     // bit j: lane j's left-edge value follows the short edge
};

// Reciprocals of twice a small triangle's area (below 512 in pixels): entry d is 1 / d rounded,
// 0 for d = 0. The quotient they give is corrected to the exact truncated one below.
struct AreaReciprocalTable {
  double entry[512] = {};
  constexpr AreaReciprocalTable() {
    for (int d = 1; d < 512; ++d) entry[d] = 1.0 / d;
  }
};
inline constexpr AreaReciprocalTable kAreaReciprocals{};

// RowQuotient in each lane, for rows 0 .. kSmallRows (lanes of faces that are not drawn may
// hold anything else and get some value).
NERIX_LANES inline __m512i RowQuotients(__m512i a, __m512i rows) {
  const __m512i low = _mm512_loadu_si512(kSignedRowReciprocals.entry);
  const __m512i high = _mm512_loadu_si512(kSignedRowReciprocals.entry + 8);
  __m512i entry = _mm512_permutex2var_epi64(low, rows, high);
  entry = _mm512_mask_mov_epi64(entry, _mm512_cmpeq_epi64_mask(rows, _mm512_set1_epi64(16)),
                                _mm512_set1_epi64(kSignedRowReciprocals.entry[16]));
  const __m512i p = _mm512_mullo_epi64(a, entry);
  const __m512i up =
      _mm512_and_si512(_mm512_srai_epi64(a, 63), _mm512_set1_epi64((int64_t(1) << 33) - 1));
  return _mm512_srai_epi64(_mm512_add_epi64(p, up), 33);
}

// SmallQuotient in each lane for |a| < 2^40 and |b| < 512: the product by the rounded
// reciprocal is within 2^-11 of a / b, so truncated it is the quotient or one off it, which the
// remainder then corrects (as when a is an exact multiple that the product reaches from below).
NERIX_LANES inline __m512i AreaQuotients(__m512i a, __m512i b) {
  const __m512i x = _mm512_abs_epi64(a), d = _mm512_abs_epi64(b);
  const __m512d reciprocal =
      _mm512_i64gather_pd(_mm512_and_si512(d, _mm512_set1_epi64(511)), kAreaReciprocals.entry, 8);
  __m512i q = _mm512_cvttpd_epi64(_mm512_mul_pd(_mm512_cvtepi64_pd(x), reciprocal));
  const __m512i r = _mm512_sub_epi64(x, _mm512_mullo_epi64(q, d));
  const __m512i one = _mm512_set1_epi64(1);
  q = _mm512_mask_add_epi64(q, _mm512_cmpge_epi64_mask(r, d), q, one);
  q = _mm512_mask_sub_epi64(q, _mm512_cmplt_epi64_mask(r, _mm512_setzero_si512()), q, one);
  const __mmask8 negative = _mm512_movepi64_mask(_mm512_xor_si512(a, b));
  return _mm512_mask_sub_epi64(q, negative, _mm512_setzero_si512(), q);
}

// Per lane, the corner chosen by its number (0, 1 or 2) among the three.
NERIX_LANES inline __m512i Corner(__m512i which, __m512i v0, __m512i v1, __m512i v2) {
  const __m512i one = _mm512_set1_epi64(1), two = _mm512_set1_epi64(2);
  __m512i v = _mm512_mask_mov_epi64(v0, _mm512_cmpeq_epi64_mask(which, one), v1);
  return _mm512_mask_mov_epi64(v, _mm512_cmpeq_epi64_mask(which, two), v2);
}

// Sets up records[indices[0 .. count)] (count 1 .. 8) in the lanes of b; the lanes past count
// repeat the first record, so that no read leaves the run.
NERIX_LANES inline void SetUpSmallBatch(const PixelTarget16& t, const CornerRecord* records,
                                        const uint32_t* indices, size_t count, uint64_t modes,
                                        SmallBatch* b) {
  // The eight records, a whole record a register, turned into one field of all eight a
  // register (an 8 x 8 transpose of 32-bit words).
  __m256i rec[8];
  for (size_t j = 0; j < 8; ++j)
    rec[j] =
        _mm256_loadu_si256(reinterpret_cast<const __m256i*>(records + indices[j < count ? j : 0]));
  __m256i u[8], f[8];
  for (int j = 0; j < 8; j += 4) {
    const __m256i t0 = _mm256_unpacklo_epi32(rec[j], rec[j + 1]);
    const __m256i t1 = _mm256_unpackhi_epi32(rec[j], rec[j + 1]);
    const __m256i t2 = _mm256_unpacklo_epi32(rec[j + 2], rec[j + 3]);
    const __m256i t3 = _mm256_unpackhi_epi32(rec[j + 2], rec[j + 3]);
    u[j] = _mm256_unpacklo_epi64(t0, t2);      // words 0 and 4
    u[j + 1] = _mm256_unpackhi_epi64(t0, t2);  // 1 and 5
    u[j + 2] = _mm256_unpacklo_epi64(t1, t3);  // 2 and 6
    u[j + 3] = _mm256_unpackhi_epi64(t1, t3);  // 3 and 7
  }
  for (int w = 0; w < 4; ++w) {
    f[w] = _mm256_permute2x128_si256(u[w], u[w + 4], 0x20);
    f[w + 4] = _mm256_permute2x128_si256(u[w], u[w + 4], 0x31);
  }
  const __m512i x0 = _mm512_cvtepi32_epi64(f[0]), x1 = _mm512_cvtepi32_epi64(f[1]),
                x2 = _mm512_cvtepi32_epi64(f[2]);
  // The intensities clamped as the Gouraud span clamps them.
  const __m256i zero8 = _mm256_setzero_si256(), max8 = _mm256_set1_epi32(kMaxIntensity);
  const __m512i i0 = _mm512_cvtepi32_epi64(_mm256_min_epi32(_mm256_max_epi32(f[3], zero8), max8));
  const __m512i i1 = _mm512_cvtepi32_epi64(_mm256_min_epi32(_mm256_max_epi32(f[4], zero8), max8));
  const __m512i i2 = _mm512_cvtepi32_epi64(_mm256_min_epi32(_mm256_max_epi32(f[5], zero8), max8));
  const __m512i y01 = _mm512_cvtepi32_epi64(f[6]), tail = _mm512_cvtepi32_epi64(f[7]);
  // The rows each carry their corner's number below them, so that equal rows keep their
  // order: the stable sort of SortByRow.
  const __m512i k0 = _mm512_slli_epi64(_mm512_srai_epi64(_mm512_slli_epi64(y01, 48), 48), 2);
  const __m512i k1 =
      _mm512_or_si512(_mm512_slli_epi64(_mm512_srai_epi64(_mm512_slli_epi64(y01, 32), 48), 2),
                      _mm512_set1_epi64(1));
  const __m512i k2 =
      _mm512_or_si512(_mm512_slli_epi64(_mm512_srai_epi64(_mm512_slli_epi64(tail, 48), 48), 2),
                      _mm512_set1_epi64(2));
  const __m512i lo = _mm512_min_epi64(k0, k1), hi = _mm512_max_epi64(k0, k1);
  const __m512i top = _mm512_min_epi64(lo, k2), bottom = _mm512_max_epi64(hi, k2);
  const __m512i middle = _mm512_sub_epi64(_mm512_add_epi64(_mm512_add_epi64(k0, k1), k2),
                                          _mm512_add_epi64(top, bottom));
  const __m512i three = _mm512_set1_epi64(3);
  const __m512i ia = _mm512_and_si512(top, three), ib = _mm512_and_si512(middle, three),
                ic = _mm512_and_si512(bottom, three);
  const __m512i ay = _mm512_srai_epi64(top, 2), by = _mm512_srai_epi64(middle, 2),
                cy = _mm512_srai_epi64(bottom, 2);
  const __m512i minX = _mm512_min_epi64(_mm512_min_epi64(x0, x1), x2);
  const __m512i maxX = _mm512_max_epi64(_mm512_max_epi64(x0, x1), x2);
  // Which lanes the run draws: their mode's bit is set in modes and their box is small.
  const __m512i mode = _mm512_and_si512(_mm512_srli_epi64(tail, 24), _mm512_set1_epi64(63));
  const __mmask8 inMode = _mm512_test_epi64_mask(
      _mm512_srlv_epi64(_mm512_set1_epi64(static_cast<int64_t>(modes)), mode),
      _mm512_set1_epi64(1));
  const __mmask8 small = _mm512_mask_cmple_epi64_mask(inMode, _mm512_sub_epi64(cy, ay),
                                                      _mm512_set1_epi64(kSmallRows)) &
                         _mm512_cmplt_epi64_mask(_mm512_sub_epi64(maxX, minX),
                                                 _mm512_set1_epi64(int64_t(kSmallColumns) << 16));
  const uint32_t refused = ~uint32_t(small) | (~uint32_t(0) << count);
  b->accepted = static_cast<uint32_t>(__builtin_ctz(refused));
  _mm512_store_si512(b->colour,
                     _mm512_and_si512(_mm512_srli_epi64(tail, 16), _mm512_set1_epi64(255)));

  const __m512i ax = Corner(ia, x0, x1, x2), bx = Corner(ib, x0, x1, x2),
                cx = Corner(ic, x0, x1, x2);
  const __m512i va = Corner(ia, i0, i1, i2), vb = Corner(ib, i0, i1, i2),
                vc = Corner(ic, i0, i1, i2);
  const __m512i y0 = _mm512_max_epi64(ay, _mm512_set1_epi64(t.clipTop));
  const __m512i last =
      _mm512_min_epi64(_mm512_sub_epi64(cy, _mm512_set1_epi64(1)), _mm512_set1_epi64(t.clipBottom));
  const __m512i h = _mm512_sub_epi64(cy, ay), n = _mm512_sub_epi64(by, ay),
                m = _mm512_sub_epi64(cy, by);
  const __m512i rows = _mm512_add_epi64(_mm512_sub_epi64(last, y0), _mm512_set1_epi64(1));
  _mm512_store_si512(b->y, y0);
  _mm512_store_si512(b->rows, rows);
  _mm512_store_si512(b->ay, ay);
  _mm512_store_si512(b->ax, ax);
  _mm512_store_si512(b->middleX, bx);
  _mm512_store_si512(b->upperRows, n);
  _mm512_store_si512(b->dL, RowQuotients(_mm512_sub_epi64(cx, ax), h));
  _mm512_store_si512(b->dS, RowQuotients(_mm512_sub_epi64(bx, ax), n));
  _mm512_store_si512(b->dD, RowQuotients(_mm512_sub_epi64(cx, bx), m));
  // Operands of the products below fit 32 bits (x differences within the box, clamped values,
  // rows), so each is one signed 32 x 32 product.
  const __m512i area =
      _mm512_srai_epi64(_mm512_sub_epi64(_mm512_mul_epi32(_mm512_sub_epi64(ax, cx), m),
                                         _mm512_mul_epi32(_mm512_sub_epi64(bx, cx), h)),
                        16);
  const __m512i vcDiff = _mm512_sub_epi64(vb, vc);
  const __m512i numerator =
      _mm512_sub_epi64(_mm512_mul_epi32(_mm512_sub_epi64(va, vc), m), _mm512_mul_epi32(vcDiff, h));
  _mm512_store_si512(b->gradient, AreaQuotients(numerator, area));
  const __mmask8 turns = _mm512_cmpgt_epi64_mask(area, _mm512_setzero_si512());
  b->turns = turns;
  b->draws = _mm512_mask_cmpgt_epi64_mask(_mm512_cmpneq_epi64_mask(area, _mm512_setzero_si512()),
                                          rows, _mm512_setzero_si512());
  _mm512_store_si512(b->topValue, va);
  _mm512_store_si512(b->middleValue, vb);
  _mm512_store_si512(b->step, RowQuotients(_mm512_mask_mov_epi64(_mm512_sub_epi64(vc, va), turns,
                                                                 _mm512_sub_epi64(vb, va)),
                                           _mm512_mask_mov_epi64(h, turns, n)));
  _mm512_store_si512(b->lowerStep, RowQuotients(_mm512_sub_epi64(vc, vb), m));
}

// The run is set up eight faces at a time, and drawn one face behind its row lanes: each face's
// lanes are formed before the rows of the one before it are drawn, so that those steps run
// beside the rows' stores instead of after them. The faces are still drawn in order.
NERIX_LANES size_t FillGouraudSmallRun16Lanes(const PixelTarget16& t, const CornerRecord* records,
                                              const uint32_t* indices, size_t n, uint64_t modes,
                                              const uint16_t* columns) {
  // Offsets within a small box held to 32 bits: the run leaves faces of frames too wide for
  // them to the one-face form.
  if (int64_t(t.pitchPixels) * kSmallRows + int64_t(t.clipRight) + 1 > INT32_MAX) return 0;
  SmallGouraudRows slots[2];
  int pending = -1;  // the slot set up and not yet drawn
  size_t i = 0;
  SmallBatch b;
  while (i < n) {
    const size_t count = n - i < 8 ? n - i : 8;
    SetUpSmallBatch(t, records, indices + i, count, modes, &b);
    for (uint32_t j = 0; j < b.accepted; ++j) {
      const int slot = pending == 0 ? 1 : 0;
      const bool draws = (b.draws >> j) & 1;
      if (draws) {
        SmallRows r;
        r.y = b.y[j], r.rows = b.rows[j], r.ay = b.ay[j], r.ax = b.ax[j];
        r.middleX = b.middleX[j], r.upperRows = b.upperRows[j];
        r.dL = b.dL[j], r.dS = b.dS[j], r.dD = b.dD[j];
        r.gradient = Low32(b.gradient[j]);
        r.valueTurns = (b.turns >> j) & 1;
        r.topValue = b.topValue[j], r.middleValue = b.middleValue[j];
        r.step = b.step[j], r.lowerStep = b.lowerStep[j];
        FormSmallGouraud<true>(t, r, columns + size_t(b.colour[j]) * kLevelColumnSize,
                               &slots[slot]);
      }
      if (pending >= 0) DrawSmallGouraud<true>(slots[pending]);
      pending = draws ? slot : -1;
    }
    i += b.accepted;
    if (b.accepted < count) break;
  }
  if (pending >= 0) DrawSmallGouraud<true>(slots[pending]);
  return i;
}

NERIX_LANES void AreaQuotients8Lanes(const int64_t* a, const int64_t* b, int64_t* q) {
  _mm512_storeu_si512(q, AreaQuotients(_mm512_loadu_si512(a), _mm512_loadu_si512(b)));
}

NERIX_LANES void RowQuotients8Lanes(const int64_t* a, const int64_t* b, int64_t* q) {
  _mm512_storeu_si512(q, RowQuotients(_mm512_loadu_si512(a), _mm512_loadu_si512(b)));
}

NERIX_LANES void FillFlatSmall16Lanes(const PixelTarget16& t, const ScreenVertex* a,
                                      const ScreenVertex* b, const ScreenVertex* c,
                                      uint16_t value) {
  SmallRows r;
  if (!SetUpSmallLanes<false>(t, CornersOf(a, b, c), &r)) return;
  RowLanes rows;
  FormRowLanes<false>(t, r, &rows);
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
size_t FillGouraudSmallRun16Lanes(const PixelTarget16&, const CornerRecord*, const uint32_t*,
                                  size_t, uint64_t, const uint16_t*) {
  return 0;
}
void AreaQuotients8Lanes(const int64_t*, const int64_t*, int64_t*) {}
void RowQuotients8Lanes(const int64_t*, const int64_t*, int64_t*) {}
#endif

}  // namespace raster::detail
