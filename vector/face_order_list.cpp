#include "vector/face_order_list.h"

#include <algorithm>
#include <new>
#include <type_traits>
#include <vector>

#include "core/worker_pool.h"

NFaceOrderList::~NFaceOrderList() {
  delete[] storage;
  delete[] items_;
  delete[] scratch_;
  delete[] lowBits_;
  delete[] scratchLow_;
  delete[] drawn_;
}

namespace {

// The list's three parallel arrays for n entries: all of them, or none (false).
bool NewArrays(int32_t n, NFaceOrderEntry*& entries, uint64_t*& items, uint32_t*& low) {
  const size_t count = static_cast<size_t>(n);
  entries = new (std::nothrow) NFaceOrderEntry[count];
  items = new (std::nothrow) uint64_t[count];
  low = new (std::nothrow) uint32_t[count];
  if (entries && items && low) return true;
  delete[] entries;
  delete[] items;
  delete[] low;
  entries = nullptr;
  items = nullptr;
  low = nullptr;
  return false;
}

}  // namespace

void NFaceOrderList::Adopt(NFaceOrderEntry* entries, uint64_t* items, uint32_t* low, int32_t used) {
  delete[] storage;
  delete[] items_;
  delete[] lowBits_;
  storage = entries;
  items_ = items;
  lowBits_ = low;
  endEntry = entries ? entries + used : nullptr;
}

int NFaceOrderList::Reserve(int32_t newCapacity) {
  ForgetGathered();
  Adopt(nullptr, nullptr, nullptr, 0);
  order_ = nullptr;
  drawOrder_ = nullptr;
  capacity = 0;
  if (newCapacity <= 0) return 0;
  if (newCapacity > kMaxEntries) newCapacity = kMaxEntries;
  NFaceOrderEntry* entries;
  uint64_t* items;
  uint32_t* low;
  if (!NewArrays(newCapacity, entries, items, low)) return 0;
  Adopt(entries, items, low, 0);
  capacity = newCapacity;
  return 1;
}

int NFaceOrderList::Grow() {
  if (capacity >= kMaxEntries) return 0;
  const int32_t bigger =
      capacity ? (capacity > kMaxEntries / 2 ? kMaxEntries : capacity * 2) : kDefaultCapacity;
  NFaceOrderEntry* grown;
  uint64_t* grownItems;
  uint32_t* grownLow;
  if (!NewArrays(bigger, grown, grownItems, grownLow)) return 0;
  const int32_t used = Count();
  if (used) {
    std::memcpy(grown, storage, sizeof(NFaceOrderEntry) * static_cast<size_t>(used));
    std::memcpy(grownItems, items_, sizeof(uint64_t) * static_cast<size_t>(used));
    std::memcpy(grownLow, lowBits_, sizeof(uint32_t) * static_cast<size_t>(used));
  }
  Adopt(grown, grownItems, grownLow, used);
  capacity = bigger;
  return 1;
}

void NFaceOrderList::Settle() {
  ForgetGathered();  // the entries move
  const int32_t n = Count();
  NFaceOrderEntry* sorted;
  uint64_t* items;
  uint32_t* low;
  if (!NewArrays(capacity, sorted, items, low)) {
    // No room to reorder: forget the order, keeping every entry.
    order_ = nullptr;
    return;
  }
  for (int32_t i = 0; i < n; ++i) {
    sorted[i] = storage[IndexOf(order_[i])];
    low[i] = lowBits_[IndexOf(order_[i])];
    items[i] = (order_[i] & ~uint64_t(kIndexMask)) | uint32_t(i);
  }
  Adopt(sorted, items, low, n);
  order_ = nullptr;
}

int32_t NFaceOrderList::AppendRoom(int32_t n) {
  Unsort();
  if (n < 0) return -1;
  while (capacity - Count() < n)
    if (!Grow()) return -1;
  const int32_t first = Count();
  endEntry += n;
  return first;
}

