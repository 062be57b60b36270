// NVector3: three doubles (x, y, z), a plain value type for positions, directions, normals and
// rotations (rotations in half-turns, see matrix4.h). No heap, no invariant: a vector is not kept
// at unit length, and normalizing the zero vector gives non-finite components on purpose (callers
// that can meet one decide what to do). Default construction leaves the components unset so that
// zero-filled record arrays of vectors stay trivially constructible.
#pragma once

#include <cmath>

struct NVector3 {
  double x, y, z;

  NVector3() = default;
  // Integers convert to double through this one constructor, so (0, 1, 0) and (0.5, 1, 2)
  // both work without overload ambiguity.
  constexpr NVector3(double x_, double y_, double z_) : x(x_), y(y_), z(z_) {}

  NVector3& operator+=(const NVector3& v) {
    x += v.x;
    y += v.y;
    z += v.z;
    return *this;
  }
  NVector3& operator-=(const NVector3& v) {
    x -= v.x;
    y -= v.y;
    z -= v.z;
    return *this;
  }
  NVector3& operator*=(double s) {
    x *= s;
    y *= s;
    z *= s;
    return *this;
  }
  // Each component is divided (no check for zero, no multiplication by a reciprocal, so the
  // result is exactly what a component-wise division gives).
  NVector3& operator/=(double s) {
    x /= s;
    y /= s;
    z /= s;
    return *this;
  }

  double Dot(const NVector3& v) const { return x * v.x + y * v.y + z * v.z; }
  NVector3 Cross(const NVector3& v) const {
    return NVector3(y * v.z - z * v.y, z * v.x - x * v.z, x * v.y - y * v.x);
  }
  double Length() const { return std::sqrt(x * x + y * y + z * z); }
  NVector3 Normalized() const {
    double len = Length();
    return NVector3(x / len, y / len, z / len);
  }
};

inline NVector3 operator+(NVector3 a, const NVector3& b) { return a += b; }
inline NVector3 operator-(NVector3 a, const NVector3& b) { return a -= b; }
inline NVector3 operator*(NVector3 v, double s) { return v *= s; }
inline NVector3 operator/(NVector3 v, double s) { return v /= s; }
inline double Dot(const NVector3& a, const NVector3& b) { return a.Dot(b); }
inline NVector3 Cross(const NVector3& a, const NVector3& b) { return a.Cross(b); }
inline NVector3 Normalized(const NVector3& v) { return v.Normalized(); }

// Exact comparison of values: no tolerance, and -0 equals 0.
inline bool operator==(const NVector3& a, const NVector3& b) {
  return a.x == b.x && a.y == b.y && a.z == b.z;
}
inline bool operator!=(const NVector3& a, const NVector3& b) { return !(a == b); }
