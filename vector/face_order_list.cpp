#include "vector/face_order_list.h"

#include <algorithm>
#include <new>
#include <vector>

#include "core/worker_pool.h"

NFaceOrderList::~NFaceOrderList() {
  delete[] storage;
  delete[] items_;
  delete[] scratch_;
  delete[] lowBits_;
}

int NFaceOrderList::Reserve(int32_t newCapacity) {
  delete[] storage;
  delete[] items_;
  storage = endEntry = nullptr;
  items_ = nullptr;
  order_ = nullptr;
  capacity = 0;
  if (newCapacity <= 0) return 0;
  if (newCapacity > kMaxEntries) newCapacity = kMaxEntries;
  storage = new (std::nothrow) NFaceOrderEntry[static_cast<size_t>(newCapacity)];
  items_ = new (std::nothrow) uint64_t[static_cast<size_t>(newCapacity)];
  if (!storage || !items_) {
    delete[] storage;
    delete[] items_;
    storage = nullptr;
    items_ = nullptr;
    return 0;
  }
  capacity = newCapacity;
  endEntry = storage;
  return 1;
}

int NFaceOrderList::Grow() {
  if (capacity >= kMaxEntries) return 0;
  const int32_t bigger =
      capacity ? (capacity > kMaxEntries / 2 ? kMaxEntries : capacity * 2) : kDefaultCapacity;
  NFaceOrderEntry* grown = new (std::nothrow) NFaceOrderEntry[static_cast<size_t>(bigger)];
  uint64_t* grownItems = new (std::nothrow) uint64_t[static_cast<size_t>(bigger)];
  if (!grown || !grownItems) {
    delete[] grown;
    delete[] grownItems;
    return 0;
  }
  const int32_t used = Count();
  if (used) {
    std::memcpy(grown, storage, sizeof(NFaceOrderEntry) * static_cast<size_t>(used));
    std::memcpy(grownItems, items_, sizeof(uint64_t) * static_cast<size_t>(used));
  }
  delete[] storage;
  delete[] items_;
  storage = grown;
  items_ = grownItems;
  endEntry = grown + used;
  capacity = bigger;
  return 1;
}

void NFaceOrderList::Settle() {
  const int32_t n = Count();
  NFaceOrderEntry* sorted = new (std::nothrow) NFaceOrderEntry[static_cast<size_t>(capacity)];
  uint64_t* items = new (std::nothrow) uint64_t[static_cast<size_t>(capacity)];
  if (!sorted || !items) {
    // No room to reorder: forget the order, keeping every entry.
    delete[] sorted;
    delete[] items;
    order_ = nullptr;
    return;
  }
  for (int32_t i = 0; i < n; ++i) {
    sorted[i] = storage[IndexOf(order_[i])];
    items[i] = (order_[i] & ~uint64_t(kIndexMask)) | uint32_t(i);
  }
  delete[] storage;
  delete[] items_;
  storage = sorted;
  items_ = items;
  endEntry = storage + n;
  order_ = nullptr;
}

int32_t NFaceOrderList::AppendRoom(int32_t n) {
  if (order_) Settle();
  if (n < 0) return -1;
  while (capacity - Count() < n)
    if (!Grow()) return -1;
  const int32_t first = Count();
  endEntry += n;
  return first;
}