namespace {

// The order of the list: entries by key, larger first, entries with equal keys in the order
// appended. The sort below gives exactly that order, several times faster than a comparison
// sort on the hundreds of thousands of faces of a large mesh, and the entries never move:
// iteration reads them through the items. Being stable, it gives any subsequence of the
// entries (those that draw) in the order they have in the whole list.
//
// Stable radix passes order the items by their key field (the keys' top 32 bits), only in the
// bits in which the fields of a frame differ (less the smallest field: the keys of one scene
// seldom span more than a few powers of two: a frame's fields mostly differ in about 21 bits,
// two passes), in digits of at most 11 bits (the drawing faces of a 100 000-face mesh sort a
// quarter faster in two 11-bit passes than in three 7-bit ones, and a million alike; digits
// that all items share are skipped). Ties of the field are then decided by the keys' low
// bits, read by entry for the items of tied runs alone: moved along with every item, they
// would add a second scattered write to each item of each pass.
//
// With parts > 1 each pass is split into that many ranges run on the pool: every range counts
// its own digits, and range r scatters after the items of ranges before it with the same
// digit, which is exactly where the single pass puts them. The runs of ties are split at run
// boundaries. The result is the same for any number of parts.
constexpr int kDigitBits = 11, kDigits = 3;
constexpr size_t kShortRun = 16;  // runs up to this length are ordered by insertion

inline uint32_t FieldOf(uint64_t item) { return uint32_t(item >> 32); }

// Asks for the cache line at p. g++ deletes a loop whose only work is __builtin_prefetch (the
// tied items' fetch below was gone from the program); an asm statement is work it keeps.
inline void FetchLine(const void* p) {
#if defined(__x86_64__) || defined(__i386__)
  asm volatile("prefetcht0 %0" : : "m"(*static_cast<const char*>(p)));
#else
  __builtin_prefetch(p);
#endif
}

// Orders the run items[i, j) of items that share their field (at least two) stably by their
// keys' low bits, lowAt(k) those of items[k] as the run stands before it is ordered.
template <class LowAt>
void OrderRun(uint64_t* items, LowAt lowAt, size_t i, size_t j) {
  const uint32_t run = FieldOf(items[i]);
  if (j - i > kShortRun) {
    bool sorted = true;
    for (size_t k = i + 1; k < j && sorted; ++k) sorted = lowAt(k - 1) <= lowAt(k);
    if (sorted) return;
    // Items of one run share their field and are in index order: sorting each as
    // (low bits, index, marks) in one word orders the run stably by its low bits, in place
    // and without a buffer (this runs every frame for a face-on plane of equal depths).
    for (size_t k = i; k < j; ++k)
      items[k] = (uint64_t(lowAt(k)) << 32) | (uint64_t(NFaceOrderList::IndexOf(items[k])) << 2) |
                 (uint32_t(items[k]) >> 30);
    std::sort(items + i, items + j);
    for (size_t k = i; k < j; ++k) {
      const uint64_t word = items[k];
      items[k] = (uint64_t(run) << 32) | (uint32_t(word & 3) << 30) |
                 (uint32_t(word >> 2) & NFaceOrderList::kIndexMask);
    }
    return;
  }
  uint32_t bits[kShortRun];
  for (size_t k = i; k < j; ++k) bits[k - i] = lowAt(k);
  for (size_t k = 1; k < j - i; ++k) {
    const uint64_t x = items[i + k];
    const uint32_t own = bits[k];
    size_t at = k;
    while (at > 0 && own < bits[at - 1]) {
      items[i + at] = items[i + at - 1];
      bits[at] = bits[at - 1];
      --at;
    }
    items[i + at] = x;
    bits[at] = own;
  }
}

// Finishes the order of the runs of items whose keys share their top 32 bits (their field)
// in [begin, end), which begins and ends at run boundaries. The items are ordered by field,
// ties in the order appended, so that (field, low bits) orders like the key, larger keys
// first. Each run is ordered stably by its low bits (LowOf): with byEntry, lowOf[e] holds
// those of entry e, else lowOf[k] those of items[k] (moved along with the items).
//
// By entry, most neighbours differ in their field: the ties among 64 neighbouring pairs are
// found as the bits of one mask, without a branch per item, and only their runs are visited.
// Moved along (the large lists, whose ties are dense), each item is visited in turn.
template <bool byEntry>
void SortTies(uint64_t* items, const uint32_t* lowOf, size_t begin, size_t end) {
  if constexpr (!byEntry) {
    size_t i = begin;
    while (i < end) {
      const uint32_t run = FieldOf(items[i]);
      size_t j = i + 1;
      while (j < end && FieldOf(items[j]) == run) ++j;
      if (j - i > 1)
        OrderRun(
            items, [&](size_t k) { return lowOf[k]; }, i, j);
      i = j;
    }
    return;
  }
  auto lowAt = [&](size_t k) { return lowOf[NFaceOrderList::IndexOf(items[k])]; };
  if (end - begin < 2) return;
  const size_t pairs = end - 1;  // pair k is items k and k + 1
  auto maskAt = [&](size_t k, size_t m) {
    uint64_t ties = 0;
    for (size_t t = 0; t < m; ++t)
      ties |= uint64_t(FieldOf(items[k + t]) == FieldOf(items[k + t + 1])) << t;
    return ties;
  };
  // The low bits of tied items are fetched several blocks before their runs are ordered:
  // read by entry they are scattered over the list, and in a frame (after the listing has
  // filled the cache with other arrays) each would otherwise wait for memory in turn. Ties
  // are sparse (a few in a hundred items), so one block ahead is too short a time for memory
  // to answer; the blocks ahead are scanned for this, and their masks kept for when the walk
  // arrives (the runs ordered meanwhile change nothing of which items are tied).
  constexpr size_t kFetchAhead = 6 * 64;
  constexpr size_t kKept = 8;  // more than the blocks from the walk's to the last scanned
  uint64_t kept[kKept];
  auto fetchLows = [&](size_t k, uint64_t ties) {
    while (ties) {
      const size_t t = k + size_t(__builtin_ctzll(ties));
      FetchLine(&lowOf[NFaceOrderList::IndexOf(items[t])]);
      FetchLine(&lowOf[NFaceOrderList::IndexOf(items[t + 1])]);
      ties &= ties - 1;
    }
  };
  size_t fetched = begin;  // the first pair whose tied items are not yet asked for
  auto fetchUpTo = [&](size_t limit) {
    limit = std::min(limit, pairs);
    while (fetched < limit) {
      const size_t mm = std::min<size_t>(64, pairs - fetched);
      const uint64_t mask = maskAt(fetched, mm);
      kept[((fetched - begin) >> 6) % kKept] = mask;
      fetchLows(fetched, mask);
      fetched += mm;
    }
  };
  // The mask of the block at `at` (m pairs), as scanned when the block is one of those the
  // scan went over in its steps (a run that ends inside a block moves the walk off them).
  auto maskOf = [&](size_t at, size_t m) {
    if (at < fetched && ((at - begin) & 63) == 0) return kept[((at - begin) >> 6) % kKept];
    return maskAt(at, m);
  };
  size_t k = begin;
  size_t m = std::min<size_t>(64, pairs - k);
  uint64_t ties = maskAt(k, m);
  fetchUpTo(k + kFetchAhead);
  while (k < pairs) {
    // Fields never change while runs are ordered, so the next block's mask holds whatever
    // this block's runs do to the order within them.
    const size_t after = k + m;
    const size_t afterM = after < pairs ? std::min<size_t>(64, pairs - after) : 0;
    fetchUpTo(after + kFetchAhead);
    const uint64_t afterTies = afterM ? maskOf(after, afterM) : 0;
    size_t next = after;
    while (ties) {
      const size_t first = k + size_t(__builtin_ctzll(ties));
      const uint32_t run = FieldOf(items[first]);
      size_t j = first + 2;
      while (j < end && FieldOf(items[j]) == run) ++j;
      OrderRun(items, lowAt, first, j);
      // Pairs up to j - 1 are done (pair j - 1 is no tie); the run's fields are unchanged, so
      // the mask still holds for the pairs after it.
      const size_t done = j - k;
      if (done >= m) {
        next = j;
        break;
      }
      ties &= ~((uint64_t(1) << done) - 1);
    }
    if (next == after) {
      k = after, m = afterM, ties = afterTies;
    } else {
      // A run went on past this block: the block after it starts where the run ends and
      // stops at the next of the scan's blocks, whose kept masks the walk then takes again.
      k = next;
      if (k >= pairs) break;
      m = std::min<size_t>(64 - ((k - begin) & 63), pairs - k);
      ties = maskAt(k, m);
    }
  }
}

// Orders items[0, n) by the keys of their entries, larger first, equal keys in the order of
// the items: an insertion sort, for the short lists it is used on (no buffer to allocate
// every frame).
void InsertionSortByKey(uint64_t* items, size_t n, const NFaceOrderEntry* entries) {
  for (size_t k = 1; k < n; ++k) {
    const uint64_t x = items[k];
    const double key = entries[NFaceOrderList::IndexOf(x)].key;
    size_t at = k;
    while (at > 0 && entries[NFaceOrderList::IndexOf(items[at - 1])].key < key) {
      items[at] = items[at - 1];
      --at;
    }
    items[at] = x;
  }
}

// The low key bits of the entries of a list up to this long are read by entry for its ties:
// they stay in the processor's own cache. Longer lists move them along with the items, whose
// ties, read by entry, would each miss it.
constexpr size_t kTiesByEntry = size_t(1) << 18;

// Sorts items[0, n) using `other` (n items) as the second buffer. byEntry[e] holds the low key
// bits (LowOf) of entry e. For a list of more than kTiesByEntry entries (whose entries' low bits
// are too many to read by entry), carried[i] holds those of items[i], and lowA and lowB (n
// each) carry them along with the items; else carried is null (carried may be lowB when the caller
// needs it no more). known, when given, holds the smallest and the largest field of the
// items, found by a caller that read them all already. Returns the buffer that holds the
// result.
template <bool carry>
uint64_t* RadixSortWith(uint64_t* items, uint64_t* other, const uint32_t* byEntry,
                        const uint32_t* carried, uint32_t* lowA, uint32_t* lowB, size_t n,
                        int parts, NFaceOrderSortWork& work, const uint32_t* known) {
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
  // The span of the fields: only the bits in which they differ are sorted.
  std::vector<uint32_t>& lows = work.lows;
  std::vector<uint32_t>& highs = work.highs;
  lows.resize(size_t(parts));
  highs.resize(size_t(parts));
  if (known) {
    lows.assign(1, known[0]);
    highs.assign(1, known[1]);
  } else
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
  const int bits = span ? 32 - __builtin_clz(span) : 0;
  const int digits = (bits + kDigitBits - 1) / kDigitBits;
  uint64_t* from = items;
  uint64_t* to = other;
  const uint32_t* fromLow = carried;
  uint32_t* toLow = lowA;
  if (digits) {
    const int digitBits = (bits + digits - 1) / digits;
    const int buckets = 1 << digitBits;
    const uint32_t mask = uint32_t(buckets - 1);
    std::vector<uint32_t>& counts = work.counts;
    counts.assign(size_t(parts) * kDigits * size_t(buckets), 0);
    auto countOf = [&](int r, int p) {
      return &counts[(size_t(r) * kDigits + size_t(p)) * size_t(buckets)];
    };
    run([&](int r) {
      size_t b, e;
      range(r, &b, &e);
      uint32_t* c = countOf(r, 0);
      if (digits == 2) {
        // The usual case at every size: both digits counted without the loop over them.
        uint32_t* c1 = c + buckets;
        for (size_t i = b; i < e; ++i) {
          const uint32_t x = FieldOf(items[i]) - lowest;
          ++c[x & mask];
          ++c1[(x >> digitBits) & mask];
        }
        return;
      }
      for (size_t i = b; i < e; ++i) {
        const uint32_t x = FieldOf(items[i]) - lowest;
        for (int p = 0; p < digits; ++p)
          ++c[size_t(p) * size_t(buckets) + ((x >> (digitBits * p)) & mask)];
      }
    });
    bool moved = false;
    for (int p = 0; p < digits; ++p) {
      // A digit that every item shares changes nothing.
      bool single = false;
      for (int d = 0; d < buckets && !single; ++d) {
        size_t total = 0;
        for (int r = 0; r < parts; ++r) total += countOf(r, p)[d];
        single = total == n;
      }
      if (single) continue;
      const int shift = digitBits * p;
      if (parts > 1 && moved) {
        // An earlier pass moved the items: count this digit again for each range as it is now.
        run([&](int r) {
          size_t b, e;
          range(r, &b, &e);
          uint32_t* c = countOf(r, p);
          std::fill(c, c + buckets, 0u);
          for (size_t i = b; i < e; ++i) ++c[((FieldOf(from[i]) - lowest) >> shift) & mask];
        });
      }
      // Start of digit d in range r: all items of smaller digits, then those of digit d in
      // earlier ranges.
      uint32_t sum = 0;
      for (int d = 0; d < buckets; ++d)
        for (int r = 0; r < parts; ++r) {
          uint32_t* c = countOf(r, p);
          const uint32_t here = c[d];
          c[d] = sum;
          sum += here;
        }
      run([&](int r) {
        size_t b, e;
        range(r, &b, &e);
        // Held here: the counts are 32-bit stores that may alias the captured lowest and mask,
        // which the compiler would otherwise read again for every item.
        uint32_t* const c = countOf(r, p);
        const uint64_t* const src = from;
        uint64_t* const dst = to;
        const uint32_t base = lowest, digitMask = mask;
        const int digitShift = shift;
        for (size_t i = b; i < e; ++i) {
          const uint64_t item = src[i];
          const size_t at = c[((FieldOf(item) - base) >> digitShift) & digitMask]++;
          dst[at] = item;
          if constexpr (carry) toLow[at] = fromLow[i];
        }
      });
      std::swap(from, to);
      if constexpr (carry) {
        fromLow = toLow;
        toLow = toLow == lowA ? lowB : lowA;
      }
      moved = true;
    }
  }
  // Ranges of whole runs, found before any range reorders one: a range starts at the first
  // run that begins inside its share and ends where the next range starts.
  std::vector<size_t>& starts = work.starts;
  starts.assign(static_cast<size_t>(parts) + 1, n);
  starts[0] = 0;
  for (int r = 1; r < parts; ++r) {
    size_t b, e;
    range(r, &b, &e);
    b = std::max(b, starts[size_t(r - 1)]);
    while (b > 0 && b < n && FieldOf(from[b]) == FieldOf(from[b - 1])) ++b;
    starts[size_t(r)] = b;
  }
  if constexpr (!carry) {
    run([&](int r) { SortTies<true>(from, byEntry, starts[size_t(r)], starts[size_t(r) + 1]); });
    return from;
  }
  const uint32_t* sortedLow = fromLow;
  if (fromLow == carried && carried != lowB) {  // no pass moved the items: a copy to reorder
    std::memcpy(lowA, carried, n * sizeof(uint32_t));
    sortedLow = lowA;
  }
  run([&](int r) { SortTies<false>(from, sortedLow, starts[size_t(r)], starts[size_t(r) + 1]); });
  return from;
}

uint64_t* RadixSortItems(uint64_t* items, uint64_t* other, const uint32_t* byEntry,
                         const uint32_t* carried, uint32_t* lowA, uint32_t* lowB, size_t n,
                         int parts, NFaceOrderSortWork& work, const uint32_t* known = nullptr) {
  return carried ? RadixSortWith<true>(items, other, byEntry, carried, lowA, lowB, n, parts, work,
                                       known)
                 : RadixSortWith<false>(items, other, byEntry, carried, lowA, lowB, n, parts, work,
                                        known);
}

constexpr int32_t kRadixThreshold = 256;

}  // namespace

