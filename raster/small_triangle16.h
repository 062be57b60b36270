// The scan converter for small triangles (internal to raster/): the rows of a triangle whose box
// is at most kSmallRows rows by kSmallColumns columns, with the same positions, values and fill
// rule as WalkTriangle (triangle_walk16.h) but with the set-up and row loop cut to what such a
// triangle needs. Every divisor of its set-up (rows of an edge, twice the area in pixels) is
// below the reciprocal table's end and every numerator far below its exact range, so each
// division is a multiplication; each row's edge positions and left-edge value are those the
// general walk reaches by stepping, so the pixels are the same.
#pragma once

#include <algorithm>
#include <cstdint>
#include <utility>

#include "raster/pixel_target16.h"
#include "raster/triangle_walk16.h"

namespace raster::detail {

inline constexpr int kSmallRows = 16;
inline constexpr int kSmallColumns = 16;

// True when a triangle's box is small enough for WalkSmallTriangle. The vertices are sorted
// by row (A top, C bottom).
inline bool IsSmallTriangle(const ScreenVertex* a, const ScreenVertex* b, const ScreenVertex* c) {
  const int64_t ax = a->screenX, bx = b->screenX, cx = c->screenX;
  const int64_t minX = std::min(ax, std::min(bx, cx)), maxX = std::max(ax, std::max(bx, cx));
  return int64_t(c->screenY) - a->screenY <= kSmallRows &&
         maxX - minX < (int64_t(kSmallColumns) << 16);
}

// The stable sort of WalkTriangle: A top, B middle, C bottom.
inline void SortByRow(const ScreenVertex*& a, const ScreenVertex*& b, const ScreenVertex*& c) {
  if (a->screenY > b->screenY) std::swap(a, b);
  if (b->screenY > c->screenY) std::swap(b, c);
  if (a->screenY > b->screenY) std::swap(a, b);
}

// DivTruncSmall for the operands of a small triangle's set-up, where 1 <= |b| < kReciprocals
// and |a| < 2^50 always hold (SetUpSmallRows says why): the same exact quotient with no range
// tests. The table's entry for 1 is 0, so the quotient by 1 is x added under a mask: a branch
// there would be mispredicted wherever small faces of twice the area 1 are common.
inline int64_t SmallQuotient(int64_t a, int64_t b) {
  static_assert(kReciprocalTable.entry[1] == 0, "the divisor 1 adds x to a product of 0");
  const uint64_t d = static_cast<uint64_t>(b < 0 ? -b : b);
  const uint64_t x = static_cast<uint64_t>(a < 0 ? -a : a);
  uint64_t q = static_cast<uint64_t>(
      (static_cast<unsigned __int128>(x) * kReciprocalTable.entry[d & (kReciprocals - 1)]) >> 64);
  q += x & (uint64_t(0) - uint64_t(d == 1));
  return (a < 0) != (b < 0) ? -static_cast<int64_t>(q) : static_cast<int64_t>(q);
}

// Reciprocals for dividing by a triangle's rows: entry d is ceil(2^34 / d), 0 for d = 0. For
// 0 <= x < 2^30 and d <= kSmallRows, floor(x * entry / 2^34) = floor(x / d): the estimate
// exceeds x / d by less than x * d / (d * 2^34) < 1 / 16, less than the 1 / d a quotient's
// fraction keeps below the next whole number, and x * entry stays below 2^64.
// Entries past kSmallRows exist only so that a masked index always lies in the table.
struct RowReciprocalTable {
  uint64_t entry[32] = {};
  constexpr RowReciprocalTable() {
    for (int d = 1; d < 32; ++d) entry[d] = ((uint64_t(1) << 34) + uint64_t(d) - 1) / uint64_t(d);
  }
};
inline constexpr RowReciprocalTable kRowReciprocals{};

// The truncated quotient of a by a count of rows, 0 <= rows <= kSmallRows, where |a| < 2^30
// (an edge's x difference within a small box, or a difference of clamped intensities); 0 for
// no rows, as the set-up wants for an edge without rows. One 64-bit product, where
// SmallQuotient needs a 128-bit one.
inline int64_t RowStep(int64_t a, int64_t rows) {
  const uint64_t x = static_cast<uint64_t>(a < 0 ? -a : a);
  const auto q = static_cast<int64_t>((x * kRowReciprocals.entry[rows & 31]) >> 34);
  return a < 0 ? -q : q;
}

// The row set-up of a small triangle, shared by the span forms: the first visible row and
// how many there are, both edges' positions and steps, the left-edge value and its steps.
struct SmallRows {
  int64_t y = 0;       // first visible row
  int64_t rows = 0;    // visible rows
  int64_t lowerY = 0;  // the row where the short edge turns from A-B to B-C
  int64_t xS = 0, dS = 0, xL = 0, dL = 0, dD = 0, bx = 0;
  int64_t value = 0, step = 0, lowerValue = 0, lowerStep = 0;
  bool valueTurns = false;  // the left-edge value follows the short edge
  int32_t gradient = 0;
  // The corners as the edges and the left-edge value start from them (A's row and column, B's
  // column and rows below A, the values at A and B), for the forms that place every row at
  // once (small_triangle16_avx512.cpp sets them; SetUpSmallRows leaves them alone).
  int64_t ay = 0, ax = 0, middleX = 0, upperRows = 0, topValue = 0, middleValue = 0;
};

// Fills r for sorted vertices of a small triangle; false when it draws nothing. N is the number
// of interpolated values (0 or 1), read through span.Value.
template <int N, class Span>
inline bool SetUpSmallRows(const PixelTarget16& t, const ScreenVertex* a, const ScreenVertex* b,
                           const ScreenVertex* c, const Span& span, SmallRows* r) {
  if (t.clipRight < t.clipLeft || t.clipBottom < t.clipTop) return false;
  const int64_t ay = a->screenY, by = b->screenY, cy = c->screenY;
  if (cy < t.clipTop || ay > t.clipBottom) return false;
  const int64_t h = cy - ay;
  if (h == 0) return false;
  const int64_t ax = a->screenX, bx = b->screenX, cx = c->screenX;
  const int64_t n = by - ay, m = cy - by;
  if constexpr (N > 0) {
    // The box bounds every operand of the divisions: |x differences| < 2^20, rows <= 16,
    // values within 32 bits, so numerators stay below 2^38 and twice the area below 512.
    const int64_t area = ((ax - cx) * m - (bx - cx) * h) >> 16;
    if (area == 0) return false;
    const int64_t va = span.Value(*a, 0), vb = span.Value(*b, 0), vc = span.Value(*c, 0);
    r->gradient = Low32(SmallQuotient((va - vc) * m - (vb - vc) * h, area));
    r->valueTurns = area > 0;
    r->value = va;
    // Spans whose values lie in 0 .. 2^29 (kNarrowValues: clamped intensities) take RowStep;
    // others may hold any 32-bit value.
    auto step = [](int64_t x, int64_t rows) {
      if constexpr (requires { Span::kNarrowValues; })
        return RowStep(x, rows);
      else
        return rows ? SmallQuotient(x, rows) : 0;
    };
    if (r->valueTurns) {
      r->step = step(vb - va, n);
      r->lowerValue = vb;
      r->lowerStep = step(vc - vb, m);
    } else {
      r->step = step(vc - va, h);
    }
  }
  r->dL = RowStep(cx - ax, h);
  const int64_t dU = RowStep(bx - ax, n);
  r->dD = RowStep(cx - bx, m);
  r->bx = bx;
  r->lowerY = by;
  const int64_t y0 = std::max(ay, int64_t(t.clipTop));
  const int64_t y1 = std::min(cy - 1, int64_t(t.clipBottom));
  const int64_t k = y0 - ay;
  r->y = y0;
  r->rows = y1 - y0 + 1;
  r->xL = ax + k * r->dL;
  if (k < n) {
    r->xS = ax + k * dU;
    r->dS = dU;
    r->value += k * r->step;
  } else {
    // The first visible row lies in the lower part: the row loop turns there at once.
    r->xS = ax;
    r->dS = dU;
    r->lowerY = y0;
    r->bx = bx + (k - n) * r->dD;
    if (r->valueTurns)
      r->lowerValue += (k - n) * r->lowerStep;
    else
      r->value += k * r->step;
  }
  return r->rows > 0;
}

// Calls row(p, x0, count, y, value) for each row of a set-up small triangle with at least
// one visible pixel: p is the row's first pixel, value that of pixel x0 (wrapped to 32 bits).
// count is at most the box's width in whole columns (at most kSmallColumns): the edges never
// pass their end points.
template <class Row>
__attribute__((always_inline)) inline void ForEachSmallRow(const PixelTarget16& t,
                                                           const SmallRows& r, Row&& row) {
  const int64_t clipLeft = t.clipLeft, clipEnd = int64_t(t.clipRight) + 1;
  uint16_t* p = t.pixels + r.y * t.pitchPixels;
  int64_t xS = r.xS, dS = r.dS, xL = r.xL, value = r.value, step = r.step;
  const int64_t end = r.y + r.rows;
  for (int64_t y = r.y; y != end; ++y, p += t.pitchPixels) {
    if (y == r.lowerY) {
      xS = r.bx;
      dS = r.dD;
      if (r.valueTurns) {
        value = r.lowerValue;
        step = r.lowerStep;
      }
    }
    int64_t xa = xS >> 16, xb = xL >> 16;
    if (xa > xb) std::swap(xa, xb);
    const int64_t x0 = xa > clipLeft ? xa : clipLeft;
    const int64_t x1 = xb < clipEnd ? xb : clipEnd;
    if (x1 > x0)
      row(p, static_cast<int32_t>(x0), static_cast<int32_t>(x1 - x0), static_cast<uint32_t>(y),
          static_cast<uint32_t>(static_cast<uint64_t>(value) +
                                static_cast<uint64_t>(x0 - xa) *
                                    static_cast<uint64_t>(int64_t(r.gradient))));
    xS += dS;
    xL += r.dL;
    value += step;
  }
}

// Draws a small triangle with a WalkTriangle span policy (kCount 0 or 1): the span is called
// for every row with at least one visible pixel, with the value of its first pixel.
template <class Span>
inline void WalkSmallTriangle(const PixelTarget16& t, const ScreenVertex* a, const ScreenVertex* b,
                              const ScreenVertex* c, Span& span) {
  constexpr int N = Span::kCount;
  static_assert(N <= 1, "small triangles carry at most one value");
  SmallRows r;
  if (!SetUpSmallRows<N>(t, a, b, c, span, &r)) return;
  const int32_t gradient[1] = {r.gradient};
  if constexpr (requires { span.Begin(gradient); }) span.Begin(gradient);
  ForEachSmallRow(t, r, [&](uint16_t* p, int32_t x0, int32_t count, uint32_t y, uint32_t at) {
    const uint32_t values[1] = {at};
    span(p, x0, count, static_cast<int32_t>(y), values, gradient);
  });
}

}  // namespace raster::detail
