// The painter's order list: growth past its reserved room and the far-to-near sort.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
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

// Runs of keys that share their top 32 bits, scattered among distinct keys so that they fall
// at every place relative to the tie scan's blocks of 64 (runs of 2 up to past two blocks,
// their low bits shuffled, some keys equal): both sorts give exactly the stable order by key,
// the drawing sort for the drawing entries alone.
TEST(FaceOrderList, SparseTieRunsTakeTheStableOrder) {
  std::mt19937 rng(21);
  std::uniform_real_distribution<double> keys(3.0, 2000.0);
  auto fieldBase = [](double k) {  // k with its low 32 bits cleared: a run's shared field
    uint64_t bits;
    std::memcpy(&bits, &k, sizeof bits);
    bits &= ~uint64_t(0xffffffff);
    std::memcpy(&k, &bits, sizeof k);
    return k;
  };
  for (int n : {3000, 40000}) {
    std::vector<double> key;
    while (int(key.size()) < n) {
      if (rng() % 25 == 0) {
        const int lengths[] = {2, 3, 5, 17, 63, 64, 65, 130};
        const int len = lengths[rng() % 8];
        const double base = fieldBase(keys(rng));
        for (int r = 0; r < len && int(key.size()) < n; ++r) {
          uint64_t bits;
          std::memcpy(&bits, &base, sizeof bits);
          bits += rng() % 6;  // low bits only; repeats are exact ties
          double k;
          std::memcpy(&k, &bits, sizeof k);
          key.push_back(k);
        }
      } else {
        key.push_back(keys(rng));
      }
    }
    NFaceOrderList list;
    ASSERT_EQ(list.Reserve(64), 1);
    std::vector<int> all(static_cast<size_t>(n)), drawing;
    for (int i = 0; i < n; ++i) {
      all[size_t(i)] = i;
      const bool draws = i % 3 != 0;
      if (draws) drawing.push_back(i);
      ASSERT_EQ(list.Append(reinterpret_cast<NFace*>(uintptr_t(i + 1) * 8), key[size_t(i)], 0,
                            draws ? 1 : -1),
                1);
    }
    auto byKey = [&](int a, int b) { return key[size_t(a)] > key[size_t(b)]; };
    std::stable_sort(all.begin(), all.end(), byKey);
    std::stable_sort(drawing.begin(), drawing.end(), byKey);
    auto indexOf = [](const NFaceOrderEntry& e) { return int(uintptr_t(e.face) / 8) - 1; };

    list.SortDrawing();
    ASSERT_EQ(list.DrawCount(), int(drawing.size()));
    for (size_t i = 0; i < drawing.size(); ++i)
      ASSERT_EQ(indexOf(list.Entry(list.DrawOrder()[i])), drawing[i]) << n << " at " << i;
    list.Sort();
    int i = 0;
    for (const NFaceOrderEntry& e : list) {
      ASSERT_EQ(indexOf(e), all[size_t(i)]) << n << " at " << i;
      ++i;
    }
  }
}