bool NFaceOrderList::ScratchRoom() {
  if (scratchCapacity_ >= capacity) return true;
  ForgetGathered();  // drawn_ is replaced
  delete[] scratch_;
  delete[] scratchLow_;
  delete[] drawn_;
  scratchLow_ = nullptr;
  const size_t n = static_cast<size_t>(capacity);
  scratch_ = new (std::nothrow) uint64_t[n];
  // The low bits moved along, for the lists that sort so.
  if (n > kTiesByEntry) scratchLow_ = new (std::nothrow) uint32_t[n * 2];
  drawn_ = new (std::nothrow) uint64_t[n];
  if (scratch_ && drawn_ && (scratchLow_ || n <= kTiesByEntry)) {
    scratchCapacity_ = capacity;
    return true;
  }
  delete[] scratch_;
  delete[] scratchLow_;
  delete[] drawn_;
  scratch_ = drawn_ = nullptr;
  scratchLow_ = nullptr;
  scratchCapacity_ = 0;
  return false;
}

bool NFaceOrderList::StartGathering(int32_t first, Gathering* g) {
  // Room first: new buffers forget what was gathered in the old ones.
  if (order_ || drawOrder_ || !ScratchRoom() || first != gatheredUpTo_) return false;
  *g = gathered_;
  g->items = drawn_;
  // The low bits go along for a list long enough to carry them (SortDrawing).
  g->low = scratchLow_ ? scratchLow_ + scratchCapacity_ : nullptr;
  return true;
}

