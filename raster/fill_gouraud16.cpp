// Gouraud fillers: the intensity is interpolated across the triangle and turned into a shade
// level per pixel, with half a level of ordered dither on every other pixel (a checkerboard).
#include <algorithm>

#include "raster/fillers16.h"
#include "raster/small_triangle16.h"
#include "raster/small_triangle16_avx512.h"
#include "raster/triangle_walk16.h"

namespace raster {
namespace {

constexpr uint32_t kDither = uint32_t(1) << 22;  // half a shade level

inline int32_t ClampedIntensity(const ScreenVertex& v) {
  return std::clamp(v.intensity, int32_t(0), kMaxIntensity);
}

// Pixels come in pairs of (even, odd) dither phase from the span's first pixel. The dither of
// each phase is constant along a row, so it is added to that phase's accumulator once. The
// accumulators hold 4 x (I + dither), wrapped to 32 bits: their top 7 bits are then
// ((I + dither) >> 23) & 127, the column index, with one shift and no mask. Sums wrap in 32
// bits either way, so every pixel gets the same index as when each is formed anew.
struct GouraudSpan {
  static constexpr int kCount = 1;
  static constexpr bool kNarrowValues = true;  // clamped intensities
  const uint16_t* column;
  uint32_t pairStep = 0;        // 4 x two pixel steps
  uint32_t secondFrom[2] = {};  // second pixel of a pair minus the first, by the row's phase
  int32_t Value(const ScreenVertex& v, int) const { return ClampedIntensity(v); }
  void Begin(const int32_t* gradients) {
    const uint32_t step = static_cast<uint32_t>(gradients[0]);
    pairStep = step << 3;
    secondFrom[0] = (step + kDither) << 2;  // first pixel undithered, second dithered
    secondFrom[1] = (step - kDither) << 2;
  }
  void operator()(uint16_t* row, int32_t x0, int32_t count, int32_t y, const uint32_t* values,
                  const int32_t*) const {
    uint16_t* p = row + x0;
    const uint16_t* col = column;
    const uint32_t odd = (static_cast<uint32_t>(x0) + static_cast<uint32_t>(y)) & 1;
    uint32_t i = (values[0] + odd * kDither) << 2;
    uint32_t j = i + secondFrom[odd];
    const uint32_t step2 = pairStep;
    uint16_t* const pairsEnd = p + (count & ~1);
    for (; p != pairsEnd; p += 2) {
      p[0] = col[i >> 25];
      p[1] = col[j >> 25];
      i += step2;
      j += step2;
    }
    if (count & 1) p[0] = col[i >> 25];
  }
};

template <class Format>
struct GouraudBlendSpan {
  static constexpr int kCount = 1;
  const uint16_t* column;
  int32_t Value(const ScreenVertex& v, int) const { return ClampedIntensity(v); }
  void operator()(uint16_t* row, int32_t x0, int32_t count, int32_t y, const uint32_t* values,
                  const int32_t* gradients) const {
    constexpr uint16_t kMask = Format::kHalfMask;
    uint16_t* p = row + x0;
    const uint32_t step = static_cast<uint32_t>(gradients[0]);
    uint32_t i = values[0];
    uint32_t d = ((static_cast<uint32_t>(x0) + static_cast<uint32_t>(y)) & 1) ? kDither : 0;
    for (; count > 0; --count, ++p) {
      const uint16_t v = column[((i + d) >> 23) & 127];
      *p = static_cast<uint16_t>(((v & kMask) + (*p & kMask)) >> 1);
      i += step;
      d ^= kDither;
    }
  }
};

}  // namespace

namespace detail {
void FillGouraudSmall16(const PixelTarget16& t, const ScreenVertex* a, const ScreenVertex* b,
                        const ScreenVertex* c, const uint16_t* column, bool lanes) {
  if (lanes) return FillGouraudSmall16Lanes(t, a, b, c, column);
  GouraudSpan span{column};
  WalkSmallTriangle(t, a, b, c, span);
}
}  // namespace detail

void FillGouraud16(const PixelTarget16& target, const ScreenVertex& a, const ScreenVertex& b,
                   const ScreenVertex& c, const uint16_t* column) {
  GouraudSpan span{column};
  const ScreenVertex *pa = &a, *pb = &b, *pc = &c;
  detail::SortByRow(pa, pb, pc);
  // The scalar small walk runs no fewer instructions than the general one, so only the
  // word-lane form takes small triangles.
  if (detail::SmallTrianglesHaveWordLanes() && detail::IsSmallTriangle(pa, pb, pc))
    detail::FillGouraudSmall16Lanes(target, pa, pb, pc, column);
  else
    detail::WalkTriangle(target, pa, pb, pc, span);
}

template <class Format>
void FillGouraudBlend16(const PixelTarget16& target, const ScreenVertex& a, const ScreenVertex& b,
                        const ScreenVertex& c, const uint16_t* column) {
  GouraudBlendSpan<Format> span{column};
  detail::WalkTriangle(target, &a, &b, &c, span);
}

template void FillGouraudBlend16<Pixel565>(const PixelTarget16&, const ScreenVertex&,
                                           const ScreenVertex&, const ScreenVertex&,
                                           const uint16_t*);
template void FillGouraudBlend16<Pixel555>(const PixelTarget16&, const ScreenVertex&,
                                           const ScreenVertex&, const ScreenVertex&,
                                           const uint16_t*);

}  // namespace raster
