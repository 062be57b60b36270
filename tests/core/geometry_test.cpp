// NRect and NPoint over the four number types, and NIntStack.
#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "core/geometry.h"
#include "core/int_stack.h"

// Checks rectangles, points and the integer stack against literal results. The typed suite runs
// one body for four number types, so its values are small whole numbers that each type holds
// exactly. Wrapping, fractions and NaN depend on the type and so have separate tests with concrete
// types. The stack test keeps one object throughout, so each expectation relies on the pushes and
// pops before it.
template <typename T>
class RectTest : public ::testing::Test {};
using GeometryTypes = ::testing::Types<int16_t, int32_t, float, double>;
TYPED_TEST_SUITE(RectTest, GeometryTypes);

TYPED_TEST(RectTest, InclusiveCornersIntersectUnionOffset) {
  using T = TypeParam;
  using R = NRect<T>;
  using P = NPoint<T>;
  const R r(0, 0, 9, 9);
  EXPECT_EQ(r.Width(), T(10));
  EXPECT_EQ(r.Height(), T(10));
  EXPECT_TRUE(r.Contains(P(9, 9)));
  EXPECT_FALSE(r.Contains(P(10, 9)));
  EXPECT_FALSE(r.Contains(P(0, -1)));
  EXPECT_EQ(R(3, 3, 3, 3).Width(), T(1));

  const R apart = R::Intersect(r, R(10, 0, 19, 9));
  // The larger low corner, max(0, 10) = 10, meets the smaller high corner, min(9, 19) = 9. The
  // result is not normalised: x0 above x1 is what makes it empty.
  EXPECT_EQ(apart, R(10, 0, 9, 9));
  EXPECT_TRUE(apart.IsEmpty());
  EXPECT_FALSE(r.IsEmpty());
  EXPECT_EQ(R::Union(R(0, 0, 1, 1), R(5, 5, 6, 6)), R(0, 0, 6, 6));

  EXPECT_TRUE(r.Contains(R(0, 0, 9, 9)));
  EXPECT_TRUE(r.Contains(R(2, 3, 4, 5)));
  EXPECT_FALSE(r.Contains(R(2, 3, 10, 5)));

  EXPECT_EQ(R::Offset(r, P(2, -3)), R(2, -3, 11, 6));
  EXPECT_EQ(r + P(2, -3), R(2, -3, 11, 6));
  EXPECT_EQ(r - P(2, -3), R(-2, 3, 7, 12));
  R m = r;
  m += P(1, 1);
  EXPECT_EQ(m, R(1, 1, 10, 10));
  m -= P(1, 1);
  EXPECT_EQ(m, r);
  // m is back at 0,0,9,9 here, so the low corner becomes max(0, 5), max(0, -5) and the high corner
  // min(9, 20), min(9, 5).
  m &= R(5, -5, 20, 5);
  EXPECT_EQ(m, R(5, 0, 9, 5));
  m |= R(-1, 0, 0, 7);
  EXPECT_EQ(m, R(-1, 0, 9, 7));
  EXPECT_TRUE(m != r);
  EXPECT_FALSE(m == r);

  P p(0, 5);
  EXPECT_TRUE(p.IsZero());
  EXPECT_FALSE(P(3, 4).IsZero());
  EXPECT_TRUE(P(3, 4) == P(3, 4));
  EXPECT_TRUE(P(3, 4) != P(4, 3));
  p.Clear();
  EXPECT_EQ(p, P(0, 0));
}

TEST(Rect, SixteenBitArithmeticWrapsLikeTheType) {
  const NRect16 r(-32768, 0, 32767, 0);
  EXPECT_EQ(r.Width(), int16_t(0));  // 65536 in 16 bits
  EXPECT_EQ(NRect16::Offset(NRect16(32767, 0, 32767, 0), NPoint16(1, 0)).x0, int16_t(-32768));
}

TEST(Rect, IntegerMembers) {
  NRect32 r(0, 0, 9, 9);
  EXPECT_TRUE(r.Contains(9, 9));
  EXPECT_FALSE(r.Contains(10, 9));
  r.Clear();
  EXPECT_EQ(r, NRect32(0, 0, 0, 0));
  EXPECT_TRUE(NRect16(0, 0, 9, 9).Contains(int16_t(4), int16_t(4)));

  NPoint32 p(1, 2);
  EXPECT_EQ(p.setX(7), 7);
  EXPECT_EQ(p.setY(-3), -3);
  EXPECT_EQ(p.GetX(), 7);
  EXPECT_EQ(p.GetY(), -3);
}

TEST(Rect, FloatingPointWidthsAndNaN) {
  EXPECT_FLOAT_EQ(NRectF(0, 0, 0.5f, 0.5f).Width(), 1.5f);
  EXPECT_DOUBLE_EQ(NRectD(0, 0, 0.5, 2).Height(), 3.0);
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // Ordered comparisons with NaN are false, so a test for x1 < x0 would call this rectangle
  // non-empty. The expectation needs a check that fails unless x0 <= x1 holds.
  EXPECT_TRUE(NRectF(0, 0, nan, 1).IsEmpty());
  EXPECT_TRUE(NRectD(0, std::nan(""), 1, 1).IsEmpty());
  EXPECT_FALSE(NRectF(0, 0, 1, 1).Contains(NPointF(nan, 0.5f)));
  EXPECT_FALSE(NRectF(0, 0, 1, 1).Contains(NRectF(0, 0, nan, 1)));
  NRectF cleared(1, 2, 3, 4);
  cleared.Clear();
  EXPECT_EQ(cleared, NRectF());
}

TEST(IntStack, PushPopAndBounds) {
  NIntStack s;
  EXPECT_TRUE(s.IsEmpty());
  // Popping an empty stack gives 0 and must not take count below zero. As 0 can also be a pushed
  // value, only IsEmpty tells the two apart.
  EXPECT_EQ(s.Pop(), 0);
  EXPECT_EQ(s.count, 0);
  for (int i = 0; i < 64; ++i) EXPECT_EQ(s.Push(i * 10 - 5), 1);
  EXPECT_TRUE(s.IsFull());
  EXPECT_EQ(s.Push(999), 0);
  EXPECT_EQ(s.count, 64);
  EXPECT_EQ(s.Pop(), 63 * 10 - 5);
  EXPECT_FALSE(s.IsFull());
  EXPECT_EQ(s.Push(-7), 1);
  EXPECT_EQ(s.Pop(), -7);
  s.Clear();
  EXPECT_TRUE(s.IsEmpty());
  EXPECT_EQ(s.Pop(), 0);
}
