// The painter's order list: growth past its reserved room and the far-to-near sort.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "vector/face_order_list.h"

TEST(FaceOrderList, SortsFarToNearExactlyAndGrows) {
  std::mt19937 rng(3);
  std::uniform_real_distribution<double> keys(3.0, 3000.0);
  // Sizes below and above the radix threshold; keys with exact ties and with ties in their
  // top 32 bits only (differences of a few units in the last place).
  for (int n : {0, 1, 7, 255, 256, 5000, 20000}) {
    NFaceOrderList list;
    ASSERT_EQ(list.Reserve(100), 1);
    std::vector<double> want;
    for (int i = 0; i < n; ++i) {
      double k = keys(rng);
      if (i % 5 == 1) k = want[i - 1];
      if (i % 7 == 2) k = std::nextafter(want[i - 1], 1e9);
      if (i % 11 == 3) k = 1e308 * 10;  // +inf sorts first
      want.push_back(k);
      ASSERT_EQ(list.Append(reinterpret_cast<NFace*>(uintptr_t(i + 1)), k), 1);
    }
    EXPECT_EQ(list.Count(), n);
    EXPECT_GE(list.Capacity(), n);
    list.Sort();
    std::sort(want.begin(), want.end(), [](double a, double b) { return a > b; });
    std::vector<double> got;
    std::vector<bool> seen(size_t(n) + 1);
    for (const NFaceOrderEntry& e : list) {
      got.push_back(e.key);
      seen[uintptr_t(e.face)] = true;
    }
    EXPECT_EQ(got, want) << n;
    EXPECT_EQ(std::count(seen.begin(), seen.end(), true), n);  // every face once
    list.Reset();
    EXPECT_EQ(list.Count(), 0);
  }
  NFaceOrderList none;
  EXPECT_EQ(none.Reserve(0), 0);
  EXPECT_EQ(none.Append(nullptr, 5.0), 1);  // a list without storage still grows
  EXPECT_EQ(none.Count(), 1);
}

// The sort split over the worker pool gives the very order of the single pass, ties included.
TEST(FaceOrderList, SortInPartsGivesTheSameOrder) {
  std::mt19937 rng(9);
  std::uniform_real_distribution<double> keys(3.0, 900.0);
  for (int n : {300, 50000, 200000}) {
    NFaceOrderList one, parts;
    ASSERT_EQ(one.Reserve(16), 1);
    ASSERT_EQ(parts.Reserve(16), 1);
    double last = 3.0;
    for (int i = 0; i < n; ++i) {
      double k = keys(rng);
      if (i % 3 == 1) k = last;                       // exact ties
      if (i % 5 == 2) k = std::nextafter(last, 1e9);  // ties in the top bits only
      last = k;
      NFace* face = reinterpret_cast<NFace*>(uintptr_t(i + 1) * 8);
      one.Append(face, k, i, i + 1);
      parts.Append(face, k, i, i + 1);
    }
    one.Sort(1);
    for (int p : {2, 3, 7}) {
      NFaceOrderList copy;
      ASSERT_EQ(copy.Reserve(16), 1);
      for (const NFaceOrderEntry& e : parts) copy.Append(e.face, e.key, e.top, e.bottom);
      copy.Sort(p);
      ASSERT_EQ(copy.Count(), one.Count());
      for (int i = 0; i < n; ++i) {
        const NFaceOrderEntry &a = one.begin()[i], &b = copy.begin()[i];
        ASSERT_TRUE(a.face == b.face && a.key == b.key && a.top == b.top && a.bottom == b.bottom)
            << n << " entries, " << p << " parts, at " << i;
      }
    }
  }
}
