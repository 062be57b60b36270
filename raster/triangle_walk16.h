// The scan converter shared by every triangle filler (internal to raster/).
//
// Fill rule: a pixel row y belongs to the triangle for A.y <= y < C.y, and a pixel x of a row
// for floor(left edge) <= x < floor(right edge). Top and left are inclusive, bottom and right
// exclusive, so triangles that share an edge never write a pixel twice. Clipping to the
// target's clip rectangle happens while walking: rows above the clip are skipped by advancing
// the edges in one step, rows below it are never visited.
//
// Values interpolated across the triangle (intensity, texture u and v) are carried down the
// left edge and stepped along each span by a gradient computed once per triangle. All set-up
// arithmetic is 64-bit (or wider where products need it), so any 32-bit vertex values are
// handled without overflow; per-pixel values wrap in 32 bits, which is defined and harmless
// because every table index is masked.
#pragma once

#include <algorithm>
#include <cstdint>
#include <utility>

#include "raster/pixel_target16.h"

namespace raster::detail {

// Exact truncating division. While both operands are below 2^53 in magnitude, the double
// quotient truncated toward zero equals the integer quotient (its rounding error is below
// 1/|b|, the smallest distance of a non-integer quotient from an integer), and it is several
// times cheaper than a 64-bit integer division.
inline int64_t DivTrunc(int64_t a, int64_t b) {
  constexpr int64_t kExact = int64_t(1) << 53;
  if (b == 0) return 0;
  if (a > -kExact && a < kExact && b > -kExact && b < kExact)
    return static_cast<int64_t>(static_cast<double>(a) / static_cast<double>(b));
  if (b == -1) return a == INT64_MIN ? INT64_MAX : -a;
  return a / b;
}

// Reciprocals for exact division by small divisors: entry d is floor((2^64 - 1) / d) + 1, so
// that floor(x * entry / 2^64) = floor(x / d) for every x below 2^64 / d (the estimate exceeds
// x / d by less than x / 2^64 < 1 / d, and a quotient's fraction is at most (d - 1) / d).
inline constexpr int kReciprocals = 2048;
struct ReciprocalTable {
  uint64_t entry[kReciprocals] = {};
  constexpr ReciprocalTable() {
    for (int d = 2; d < kReciprocals; ++d) entry[d] = UINT64_MAX / uint64_t(d) + 1;
  }
};
inline constexpr ReciprocalTable kReciprocalTable{};

// DivTrunc for the set-up of small triangles, where every divisor (rows of an edge, twice the
// area in pixels) is small: a multiplication instead of a division, with the same result
// (the exact truncated quotient); other operands take DivTrunc.
inline int64_t DivTruncSmall(int64_t a, int64_t b) {
  constexpr int64_t kLimit = int64_t(1) << 50;  // below 2^64 / kReciprocals
  const uint64_t d = static_cast<uint64_t>(b < 0 ? -b : b);
  if (d < 2 || d >= uint64_t(kReciprocals) || a <= -kLimit || a >= kLimit) return DivTrunc(a, b);
  const uint64_t x = static_cast<uint64_t>(a < 0 ? -a : a);
  const int64_t q = static_cast<int64_t>(
      static_cast<uint64_t>((static_cast<unsigned __int128>(x) * kReciprocalTable.entry[d]) >> 64));
  return (a < 0) != (b < 0) ? -q : q;
}

inline int64_t DivTrunc128(__int128 a, __int128 b) {
  if (b == 0) return 0;
  __int128 q = a / b;
  if (q > INT64_MAX) return INT64_MAX;
  if (q < INT64_MIN) return INT64_MIN;
  return static_cast<int64_t>(q);
}

// The low 32 bits, as the fillers keep their gradients.
inline int32_t Low32(int64_t v) {
  return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(v)));
}

// a * b wrapped to 64 bits without undefined behaviour.
inline int64_t MulWrap(int64_t a, int64_t b) {
  return static_cast<int64_t>(static_cast<uint64_t>(a) * static_cast<uint64_t>(b));
}