void NFaceOrderList::Sort(int parts) {
  ForgetGathered();      // the sort's buffers hold them
  drawOrder_ = nullptr;  // its buffers are the sort's
  const int32_t n = Count();
  if (n <= 1 || order_) return;  // sorting a sorted list changes nothing
  const NFaceOrderEntry* entries = storage;
  if (n >= kRadixThreshold && ScratchRoom()) {
    const bool carry = size_t(n) > kTiesByEntry;
    order_ = RadixSortItems(items_, scratch_, lowBits_, carry ? lowBits_ : nullptr, scratchLow_,
                            scratchLow_ ? scratchLow_ + scratchCapacity_ : nullptr,
                            static_cast<size_t>(n), parts, sortWork_);
    return;
  }
  if (n < kRadixThreshold) {
    InsertionSortByKey(items_, static_cast<size_t>(n), entries);
  } else {  // no memory for the radix buffers
    std::stable_sort(items_, items_ + n, [entries](uint64_t a, uint64_t b) {
      return entries[IndexOf(a)].key > entries[IndexOf(b)].key;
    });
  }
  order_ = items_;
}

void NFaceOrderList::SortDrawing(int parts) {
  drawOrder_ = nullptr;
  const int32_t n = Count();
  // A sorted list holds its drawing items in order already; without room for them they are
  // sorted with the whole list.
  if (order_ || !ScratchRoom()) {
    Sort(parts);
    return;
  }
  // What the listing gathered (one thread): only the rest is gathered here, but the low bits of
  // a list that carries them must have been gathered along.
  const Gathering done = gathered_;
  int32_t doneUpTo = gatheredUpTo_;
  ForgetGathered();  // the sort below overwrites them
  // The drawing items (and, for a list too long to read them by entry, their low key bits side
  // by side) in the order appended, each range of the list after those of the ranges before it.
  if (parts < 1 || n < parts * 4096) parts = 1;
  const size_t count = static_cast<size_t>(n);
  // A list this long has the buffers that carry the low bits (ScratchRoom).
  uint32_t* const low = count > kTiesByEntry ? scratchLow_ + scratchCapacity_ : nullptr;
  if (doneUpTo > n || (low && !done.low)) doneUpTo = 0;
  std::vector<size_t>& at = sortWork_.at;
  at.assign(static_cast<size_t>(parts) + 1, 0);
  uint32_t span[2] = {0, 0};
  auto range = [&](int r, size_t* b, size_t* e) {
    *b = count * size_t(r) / size_t(parts);
    *e = count * size_t(r + 1) / size_t(parts);
  };
  if (parts == 1) {
    // Every item is written and the next one goes over it unless it draws: no branch to
    // mispredict on the scattered marks of a large mesh.
    // The span of the drawing items' fields is found on the way, sparing the sort a pass.
    size_t w = doneUpTo ? done.count : 0;
    uint32_t lo = doneUpTo ? done.lowest : UINT32_MAX, hi = doneUpTo ? done.highest : 0;
    auto gather = [&](auto withLow) {
      for (size_t i = size_t(doneUpTo); i < count; ++i) {
        const uint64_t item = items_[i];
        drawn_[w] = item;
        if constexpr (decltype(withLow)::value) low[w] = lowBits_[i];
        const bool draws = (uint32_t(item) & kMarkDraws) != 0;
        const uint32_t field = FieldOf(item);
        lo = draws && field < lo ? field : lo;
        hi = draws && field > hi ? field : hi;
        w += draws;
      }
    };
    if (low)
      gather(std::true_type{});
    else
      gather(std::false_type{});
    at[1] = w;
    span[0] = lo;
    span[1] = hi;
  } else {
    EnginePool().Run(parts, [&](int r) {
      size_t b, e;
      range(r, &b, &e);
      size_t k = 0;
      for (size_t i = b; i < e; ++i) k += (uint32_t(items_[i]) & kMarkDraws) != 0;
      at[size_t(r) + 1] = k;
    });
    for (int r = 0; r < parts; ++r) at[size_t(r) + 1] += at[size_t(r)];
    // Only drawing items are written here: a write past a range's last one would land in the
    // next range's first slot while that range fills it.
    EnginePool().Run(parts, [&](int r) {
      size_t b, e;
      range(r, &b, &e);
      size_t w = at[size_t(r)];
      for (size_t i = b; i < e; ++i) {
        const uint64_t item = items_[i];
        if (!(uint32_t(item) & kMarkDraws)) continue;
        drawn_[w] = item;
        if (low) low[w] = lowBits_[i];
        ++w;
      }
    });
  }
  const size_t m = at[size_t(parts)];
  drawCount_ = static_cast<int32_t>(m);
  if (m < size_t(kRadixThreshold)) {
    InsertionSortByKey(drawn_, m, storage);
    drawOrder_ = drawn_;
    return;
  }
  drawOrder_ = RadixSortItems(drawn_, scratch_, lowBits_, low, scratchLow_, low, m, parts,
                              sortWork_, parts == 1 ? span : nullptr);
}
