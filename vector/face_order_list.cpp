#include "vector/face_order_list.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

#include "core/worker_pool.h"

NFaceOrderList::~NFaceOrderList() {
  delete[] storage;
  delete[] scratch;
  delete[] items;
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

NFaceOrderEntry* NFaceOrderList::AppendRoom(int32_t n) {
  if (n < 0) return nullptr;
  while (capacity - Count() < n)
    if (!Grow()) return nullptr;
  NFaceOrderEntry* room = endEntry;
  endEntry += n;
  return room;
}

namespace {

// Keys are at least 3.0 (the pipeline rejects smaller ones and non-numbers), so their bit
// patterns order like their values; +inf is the largest.
inline uint64_t KeyBits(double key) {
  uint64_t bits;
  std::memcpy(&bits, &key, sizeof bits);
  return bits;
}

// Stable radix passes over the top 32 key bits, largest first, then a sort of the runs whose
// top bits tie: exact, and several times faster than a comparison sort on the hundreds of
// thousands of faces of a large mesh. The passes move compact 8-byte items (the inverted top
// bits above the entry's index) rather than whole entries, in digits of 8 bits (few enough
// buckets that every bucket's write position stays in the cache), only those digits in which
// the keys differ; the entries are then gathered once in their new order.
//
// With parts > 1 each pass is split into that many ranges run on the pool: every range counts
// its own digits, and range r scatters after the entries of ranges before it with the same
// digit, which is exactly where the single pass puts them. The runs of ties are split at run
// boundaries. The result is the same for any number of parts.
constexpr int kBits = 8, kBuckets = 1 << kBits, kDigits = 32 / kBits;

inline uint32_t TopBits(const NFaceOrderEntry& e) {
  return static_cast<uint32_t>(KeyBits(e.key) >> 32);
}

void SortTies(NFaceOrderEntry* first, size_t begin, size_t end, size_t n) {
  auto greater = [](const NFaceOrderEntry& a, const NFaceOrderEntry& b) { return a.key > b.key; };
  for (size_t i = begin; i < end;) {
    const uint32_t top = TopBits(first[i]);
    size_t j = i + 1;
    while (j < n && TopBits(first[j]) == top) ++j;
    if (j - i > 1 && !std::is_sorted(first + i, first + j, greater))
      std::sort(first + i, first + j, greater);
    i = j;
  }
}

// Sorts [first, first + n) into `out` (n entries); `items` has room for 2n.
void RadixSortDescending(const NFaceOrderEntry* first, size_t n, NFaceOrderEntry* out,
                         uint64_t* items, int parts) {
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
  // counts[r][digit position][digit]; descending order is ascending order of ~top.
  std::vector<uint32_t> counts(size_t(parts) * kDigits * kBuckets, 0);
  auto countOf = [&](int r, int p) {
    return &counts[(size_t(r) * kDigits + size_t(p)) * kBuckets];
  };
  run([&](int r) {
    size_t b, e;
    range(r, &b, &e);
    uint32_t* c0 = countOf(r, 0);
    for (size_t i = b; i < e; ++i) {
      const uint32_t x = ~TopBits(first[i]);
      items[i] = (uint64_t(x) << 32) | i;
      for (int p = 0; p < kDigits; ++p) ++c0[p * kBuckets + ((x >> (kBits * p)) & (kBuckets - 1))];
    }
  });
  uint64_t* from = items;
  uint64_t* to = items + n;
  bool moved = false;
  for (int p = 0; p < kDigits; ++p) {
    // A digit that every entry shares changes nothing.
    bool single = false;
    for (int d = 0; d < kBuckets && !single; ++d) {
      size_t total = 0;
      for (int r = 0; r < parts; ++r) total += countOf(r, p)[d];
      single = total == n;
    }
    if (single) continue;
    if (parts > 1 && moved) {
      // An earlier pass moved the items: count this digit again for each range as it is now.
      run([&](int r) {
        size_t b, e;
        range(r, &b, &e);
        uint32_t* c = countOf(r, p);
        std::fill(c, c + kBuckets, 0u);
        const int shift = 32 + kBits * p;
        for (size_t i = b; i < e; ++i) ++c[(from[i] >> shift) & (kBuckets - 1)];
      });
    }
    // Start of digit d in range r: all entries of smaller digits, then those of digit d in
    // earlier ranges.
    uint32_t sum = 0;
    for (int d = 0; d < kBuckets; ++d)
      for (int r = 0; r < parts; ++r) {
        uint32_t* c = countOf(r, p);
        const uint32_t here = c[d];
        c[d] = sum;
        sum += here;
      }
    const int shift = 32 + kBits * p;
    run([&](int r) {
      size_t b, e;
      range(r, &b, &e);
      uint32_t* c = countOf(r, p);
      for (size_t i = b; i < e; ++i) {
        const uint64_t item = from[i];
        to[c[(item >> shift) & (kBuckets - 1)]++] = item;
      }
    });
    std::swap(from, to);
    moved = true;
  }
  run([&](int r) {
    size_t b, e;
    range(r, &b, &e);
    constexpr size_t kAhead = 32;
    for (size_t j = b; j < e; ++j) {
      if (j + kAhead < e) __builtin_prefetch(first + uint32_t(from[j + kAhead]));
      out[j] = first[uint32_t(from[j])];
    }
  });
  // Entries are now ordered by their top 32 bits; finish each run of ties by the full key. A
  // range starts at the first run that begins inside it.
  run([&](int r) {
    size_t b, e;
    range(r, &b, &e);
    while (b > 0 && b < e && TopBits(out[b]) == TopBits(out[b - 1])) ++b;
    SortTies(out, b, e, n);
  });
}

constexpr int32_t kRadixThreshold = 256;

}  // namespace

void NFaceOrderList::Sort(int parts) {
  const int32_t n = Count();
  if (n <= 1) return;
  if (n >= kRadixThreshold) {
    if (scratchCapacity < capacity) {
      delete[] scratch;
      delete[] items;
      scratch = new (std::nothrow) NFaceOrderEntry[static_cast<size_t>(capacity)];
      items = new (std::nothrow) uint64_t[static_cast<size_t>(capacity) * 2];
      scratchCapacity = scratch && items ? capacity : 0;
    }
    if (scratchCapacity >= n) {
      // The sorted entries land in the second buffer, which then becomes the storage.
      RadixSortDescending(storage, static_cast<size_t>(n), scratch, items, parts);
      std::swap(storage, scratch);
      std::swap(capacity, scratchCapacity);
      endEntry = storage + n;
      return;
    }
  }
  std::sort(storage, endEntry,
            [](const NFaceOrderEntry& a, const NFaceOrderEntry& b) { return a.key > b.key; });
}