// The row loop of WalkTriangle: n rows of the current part, then m rows of the lower one.
template <bool ClipX, int N, class Span>
inline void WalkRows(uint16_t* row, int32_t pitch, int64_t clipLeft, int64_t clipEnd, int32_t y,
                     int64_t n, int64_t m, int64_t xS, int64_t xL, int64_t dS, int64_t dL,
                     int64_t bx, int64_t dD, bool shortEdgeLeft, int64_t* value, int64_t* edgeStep,
                     const int64_t* lowerStart, const int64_t* lowerStep, const int32_t* gradient,
                     Span& span) {
  for (;;) {
    if (n == 0) {
      if (m == 0) break;
      n = m;
      m = 0;
      xS = bx;
      dS = dD;
      if (shortEdgeLeft)
        for (int i = 0; i < N; ++i) {
          value[i] = lowerStart[i];
          edgeStep[i] = lowerStep[i];
        }
    }
    int64_t xa = xS >> 16, xb = xL >> 16;
    if (xa > xb) std::swap(xa, xb);
    uint32_t at[N > 0 ? N : 1];
    if constexpr (ClipX) {
      const int64_t x0 = xa > clipLeft ? xa : clipLeft;
      const int64_t x1 = xb < clipEnd ? xb : clipEnd;
      if (x1 > x0) {
        for (int i = 0; i < N; ++i)
          at[i] = static_cast<uint32_t>(static_cast<uint64_t>(value[i]) +
                                        static_cast<uint64_t>(MulWrap(x0 - xa, gradient[i])));
        span(row, static_cast<int32_t>(x0), static_cast<int32_t>(x1 - x0), y, at, gradient);
      }
    } else {
      if (xb > xa) {
        for (int i = 0; i < N; ++i) at[i] = static_cast<uint32_t>(value[i]);
        span(row, static_cast<int32_t>(xa), static_cast<int32_t>(xb - xa), y, at, gradient);
      }
    }
    xS += dS;
    xL += dL;
    for (int i = 0; i < N; ++i) value[i] += edgeStep[i];
    --n;
    ++y;
    row += pitch;
  }
}