namespace {

// The order of the list: entries by key, larger first; entries whose keys share their top 32
// bits are kept in the order appended when that is their order by key already, and otherwise
// ordered by key with the library sort (whose order of equal keys in runs of more than 16 is
// its own). The sort below gives exactly that order, several times faster than a comparison
// sort on the hundreds of thousands of faces of a large mesh, and the entries never move:
// iteration reads them through the items.
//
// The items' key field is first made finer: the keys of a frame seldom span more than a few
// powers of two, so after subtracting the smallest key bits the 32 bits of the field hold the
// keys' top bits and as many below them as fit. Stable radix passes in digits of 11 bits
// (few enough buckets that every bucket's write position stays in the cache; digits that all
// items share are skipped) then order the items by that field, which leaves few ties for the
// full keys to decide.
//
// With parts > 1 each pass is split into that many ranges run on the pool: every range counts
// its own digits, and range r scatters after the items of ranges before it with the same
// digit, which is exactly where the single pass puts them. The runs of ties are split at run
// boundaries. The result is the same for any number of parts.
constexpr int kDigitBits = 11, kDigits = 3, kBuckets = 1 << kDigitBits;
constexpr size_t kLibrarySmallRun = 16;  // runs the library sort orders by insertion (stably)

inline uint32_t FieldOf(uint64_t item) { return uint32_t(item >> 32); }
inline uint64_t InvertedBits(double key) {
  uint64_t bits;
  std::memcpy(&bits, &key, sizeof bits);
  return ~bits;
}

// Finishes the order of the runs of items whose keys share their top 32 bits (field >>
// runShift), starting at the first run that begins inside [begin, end) and finishing the one
// it ends in. The items are ordered by field, ties in the order appended; low[i] holds the key
// bits of entry i below its field, so that (field, low) orders like the key, inverted.
void SortTies(uint64_t* items, size_t begin, size_t end, size_t n, const uint32_t* low,
              int runShift) {
  auto lowOf = [low](uint64_t item) { return low[NFaceOrderList::IndexOf(item)]; };
  auto greater = [&](uint64_t a, uint64_t b) {
    return FieldOf(a) != FieldOf(b) ? FieldOf(a) < FieldOf(b) : lowOf(a) < lowOf(b);
  };
  auto runOf = [runShift](uint64_t item) { return uint64_t(FieldOf(item)) >> runShift; };
  while (begin > 0 && begin < end && runOf(items[begin]) == runOf(items[begin - 1])) ++begin;
  // The bits of ties are read all over `low`: ahead of time, for items that tie with the next.
  constexpr size_t kAhead = 32;
  size_t fetched = begin;
  auto fetchTo = [&](size_t upTo) {
    for (; fetched < upTo && fetched + 1 < n; ++fetched)
      if (FieldOf(items[fetched]) == FieldOf(items[fetched + 1])) {
        __builtin_prefetch(&low[NFaceOrderList::IndexOf(items[fetched])]);
        __builtin_prefetch(&low[NFaceOrderList::IndexOf(items[fetched + 1])]);
      }
  };
  for (size_t i = begin; i < end;) {
    fetchTo(i + kAhead);
    const uint64_t run = runOf(items[i]);
    size_t j = i + 1;
    while (j < n && runOf(items[j]) == run) ++j;
    if (j - i > 1) {
      if (j - i > kLibrarySmallRun) {
        // Kept as appended when that is the order by key, else the library's order of the
        // run as appended.
        bool inOrder = true;
        for (size_t k = i + 1; k < j && inOrder; ++k)
          inOrder = NFaceOrderList::IndexOf(items[k - 1]) < NFaceOrderList::IndexOf(items[k]) &&
                    !greater(items[k], items[k - 1]);
        if (!inOrder) {
          std::sort(items + i, items + j, [](uint64_t a, uint64_t b) {
            return NFaceOrderList::IndexOf(a) < NFaceOrderList::IndexOf(b);
          });
          std::sort(items + i, items + j, greater);
        }
      } else {
        // The order by key, ties as appended (the insertion sort the library uses on short
        // runs): only items of equal fields can still be out of order.
        for (size_t k = i + 1; k < j; ++k) {
          if (FieldOf(items[k]) != FieldOf(items[k - 1])) continue;
          const uint64_t x = items[k];
          const uint32_t bits = lowOf(x);
          size_t at = k;
          while (at > i && FieldOf(items[at - 1]) == FieldOf(x) && bits < lowOf(items[at - 1])) {
            items[at] = items[at - 1];
            --at;
          }
          items[at] = x;
        }
      }
    }
    i = j;
  }
}

// Sorts items[0, n) (in the order appended) using `other` (n items) as the second buffer and
// `low` (n) for the key bits below the fields; returns the buffer that holds the result.
uint64_t* RadixSortItems(uint64_t* items, uint64_t* other, uint32_t* low, size_t n,
                         const NFaceOrderEntry* entries, int parts) {
  if (parts < 1 || n < size_t(parts) * 4096) parts = 1;
  NWorkerPool* pool = parts > 1 ? &EnginePool() : nullptr;
  auto run = [&](auto&& task) {
    if (pool)
      pool->Run(parts, task);
    else
      task(0);
  };
  auto range = [&](int r, size_t* b, size_t* e) {
    *b = n * size_t(r) / size_t(parts);
    *e = n * size_t(r + 1) / size_t(parts);
  };
  // The span of the keys' top bits, from the fields as appended.
  std::vector<uint32_t> lows(static_cast<size_t>(parts)), highs(static_cast<size_t>(parts));
  run([&](int r) {
    size_t b, e;
    range(r, &b, &e);
    uint32_t lo = UINT32_MAX, hi = 0;
    for (size_t i = b; i < e; ++i) {
      const uint32_t k = FieldOf(items[i]);
      lo = k < lo ? k : lo;
      hi = k > hi ? k : hi;
    }
    lows[size_t(r)] = lo, highs[size_t(r)] = hi;
  });
  const uint32_t lowest = *std::min_element(lows.begin(), lows.end());
  const uint32_t span = *std::max_element(highs.begin(), highs.end()) - lowest;
  // Field = (inverted key bits - base) >> shift, below 2^32 for every key; the keys' top 32
  // bits are field >> (32 - shift).
  const int shift = span ? 32 - __builtin_clz(span) : 0;
  const uint64_t base = uint64_t(lowest) << 32;
  const uint64_t belowField = (uint64_t(1) << shift) - 1;
  std::vector<uint32_t> counts(size_t(parts) * kDigits * kBuckets, 0);
  auto countOf = [&](int r, int p) {
    return &counts[(size_t(r) * kDigits + size_t(p)) * kBuckets];
  };
  run([&](int r) {
    size_t b, e;
    range(r, &b, &e);
    uint32_t* c = countOf(r, 0);
    for (size_t i = b; i < e; ++i) {
      const uint64_t bits = InvertedBits(entries[i].key) - base;
      const uint32_t x = uint32_t(bits >> shift);
      low[i] = uint32_t(bits & belowField);
      items[i] = (uint64_t(x) << 32) | uint32_t(items[i]);
      ++c[x & (kBuckets - 1)];
      ++c[kBuckets + ((x >> kDigitBits) & (kBuckets - 1))];
      ++c[2 * kBuckets + (x >> (2 * kDigitBits))];
    }
  });
  uint64_t* from = items;
  uint64_t* to = other;
  bool moved = false;
  for (int p = 0; p < kDigits; ++p) {
    // A digit that every item shares changes nothing.
    bool single = false;
    for (int d = 0; d < kBuckets && !single; ++d) {
      size_t total = 0;
      for (int r = 0; r < parts; ++r) total += countOf(r, p)[d];
      single = total == n;
    }
    if (single) continue;
    const int at = 32 + kDigitBits * p;
    if (parts > 1 && moved) {
      // An earlier pass moved the items: count this digit again for each range as it is now.
      run([&](int r) {
        size_t b, e;
        range(r, &b, &e);
        uint32_t* c = countOf(r, p);
        std::fill(c, c + kBuckets, 0u);
        for (size_t i = b; i < e; ++i) ++c[(from[i] >> at) & (kBuckets - 1)];
      });
    }
    // Start of digit d in range r: all items of smaller digits, then those of digit d in
    // earlier ranges.
    uint32_t sum = 0;
    for (int d = 0; d < kBuckets; ++d)
      for (int r = 0; r < parts; ++r) {
        uint32_t* c = countOf(r, p);
        const uint32_t here = c[d];
        c[d] = sum;
        sum += here;
      }
    run([&](int r) {
      size_t b, e;
      range(r, &b, &e);
      uint32_t* c = countOf(r, p);
      for (size_t i = b; i < e; ++i) {
        const uint64_t item = from[i];
        to[c[(item >> at) & (kBuckets - 1)]++] = item;
      }
    });
    std::swap(from, to);
    moved = true;
  }
  run([&](int r) {
    size_t b, e;
    range(r, &b, &e);
    SortTies(from, b, e, n, low, 32 - shift);
  });
  return from;
}

constexpr int32_t kRadixThreshold = 256;

}  // namespace

void NFaceOrderList::Sort(int parts) {
  const int32_t n = Count();
  if (n <= 1 || order_) return;  // sorting a sorted list changes nothing
  const NFaceOrderEntry* entries = storage;
  if (n >= kRadixThreshold) {
    if (scratchCapacity_ < capacity) {
      delete[] scratch_;
      delete[] lowBits_;
      scratch_ = new (std::nothrow) uint64_t[static_cast<size_t>(capacity)];
      lowBits_ = new (std::nothrow) uint32_t[static_cast<size_t>(capacity)];
      scratchCapacity_ = scratch_ && lowBits_ ? capacity : 0;
    }
    if (scratchCapacity_ >= n) {
      order_ = RadixSortItems(items_, scratch_, lowBits_, static_cast<size_t>(n), entries, parts);
      return;
    }
  }
  std::sort(items_, items_ + n, [entries](uint64_t a, uint64_t b) {
    return entries[IndexOf(a)].key > entries[IndexOf(b)].key;
  });
  order_ = items_;
}
