// The small-triangle fills with 16-bit lanes (internal to raster/): each row of a small
// triangle is one vector of up to 16 pixels written with one masked store, so a row costs the
// same whatever its length and no lane outside the span is read or written; the Gouraud rows go
// in pairs, the level indices of both in one vector of 32 words looked up in the column by two
// word permutes. This needs word permutes and word-masked stores (AVX-512 BW with VL; DQ for the
// 64-bit products of the set-up), chosen at run time: the build targets the baseline x86-64
// instruction set, and other processors take the scalar row walk of small_triangle16.h.
#pragma once

#include <cstddef>
#include <cstdint>

#include "raster/corner_record.h"
#include "raster/pixel_target16.h"

namespace raster::detail {

// True when the processor has the instructions the forms below use; false where they are not
// compiled in. Inline, as every small triangle asks.
#if defined(__x86_64__) && defined(__GNUC__)
inline bool SmallTrianglesHaveWordLanes() {
  static const bool has = __builtin_cpu_supports("avx512bw") &&
                          __builtin_cpu_supports("avx512vl") && __builtin_cpu_supports("avx512dq");
  return has;
}
#else
inline bool SmallTrianglesHaveWordLanes() { return false; }
#endif

// Vertices sorted by row (SortByRow) of a triangle that IsSmallTriangle accepts; they draw
// exactly what WalkSmallTriangle draws with the Gouraud and flat spans.
void FillGouraudSmall16Lanes(const PixelTarget16& t, const ScreenVertex* a, const ScreenVertex* b,
                             const ScreenVertex* c, const uint16_t* column);
void FillFlatSmall16Lanes(const PixelTarget16& t, const ScreenVertex* a, const ScreenVertex* b,
                          const ScreenVertex* c, uint16_t value);

// Draws records[indices[0]], records[indices[1]], ... in order, each as FillGouraudSmall16Lanes
// draws its corners sorted by row, while the record's mode has its bit set in `modes` and its
// triangle is small (IsSmallTriangle); returns how many it drew, stopping at the first record
// it does not draw (n when it drew them all). Face colour c reads its level column at
// columns + c * kLevelColumnSize, which must have the layout fillers16.h gives (it reads
// entries 0..63 only). A run saves a call, the sort's branches and the record's
// copy into screen vertices per face, and sets up eight faces at a time. In a frame whose
// rows are too long for 32-bit offsets within a small box (about 2^27 pixels) it draws none
// and returns 0, leaving every face to the one-face form.
size_t FillGouraudSmallRun16Lanes(const PixelTarget16& t, const CornerRecord* records,
                                  const uint32_t* indices, size_t n, uint64_t modes,
                                  const uint16_t* columns);

// The batched set-up's two quotients, eight lanes at a time (only where
// SmallTrianglesHaveWordLanes), for the tests that hold them to the truncated quotient: by twice
// a small triangle's area (|a| < 2^40, 0 < |b| < 512) and by a count of rows (|a| <= 2^29,
// 0 <= b <= kSmallRows, 0 for no rows).
void AreaQuotients8Lanes(const int64_t* a, const int64_t* b, int64_t* q);
void RowQuotients8Lanes(const int64_t* a, const int64_t* b, int64_t* q);

// The small-triangle fills in the word-lane form when lanes is set (only where
// SmallTrianglesHaveWordLanes), else in the scalar one of small_triangle16.h. FillGouraud16 and
// FillFlat16 take only the word-lane form: the scalar one runs no fewer instructions than their
// general walk, and stands as the plain statement of the small path that the lanes are held to.
void FillGouraudSmall16(const PixelTarget16& t, const ScreenVertex* a, const ScreenVertex* b,
                        const ScreenVertex* c, const uint16_t* column, bool lanes);
void FillFlatSmall16(const PixelTarget16& t, const ScreenVertex* a, const ScreenVertex* b,
                     const ScreenVertex* c, uint16_t value, bool lanes);

}  // namespace raster::detail
