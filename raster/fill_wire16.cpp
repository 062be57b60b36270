#include <algorithm>

#include "raster/triangle_walk16.h"
#include "raster/wireframe16.h"

namespace raster {
namespace {

struct Channels {
  int shiftR, shiftG;
  uint32_t maskR, maskG, maskB;
};

constexpr Channels k565{11, 5, 31, 63, 31};
constexpr Channels k555{10, 5, 31, 31, 31};

inline int MixChannel(int old, int value, int weight) {
  return old + (((value - old) * weight) >> 8);
}

inline uint16_t MixWith(const Channels& c, uint16_t old, uint16_t value, int weight) {
  auto get = [](uint16_t p, int shift, uint32_t mask) { return int((p >> shift) & mask); };
  const int r = MixChannel(get(old, c.shiftR, c.maskR), get(value, c.shiftR, c.maskR), weight);
  const int g = MixChannel(get(old, c.shiftG, c.maskG), get(value, c.shiftG, c.maskG), weight);
  const int b = MixChannel(get(old, 0, c.maskB), get(value, 0, c.maskB), weight);
  return static_cast<uint16_t>((r << c.shiftR) | (g << c.shiftG) | b |
                               (old & ~((c.maskR << c.shiftR) | (c.maskG << c.shiftG) | c.maskB)));
}

inline const Channels& ChannelsOf(uint16_t halfMask) {
  return halfMask == Pixel555::kHalfMask ? k555 : k565;
}

template <WireStyle kStyle>
struct Plotter {
  const PixelTarget16& t;
  uint16_t value;
  uint16_t halfMask;
  uint32_t* stamps;
  uint32_t frame;
  const Channels& channels;
  // The pixel at offset i of the target (y * pitch + x), known to lie inside the clip.
  inline void PlotAt(int64_t i, int weight = 256) const {
    uint16_t* p = t.pixels + i;
    switch (kStyle) {
      case WireStyle::kSolid:
        *p = value;
        break;
      case WireStyle::kBlend:
        if (stamps) {
          uint32_t& stamp = stamps[i];
          if (stamp == frame) break;
          stamp = frame;
        }
        *p = Average16(value, *p, halfMask);
        break;
      case WireStyle::kSoft:
        if (weight > 0) *p = MixWith(channels, *p, value, weight);
        break;
    }
  }
  template <bool kCheck>
  inline void Plot(int64_t x, int64_t y, int weight = 256) const {
    if constexpr (kCheck)
      if (x < t.clipLeft || x > t.clipRight || y < t.clipTop || y > t.clipBottom) return;
    PlotAt(y * t.pitchPixels + x, weight);
  }
};

}  // namespace

uint16_t MixWeighted16(uint16_t old, uint16_t value, int weight, uint16_t halfMask) {
  return MixWith(ChannelsOf(halfMask), old, value, weight);
}

namespace {

// DivTrunc(dx, rows) for an edge of 1 or more rows. Short edges, the common ones, divide by a
// multiplication: for n < 2^32 and d <= 2^16, floor(n * ceil(2^48 / d) / 2^48) = floor(n / d),
// since the product exceeds n / d by less than n / 2^48 < 1 / d.
constexpr int kReciprocalRows = 1024;
struct RowReciprocals {
  uint64_t m[kReciprocalRows + 1] = {};
  constexpr RowReciprocals() {
    for (uint64_t d = 1; d <= kReciprocalRows; ++d) m[d] = ((uint64_t(1) << 48) + d - 1) / d;
  }
};
constexpr RowReciprocals kRowReciprocals;

inline int64_t RowSlope(int64_t dx, int64_t rows) {
  const uint64_t n = static_cast<uint64_t>(dx < 0 ? -dx : dx);
  if (rows > kReciprocalRows || n >> 32) return detail::DivTrunc(dx, rows);
  const auto q = static_cast<int64_t>(
      static_cast<uint64_t>((static_cast<unsigned __int128>(n) * kRowReciprocals.m[rows]) >> 48));
  return dx < 0 ? -q : q;
}

// The pixels of an edge go along its major axis; its minor coordinate moves monotonically, so
// when the first and the last pixel lie inside the clip (with the second pixel of a soft
// pair), every pixel does and the walk needs no test per pixel.
template <WireStyle style>
void Edge(const PixelTarget16& t, const ScreenVertex& a, const ScreenVertex& b, uint16_t value,
          uint16_t halfMask, uint32_t* stamps, uint32_t frame) {
  const Plotter<style> plot{t, value, halfMask, stamps, frame, ChannelsOf(halfMask)};
  constexpr bool kSoft = style == WireStyle::kSoft;
  const int64_t x0 = a.screenX, x1 = b.screenX;  // 16.16
  const int64_t y0 = a.screenY, y1 = b.screenY;  // rows
  const int64_t dx = x1 - x0, dy = y1 - y0;
  const int64_t adx = dx < 0 ? -dx : dx, ady = dy < 0 ? -dy : dy;
  const int64_t pitch = t.pitchPixels;
  if (adx >= ady * 65536) {
    // Mostly horizontal: one pixel per column from x0's column up to, not including, x1's.
    const int64_t c0 = x0 >> 16, c1 = x1 >> 16;
    if (c0 == c1) return;
    const int64_t dir = c1 > c0 ? 1 : -1;
    // Rows per column, 16.16; |dy| < 2^16 here, so the shift cannot overflow.
    const int64_t slope = dy == 0 ? 0 : detail::DivTrunc(dy * (int64_t(1) << 32), dx);
    // Columns inside the clip, in walking order [first, last].
    int64_t first = c0, last = c1 - dir;
    if (dir > 0) {
      first = std::max<int64_t>(first, t.clipLeft);
      last = std::min<int64_t>(last, t.clipRight);
      if (first > last) return;
    } else {
      first = std::min<int64_t>(first, t.clipRight);
      last = std::max<int64_t>(last, t.clipLeft);
      if (first < last) return;
    }
    int64_t yf = (y0 << 16) + ((((first << 16) - x0) * slope) >> 16);
    const int64_t step = dir * slope;
    const int64_t n = (last - first) * dir + 1;
    // |step| <= 2^16 and n is at most the clip's width, so the last position cannot overflow.
    const int64_t yl = yf + (n - 1) * step;
    const int64_t round = kSoft ? 0 : 0x8000;
    const int64_t rowA = (yf + round) >> 16, rowB = (yl + round) >> 16;
    const int64_t low = std::min(rowA, rowB), high = std::max(rowA, rowB) + (kSoft ? 1 : 0);
    if (low >= t.clipTop && high <= t.clipBottom) {
      int64_t c = first;
      for (int64_t k = 0; k < n; ++k, c += dir, yf += step) {
        if constexpr (kSoft) {
          const int f = int((yf >> 8) & 255);
          const int64_t i = (yf >> 16) * pitch + c;
          plot.PlotAt(i, 256 - f);
          plot.PlotAt(i + pitch, f);
        } else {
          plot.PlotAt(((yf + 0x8000) >> 16) * pitch + c);
        }
      }
      return;
    }
    for (int64_t c = first;; c += dir, yf += step) {
      if constexpr (kSoft) {
        const int f = int((yf >> 8) & 255);
        plot.template Plot<true>(c, yf >> 16, 256 - f);
        plot.template Plot<true>(c, (yf >> 16) + 1, f);
      } else {
        plot.template Plot<true>(c, (yf + 0x8000) >> 16);
      }
      if (c == last) break;
    }
  } else {
    // Mostly vertical: one pixel per row from y0 up to, not including, y1.
    const int64_t dir = dy > 0 ? 1 : -1;
    const int64_t slope = RowSlope(dx, ady);  // 16.16 per row, like the triangle edges
    int64_t first = y0, last = y1 - dir;
    if (dir > 0) {
      first = std::max<int64_t>(first, t.clipTop);
      last = std::min<int64_t>(last, t.clipBottom);
      if (first > last) return;
    } else {
      first = std::min<int64_t>(first, t.clipBottom);
      last = std::max<int64_t>(last, t.clipTop);
      if (first < last) return;
    }
    // Far outside the clip the start can exceed 64 bits; such an edge writes nothing anyway.
    const __int128 start = __int128(x0) + __int128((first - y0) * dir) * slope;
    constexpr __int128 kFar = __int128(1) << 62;
    int64_t xf = static_cast<int64_t>(start > kFar ? kFar : start < -kFar ? -kFar : start);
    const int64_t n = (last - first) * dir + 1;
    const __int128 xl = __int128(xf) + __int128(n - 1) * slope;
    const int64_t colA = xf >> 16;
    const __int128 colB = xl >> 16;
    const bool inside = colA >= t.clipLeft && colA + (kSoft ? 1 : 0) <= t.clipRight &&
                        colB >= t.clipLeft && colB + (kSoft ? 1 : 0) <= t.clipRight;
    if (inside) {
      int64_t rowStart = first * pitch;
      const int64_t rowStep = dir * pitch;
      for (int64_t k = 0; k < n; ++k, rowStart += rowStep, xf += slope) {
        if constexpr (kSoft) {
          const int f = int((xf >> 8) & 255);
          plot.PlotAt(rowStart + (xf >> 16), 256 - f);
          plot.PlotAt(rowStart + (xf >> 16) + 1, f);
        } else {
          plot.PlotAt(rowStart + (xf >> 16));
        }
      }
      return;
    }
    for (int64_t r = first;; r += dir, xf += slope) {
      if constexpr (kSoft) {
        const int f = int((xf >> 8) & 255);
        plot.template Plot<true>(xf >> 16, r, 256 - f);
        plot.template Plot<true>((xf >> 16) + 1, r, f);
      } else {
        plot.template Plot<true>(xf >> 16, r);
      }
      if (r == last) break;
    }
  }
}

}  // namespace

void DrawEdge16(const PixelTarget16& t, const ScreenVertex& a, const ScreenVertex& b,
                uint16_t value, WireStyle style, uint16_t halfMask, uint32_t* stamps,
                uint32_t frame) {
  if (!t.pixels || t.clipRight < t.clipLeft || t.clipBottom < t.clipTop) return;
  switch (style) {
    case WireStyle::kSolid:
      return Edge<WireStyle::kSolid>(t, a, b, value, halfMask, stamps, frame);
    case WireStyle::kBlend:
      return Edge<WireStyle::kBlend>(t, a, b, value, halfMask, stamps, frame);
    case WireStyle::kSoft:
      return Edge<WireStyle::kSoft>(t, a, b, value, halfMask, stamps, frame);
  }
}

}  // namespace raster
