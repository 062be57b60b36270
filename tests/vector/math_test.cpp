/*
 * Checks the three-component vector operators and the 4x4 matrix built from a rotation and a
 * position. Expected values are written out by hand, or come from a second route through the same
 * matrix code, such as separate turns multiplied together. Results that are exact in binary are
 * compared with EXPECT_EQ, and results that pass through sines, cosines or square roots go through
 * the two ExpectNear helpers with an absolute tolerance.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "vector/matrix4.h"

namespace {

void ExpectNear(const NVector3& a, const NVector3& b, double eps = 1e-12) {
  EXPECT_NEAR(a.x, b.x, eps);
  EXPECT_NEAR(a.y, b.y, eps);
  EXPECT_NEAR(a.z, b.z, eps);
}

// With eps 0 the elements must be equal, though 0 and -0.0 still match.
void ExpectNear(const NMatrix4& a, const NMatrix4& b, double eps = 1e-12) {
  for (int i = 0; i < 16; ++i) EXPECT_NEAR(a.m[i], b.m[i], eps) << "element " << i;
}

TEST(Vector3, ArithmeticAndProducts) {
  NVector3 a(1, 2, 3), b(4.5, -1, 0.25);
  EXPECT_EQ(a + b, NVector3(5.5, 1, 3.25));
  EXPECT_EQ(a - b, NVector3(-3.5, 3, 2.75));
  EXPECT_EQ(a * 2, NVector3(2, 4, 6));
  EXPECT_EQ(a / 4.0, NVector3(0.25, 0.5, 0.75));
  EXPECT_EQ(Dot(a, b), 4.5 - 2 + 0.75);
  EXPECT_EQ(Cross(NVector3(1, 0, 0), NVector3(0, 1, 0)), NVector3(0, 0, 1));
  // By hand this is (3.5, 13.25, -10); the inputs are short binary fractions, so no rounding
  // occurs.
  EXPECT_EQ(Cross(a, b), NVector3(2 * 0.25 - 3 * -1, 3 * 4.5 - 1 * 0.25, 1 * -1 - 2 * 4.5));
  ExpectNear(NVector3(3, 0, 4).Normalized(), NVector3(0.6, 0, 0.8));
}

TEST(Vector3, ZeroNormalizesToNonFiniteAndSignedZeroCompareEqual) {
  NVector3 n = NVector3(0, 0, 0).Normalized();
  EXPECT_FALSE(std::isfinite(n.x));
  EXPECT_FALSE(std::isfinite(n.y));
  EXPECT_FALSE(std::isfinite(n.z));
  EXPECT_TRUE(NVector3(0, 0, 0) == NVector3(-0.0, 0, 0));
  // The square of 1e-300 underflows to zero, so a comparison by squared distance would miss this
  // difference.
  EXPECT_TRUE(NVector3(0, 0, 0) != NVector3(0, 0, 1e-300));
}

TEST(Matrix4, ZeroRotationAndPositionIsIdentity) {
  NMatrix4 m = NMatrix4::Local(NVector3(0, 0, 0), NVector3(0, 0, 0));
  ExpectNear(m, NMatrix4::Identity(), 0);
}

// One half-turn unit is pi radians: 0.5 is a quarter turn, right-handed about each axis.
TEST(Matrix4, QuarterTurnsAboutEachAxis) {
  struct Case {
    NVector3 rotation, in, out;
  } cases[] = {
      {{0.5, 0, 0}, {0, 1, 0}, {0, 0, 1}},  // about x: y -> z
      {{0, 0.5, 0}, {0, 0, 1}, {1, 0, 0}},  // about y: z -> x
      {{0, 0, 0.5}, {1, 0, 0}, {0, 1, 0}},  // about z: x -> y
      // y first, then x: (1,0,0) -> (0,0,-1) -> (0,1,0); the other order would give (0,0,-1).
      {{0.5, 0.5, 0}, {1, 0, 0}, {0, 1, 0}},
  };
  for (const Case& c : cases) {
    NMatrix4 m = NMatrix4::Local(c.rotation, NVector3(0, 0, 0));
    ExpectNear(m.TransformPoint(c.in), c.out);
  }
}

TEST(Matrix4, LocalIsZTimesXTimesYThenTranslation) {
  NVector3 r(0.13, -0.71, 0.42), p(3, -4, 5), zero(0, 0, 0);
  NMatrix4 rz = NMatrix4::Local(NVector3(0, 0, r.z), zero);
  NMatrix4 rx = NMatrix4::Local(NVector3(r.x, 0, 0), zero);
  NMatrix4 ry = NMatrix4::Local(NVector3(0, r.y, 0), zero);
  NMatrix4 t = NMatrix4::Local(zero, p);
  // The rightmost factor acts first on a point: y, then x, then z, then the move.
  ExpectNear(NMatrix4::Local(r, p), t * (rz * (rx * ry)));
}

TEST(Matrix4, WholeTurnsGiveIdentityLinearPart) {
  // Rotations of 10, 20 and 30 half-turns are 5, 10 and 15 whole turns, so only rounding separates
  // the linear part from identity.
  NMatrix4 m = NMatrix4::Local(NVector3(10, 20, 30), NVector3(1, 2, 3));
  NMatrix4 expect = NMatrix4::Identity();
  expect.m[3] = 1, expect.m[7] = 2, expect.m[11] = 3;
  ExpectNear(m, expect, 1e-13);
}

TEST(Matrix4, CompositionAndCameraRelative) {
  NMatrix4 c = NMatrix4::Local(NVector3(0.3, -1.2, 0.7), NVector3(10, -20, 5));
  NMatrix4 o = NMatrix4::Local(NVector3(-0.4, 0.25, 1.9), NVector3(-3, 8, 100));
  NMatrix4 id = NMatrix4::Identity();
  ExpectNear(id * o, o, 0);
  ExpectNear(o * id, o, 0);
  ExpectNear(NMatrix4::CameraRelative(c, c), id);
  // The view matrix is the camera's inverse times the object: the camera times it is the object.
  ExpectNear(c * NMatrix4::CameraRelative(c, o), o, 1e-12);
  NMatrix4 v = NMatrix4::CameraRelative(c, o);
  // The bottom row is compared exactly, so it must not pick up rounding error from the inversion.
  EXPECT_EQ(v.m[12], 0);
  EXPECT_EQ(v.m[13], 0);
  EXPECT_EQ(v.m[14], 0);
  EXPECT_EQ(v.m[15], 1);
}

TEST(Matrix4, PointDirectionAndTransposedProducts) {
  NMatrix4 m = NMatrix4::Local(NVector3(0, 0, 0.5), NVector3(7, 8, 9));
  ExpectNear(m.TransformPoint(NVector3(1, 0, 0)), NVector3(7, 9, 9));
  ExpectNear(m.RotateDirection(NVector3(1, 0, 0)), NVector3(0, 1, 0));
  ExpectNear(m.RotateTransposed(NVector3(0, 1, 0)), NVector3(1, 0, 0));
  NMatrix4 g = NMatrix4::Local(NVector3(0.3, 1.1, -0.6), NVector3(0, 0, 0));
  NVector3 d(0.2, -0.9, 0.4);
  // A rotation's transpose is its inverse, so the second call undoes the first.
  ExpectNear(g.RotateTransposed(g.RotateDirection(d)), d);
}

}  // namespace
