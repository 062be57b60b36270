/*
 * Builds an object's matrix from its angles and position, chains it under a parent's, and
 * re-expresses a matrix in a camera's axes. Both products require inputs whose last row is (0, 0,
 * 0, 1).
 */
#include "vector/matrix4.h"

#include <cmath>

namespace {
// The engine's pi: the double nearest to it, written out so every build agrees.
constexpr double kPi = 3.141592653589793;
}  // namespace

NMatrix4 NMatrix4::Identity() {
  NMatrix4 r{};
  r.m[0] = r.m[5] = r.m[10] = r.m[15] = 1.0;
  return r;
}

NMatrix4 NMatrix4::Local(const NVector3& rotation, const NVector3& position) {
  // A z rotation of 0.5 gives sg = 1 and cg near 0, so column 0 is about (0, 1, 0): local x turns
  // to parent y.
  const double a = rotation.x * kPi, b = rotation.y * kPi, g = rotation.z * kPi;
  const double sa = std::sin(a), ca = std::cos(a);
  const double sb = std::sin(b), cb = std::cos(b);
  const double sg = std::sin(g), cg = std::cos(g);
  NMatrix4 r;
  r.m[0] = cb * cg - sb * sa * sg;
  r.m[1] = -ca * sg;
  r.m[2] = cb * sa * sg + sb * cg;
  r.m[3] = position.x;
  r.m[4] = sb * sa * cg + cb * sg;
  r.m[5] = ca * cg;
  r.m[6] = sb * sg - cb * sa * cg;
  r.m[7] = position.y;
  r.m[8] = -sb * ca;
  r.m[9] = sa;
  r.m[10] = cb * ca;
  r.m[11] = position.z;
  r.m[12] = r.m[13] = r.m[14] = 0.0;
  r.m[15] = 1.0;
  return r;
}

NMatrix4 NMatrix4::Compose(const NMatrix4& p, const NMatrix4& l) {
  NMatrix4 r;
  for (int i = 0; i < 3; ++i) {
    const double* row = &p.m[4 * i];
    for (int j = 0; j < 4; ++j) {
      // The last term adds the parent's translation to column 3 only, because row 3 of l is (0, 0,
      // 0, 1).
      r.m[4 * i + j] =
          row[0] * l.m[j] + row[1] * l.m[4 + j] + row[2] * l.m[8 + j] + row[3] * l.m[12 + j];
    }
  }
  r.m[12] = r.m[13] = r.m[14] = 0.0;
  r.m[15] = 1.0;
  return r;
}

NMatrix4 NMatrix4::CameraRelative(const NMatrix4& c, const NMatrix4& o) {
  NMatrix4 r;
  for (int i = 0; i < 3; ++i) {
    // Column i of the camera's linear part is row i of its transpose.
    const double r0 = c.m[i], r1 = c.m[4 + i], r2 = c.m[8 + i];
    for (int j = 0; j < 4; ++j) r.m[4 * i + j] = r0 * o.m[j] + r1 * o.m[4 + j] + r2 * o.m[8 + j];
    // Column 3 holds the object's rotated position until the camera's is taken off: with no
    // rotation, object x 8 and camera x 5 leave 3.
    r.m[4 * i + 3] -= r0 * c.m[3] + r1 * c.m[7] + r2 * c.m[11];
  }
  r.m[12] = r.m[13] = r.m[14] = 0.0;
  r.m[15] = 1.0;
  return r;
}
