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
