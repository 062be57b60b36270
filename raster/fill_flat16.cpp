// Flat fillers: one value per triangle, written with wide stores or mixed with the old pixels.
#include "raster/fillers16.h"
#include "raster/fill_flat16_avx2.h"
#include "raster/small_triangle16.h"
#include "raster/small_triangle16_avx512.h"
#include "raster/span_fill16.h"
#include "raster/triangle_walk16.h"

namespace raster {
namespace {

// Span functor for the triangle walkers. The colour is constant, so nothing is interpolated:
// kCount is 0, Value returns 0 and the trailing span arguments are ignored.
struct FlatSpan {
  static constexpr int kCount = 0;
  uint16_t value;
  int32_t Value(const ScreenVertex&, int) const { return 0; }
  void operator()(uint16_t* row, int32_t x0, int32_t count, int32_t, const uint32_t*,
                  const int32_t*) const {
    detail::Fill16(row + x0, count, value);
  }
};

// Carries the format's mask as data, so one span type serves both pixel formats.
struct FlatBlendSpan {
  static constexpr int kCount = 0;
  uint16_t value;
  uint16_t halfMask;
  int32_t Value(const ScreenVertex&, int) const { return 0; }
  void operator()(uint16_t* row, int32_t x0, int32_t count, int32_t, const uint32_t*,
                  const int32_t*) const {
    detail::Blend16(row + x0, count, value, halfMask);
  }
};

}  // namespace

namespace detail {
// The lanes flag chooses between the word-lane filler and the generic small-triangle walk with the
// same value.
void FillFlatSmall16(const PixelTarget16& t, const ScreenVertex* a, const ScreenVertex* b,
                     const ScreenVertex* c, uint16_t value, bool lanes) {
  if (lanes) return FillFlatSmall16Lanes(t, a, b, c, value);
  FlatSpan span{value};
  WalkSmallTriangle(t, a, b, c, span);
}
}  // namespace detail

// Tries the small-triangle filler first, then AVX2, then the generic walk. Only the local pointers
// are sorted, so the latter two still receive the vertices in the caller's order.
void FillFlat16(const PixelTarget16& target, const ScreenVertex& a, const ScreenVertex& b,
                const ScreenVertex& c, uint16_t value) {
  const ScreenVertex *pa = &a, *pb = &b, *pc = &c;
  detail::SortByRow(pa, pb, pc);
  // As in FillGouraud16: only the word-lane form takes small triangles.
  if (detail::SmallTrianglesHaveWordLanes() && detail::IsSmallTriangle(pa, pb, pc))
    return detail::FillFlatSmall16Lanes(target, pa, pb, pc, value);
#if defined(NERIX_RASTER_HAVE_AVX2)
  // The macro shows only that the AVX2 code was built; the processor must still be asked at run
  // time.
  if (detail::CpuHasAvx2()) {
    detail::FillFlat16Avx2(target, a, b, c, value);
    return;
  }
#endif
  FlatSpan span{value};
  detail::WalkTriangle(target, &a, &b, &c, span);
}

// Format supplies nothing but the half mask. The result depends on the pixels already in the
// target, so drawing order matters.
template <class Format>
void FillFlatBlend16(const PixelTarget16& target, const ScreenVertex& a, const ScreenVertex& b,
                     const ScreenVertex& c, uint16_t value) {
  FlatBlendSpan span{value, Format::kHalfMask};
  detail::WalkTriangle(target, &a, &b, &c, span);
}

// The template body lives in this source file, so other files can link only to the formats
// instantiated here; a further format needs its own line.
template void FillFlatBlend16<Pixel565>(const PixelTarget16&, const ScreenVertex&,
                                        const ScreenVertex&, const ScreenVertex&, uint16_t);
template void FillFlatBlend16<Pixel555>(const PixelTarget16&, const ScreenVertex&,
                                        const ScreenVertex&, const ScreenVertex&, uint16_t);

}  // namespace raster
