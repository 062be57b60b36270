#include "vector/face_order_list.h"

#include <algorithm>
#include <cstring>
#include <new>

NFaceOrderList::~NFaceOrderList() {
  delete[] storage;
  delete[] scratch;
}

int NFaceOrderList::Reserve(int32_t newCapacity) {
  delete[] storage;
  storage = endEntry = nullptr;
  capacity = 0;
  if (newCapacity <= 0) return 0;
  storage = new (std::nothrow) NFaceOrderEntry[static_cast<size_t>(newCapacity)];
  if (!storage) return 0;
  capacity = newCapacity;
  endEntry = storage;
  return 1;
}

int NFaceOrderList::Grow() {
  if (capacity > INT32_MAX / 2) return 0;
  const int32_t bigger = capacity ? capacity * 2 : kDefaultCapacity;
  NFaceOrderEntry* grown = new (std::nothrow) NFaceOrderEntry[static_cast<size_t>(bigger)];
  if (!grown) return 0;
  const int32_t used = Count();
  if (used) std::memcpy(grown, storage, sizeof(NFaceOrderEntry) * static_cast<size_t>(used));
  delete[] storage;
  storage = grown;
  endEntry = grown + used;
  capacity = bigger;
  return 1;
}

namespace {

// Keys are at least 3.0 (the pipeline rejects smaller ones and non-numbers), so their bit
// patterns order like their values; +inf is the largest.
inline uint64_t KeyBits(double key) {
  uint64_t bits;
  std::memcpy(&bits, &key, sizeof bits);
  return bits;
}

// Stable radix passes over the top 32 key bits (relative to the smallest, in digits of 12
// bits, only as many as the spread of the keys needs, usually two), largest first, then a
// sort of the runs whose top bits tie: exact, and several times faster than a comparison sort
// on the hundreds of thousands of faces of a large mesh.
void RadixSortDescending(NFaceOrderEntry* first, NFaceOrderEntry* last, NFaceOrderEntry* scratch) {
  const size_t n = static_cast<size_t>(last - first);
  constexpr int kBits = 12, kBuckets = 1 << kBits, kMaxPasses = 3;
  auto topBits = [](const NFaceOrderEntry& e) {
    return static_cast<uint32_t>(KeyBits(e.key) >> 32);
  };
  uint32_t lowest = UINT32_MAX, highest = 0;
  for (size_t i = 0; i < n; ++i) {
    const uint32_t t = topBits(first[i]);
    lowest = std::min(lowest, t);
    highest = std::max(highest, t);
  }
  const uint32_t spread = highest - lowest;
  int passes = 0;
  while (passes < kMaxPasses && (uint64_t(spread) >> (kBits * passes)) != 0) ++passes;
  // Descending: the digit of (highest - t) ascending.
  uint32_t count[kMaxPasses][kBuckets] = {};
  for (size_t i = 0; i < n; ++i) {
    const uint32_t d = highest - topBits(first[i]);
    for (int p = 0; p < passes; ++p) ++count[p][(d >> (kBits * p)) & (kBuckets - 1)];
  }
  NFaceOrderEntry* from = first;
  NFaceOrderEntry* to = scratch;
  for (int p = 0; p < passes; ++p) {
    uint32_t* c = count[p];
    if (std::find(c, c + kBuckets, static_cast<uint32_t>(n)) != c + kBuckets)
      continue;  // one bucket
    uint32_t sum = 0;
    for (int b = 0; b < kBuckets; ++b) {
      const uint32_t here = c[b];
      c[b] = sum;
      sum += here;
    }
    const int shift = kBits * p;
    for (size_t i = 0; i < n; ++i)
      to[c[((highest - topBits(from[i])) >> shift) & (kBuckets - 1)]++] = from[i];
    std::swap(from, to);
  }
  if (from != first) std::memcpy(first, from, n * sizeof(NFaceOrderEntry));
  // Entries are now ordered by their top 32 bits; finish each run of ties by the full key.
  auto greater = [](const NFaceOrderEntry& a, const NFaceOrderEntry& b) { return a.key > b.key; };
  for (size_t i = 0; i < n;) {
    const uint64_t top = KeyBits(first[i].key) >> 32;
    size_t j = i + 1;
    while (j < n && (KeyBits(first[j].key) >> 32) == top) ++j;
    if (j - i > 1 && !std::is_sorted(first + i, first + j, greater))
      std::sort(first + i, first + j, greater);
    i = j;
  }
}

constexpr int32_t kRadixThreshold = 256;

}  // namespace

void NFaceOrderList::Sort() {
  const int32_t n = Count();
  if (n <= 1) return;
  if (n >= kRadixThreshold) {
    if (scratchCapacity < n) {
      delete[] scratch;
      scratch = new (std::nothrow) NFaceOrderEntry[static_cast<size_t>(capacity)];
      scratchCapacity = scratch ? capacity : 0;
    }
    if (scratch) {
      RadixSortDescending(storage, endEntry, scratch);
      return;
    }
  }
  std::sort(storage, endEntry,
            [](const NFaceOrderEntry& a, const NFaceOrderEntry& b) { return a.key > b.key; });
}