// A Span policy provides:
//   static constexpr int kCount;                          number of interpolated values (0..2)
//   int32_t Value(const ScreenVertex&, int i) const;      value i at a vertex
//   void operator()(uint16_t* row, int32_t x0, int32_t count, int32_t y,
//                   const uint32_t* values, const int32_t* gradients);
// The walker calls the span operator once per row with at least one visible pixel; values are
// those of pixel x0. A policy may also provide
//   void Begin(const int32_t* gradients);
// which the walker calls once per drawn triangle, before the first row, so that constants
// derived from the gradients are not formed again on every row.
template <class Span>
void WalkTriangle(const PixelTarget16& t, const ScreenVertex* a, const ScreenVertex* b,
                  const ScreenVertex* c, Span& span) {
  constexpr int N = Span::kCount;
  if (t.clipRight < t.clipLeft || t.clipBottom < t.clipTop) return;
  // Stable three-element sort by row: A top, B middle, C bottom.
  if (a->screenY > b->screenY) std::swap(a, b);
  if (b->screenY > c->screenY) std::swap(b, c);
  if (a->screenY > b->screenY) std::swap(a, b);
  if (c->screenY < t.clipTop || a->screenY > t.clipBottom) return;

  const int64_t ay = a->screenY, by = b->screenY, cy = c->screenY;
  const int64_t ax = a->screenX, bx = b->screenX, cx = c->screenX;
  const int64_t h = cy - ay;
  if (h == 0) return;
  int64_t n = by - ay;  // rows of the part being drawn
  int64_t m = cy - by;  // rows of the part still to come

  int64_t value[N > 0 ? N : 1] = {};       // current left-edge value
  int64_t edgeStep[N > 0 ? N : 1] = {};    // its step per row
  int64_t lowerStart[N > 0 ? N : 1] = {};  // left-edge value at B (short edges on the left)
  int64_t lowerStep[N > 0 ? N : 1] = {};
  int32_t gradient[N > 0 ? N : 1] = {};
  bool shortEdgeLeft = false;
  if constexpr (N > 0) {
    // Twice the signed area in pixels; positive when B lies left of the long edge.
    const int64_t yCB = cy - by, yCA = cy - ay;
    // Row differences below 2^30 keep every product below 2^62; beyond that, 128 bits.
    const bool narrow = yCA < (int64_t(1) << 30);
    const int64_t area = narrow ? ((ax - cx) * yCB - (bx - cx) * yCA) >> 16
                                : static_cast<int64_t>((static_cast<__int128>(ax - cx) * yCB -
                                                        static_cast<__int128>(bx - cx) * yCA) >>
                                                       16);
    if (area == 0) return;
    shortEdgeLeft = area > 0;
    for (int i = 0; i < N; ++i) {
      const int64_t va = span.Value(*a, i), vb = span.Value(*b, i), vc = span.Value(*c, i);
      if (narrow)
        gradient[i] = Low32(DivTruncSmall((va - vc) * yCB - (vb - vc) * yCA, area));
      else
        gradient[i] = Low32(DivTrunc128(
            static_cast<__int128>(va - vc) * yCB - static_cast<__int128>(vb - vc) * yCA, area));
      value[i] = va;
      if (shortEdgeLeft) {
        edgeStep[i] = n ? DivTruncSmall(vb - va, n) : 0;
        lowerStart[i] = vb;
        lowerStep[i] = m ? DivTruncSmall(vc - vb, m) : 0;
      } else {
        edgeStep[i] = DivTruncSmall(vc - va, h);
      }
    }
  }

  const int64_t dL = DivTruncSmall(cx - ax, h);
  const int64_t dU = n ? DivTruncSmall(bx - ax, n) : 0;
  const int64_t dD = m ? DivTruncSmall(cx - bx, m) : 0;
  int64_t xL = ax, xS = ax, dS = dU;
  int64_t y = ay;

  if (ay < t.clipTop) {
    // k <= h, so every k * step below stays within the edge's own span of values.
    const int64_t k = t.clipTop - ay;
    xL += k * dL;
    if (k <= n) {
      xS += k * dU;
      n -= k;
      for (int i = 0; i < N; ++i) value[i] += k * edgeStep[i];
    } else {
      // The first visible row lies in the lower part.
      const int64_t j = k - n;
      xS = bx + j * dD;
      dS = dD;
      for (int i = 0; i < N; ++i) {
        if (shortEdgeLeft) {
          value[i] = lowerStart[i] + j * lowerStep[i];
          edgeStep[i] = lowerStep[i];
        } else {
          value[i] += k * edgeStep[i];
        }
      }
      n = m - j;
      m = 0;
    }
    y = t.clipTop;
  }
  if (y + n > t.clipBottom) {
    n = t.clipBottom - y + 1;
    m = 0;
  } else if (y + n + m > t.clipBottom) {
    m = t.clipBottom - y - n + 1;
  }

  if constexpr (requires { span.Begin(gradient); }) span.Begin(gradient);

  // When every vertex lies inside the clip columns, so does every span (edge positions never
  // pass their end points: the slopes are truncated toward zero), and rows need no clamping.
  const int64_t clipLeft = t.clipLeft, clipEnd = int64_t(t.clipRight) + 1;
  const int64_t minX = std::min(ax, std::min(bx, cx)) >> 16,
                maxX = std::max(ax, std::max(bx, cx)) >> 16;
  uint16_t* row = t.pixels + y * t.pitchPixels;
  if (minX >= clipLeft && maxX <= clipEnd)
    WalkRows<false, N>(row, t.pitchPixels, clipLeft, clipEnd, static_cast<int32_t>(y), n, m, xS, xL,
                       dS, dL, bx, dD, shortEdgeLeft, value, edgeStep, lowerStart, lowerStep,
                       gradient, span);
  else
    WalkRows<true, N>(row, t.pitchPixels, clipLeft, clipEnd, static_cast<int32_t>(y), n, m, xS, xL,
                      dS, dL, bx, dD, shortEdgeLeft, value, edgeStep, lowerStart, lowerStep,
                      gradient, span);
}

}  // namespace raster::detail
