// NRect<T> and NPoint<T>: plain screen-area and position values, for T in int16_t, int32_t,
// float and double (aliases NRect16, NRect32, NRectF, NRectD and the same for NPoint).
//
// Rectangles are inclusive on both corners: (x0, y0, x1, y1) = (0, 0, 0, 0) covers one pixel
// and has width 1, for the floating-point types too. A rectangle is empty when x1 < x0 or
// y1 < y0; for float and double a NaN edge also counts as empty, and a NaN coordinate is never
// inside. 16-bit rectangles compute in 16 bits (results wrap like the stored type) and have no
// Clear; float and double rectangles have no Contains(x, y).
//
// NPoint doubles as a size (x = width, y = height); IsZero is true when either extent is 0.
#pragma once

#include <algorithm>
#include <cstdint>
#include <type_traits>

template <typename T>
concept NGeometryNumber = std::is_same_v<T, int16_t> || std::is_same_v<T, int32_t> ||
    std::is_same_v<T, float> || std::is_same_v<T, double>;

template <NGeometryNumber T>
struct NPoint {
  T x = 0;
  T y = 0;

  constexpr NPoint() = default;
  constexpr NPoint(T px, T py) : x(px), y(py) {}

  constexpr void Clear() { x = y = 0; }
  constexpr bool IsZero() const { return x == 0 || y == 0; }

  // Accessors of the integer types; the setters return the value stored.
  constexpr T GetX() const requires std::is_integral_v<T> { return x; }
  constexpr T GetY() const requires std::is_integral_v<T> { return y; }
  constexpr T setX(T v) requires std::is_integral_v<T> { return x = v; }
  constexpr T setY(T v) requires std::is_integral_v<T> { return y = v; }

  friend constexpr bool operator==(const NPoint& a, const NPoint& b) {
    return a.x == b.x && a.y == b.y;
  }
  friend constexpr bool operator!=(const NPoint& a, const NPoint& b) { return !(a == b); }
};

template <NGeometryNumber T>
struct NRect {
  T x0 = 0;
  T y0 = 0;
  T x1 = 0;
  T y1 = 0;

  constexpr NRect() = default;
  constexpr NRect(T left, T top, T right, T bottom) : x0(left), y0(top), x1(right), y1(bottom) {}

  constexpr void Clear() requires(!std::is_same_v<T, int16_t>) { x0 = y0 = x1 = y1 = 0; }

  constexpr bool Contains(const NPoint<T>& p) const {
    return x0 <= p.x && p.x <= x1 && y0 <= p.y && p.y <= y1;
  }
  constexpr bool Contains(T x, T y) const requires std::is_integral_v<T> {
    return x0 <= x && x <= x1 && y0 <= y && y <= y1;
  }
  constexpr bool Contains(const NRect& r) const {
    return r.x0 >= x0 && r.x1 <= x1 && r.y0 >= y0 && r.y1 <= y1;
  }

  constexpr bool IsEmpty() const {
    if constexpr (std::is_floating_point_v<T>)
      return !(x1 >= x0 && y1 >= y0);
    else
      return x1 < x0 || y1 < y0;
  }

  constexpr T Width() const { return static_cast<T>(x1 - x0 + 1); }
  constexpr T Height() const { return static_cast<T>(y1 - y0 + 1); }

  static constexpr NRect Intersect(const NRect& a, const NRect& b) {
    return NRect(std::max(a.x0, b.x0), std::max(a.y0, b.y0), std::min(a.x1, b.x1),
                 std::min(a.y1, b.y1));
  }
  static constexpr NRect Union(const NRect& a, const NRect& b) {
    return NRect(std::min(a.x0, b.x0), std::min(a.y0, b.y0), std::max(a.x1, b.x1),
                 std::max(a.y1, b.y1));
  }
  static constexpr NRect Offset(const NRect& r, const NPoint<T>& p) {
    return NRect(static_cast<T>(r.x0 + p.x), static_cast<T>(r.y0 + p.y), static_cast<T>(r.x1 + p.x),
                 static_cast<T>(r.y1 + p.y));
  }
  static constexpr NRect OffsetBack(const NRect& r, const NPoint<T>& p) {
    return NRect(static_cast<T>(r.x0 - p.x), static_cast<T>(r.y0 - p.y), static_cast<T>(r.x1 - p.x),
                 static_cast<T>(r.y1 - p.y));
  }

  friend constexpr NRect operator&(const NRect& a, const NRect& b) { return Intersect(a, b); }
  friend constexpr NRect operator|(const NRect& a, const NRect& b) { return Union(a, b); }
  friend constexpr NRect operator+(const NRect& r, const NPoint<T>& p) { return Offset(r, p); }
  friend constexpr NRect operator-(const NRect& r, const NPoint<T>& p) { return OffsetBack(r, p); }
  constexpr NRect& operator&=(const NRect& r) { return *this = Intersect(*this, r); }
  constexpr NRect& operator|=(const NRect& r) { return *this = Union(*this, r); }
  constexpr NRect& operator+=(const NPoint<T>& p) { return *this = Offset(*this, p); }
  constexpr NRect& operator-=(const NPoint<T>& p) { return *this = OffsetBack(*this, p); }

  friend constexpr bool operator==(const NRect& a, const NRect& b) {
    return a.x0 == b.x0 && a.y0 == b.y0 && a.x1 == b.x1 && a.y1 == b.y1;
  }
  friend constexpr bool operator!=(const NRect& a, const NRect& b) { return !(a == b); }
};

using NRect16 = NRect<int16_t>;
using NRect32 = NRect<int32_t>;
using NRectF = NRect<float>;
using NRectD = NRect<double>;
using NPoint16 = NPoint<int16_t>;
using NPoint32 = NPoint<int32_t>;
using NPointF = NPoint<float>;
using NPointD = NPoint<double>;
