// NFaceOrderList: the sorting list of the painter's algorithm. Each entry is a face record and
// its depth key (the sum of the camera-space z of its first three vertices; larger is
// farther). The list is reserved once and reset every frame.
//
// Contract
// - Reserve(capacity) replaces the storage and empties the list; 1, or 0 when allocation fails
//   (the list then has no storage).
// - Append stores the entry at the end. A full list grows (doubling, up to kMaxEntries)
//   instead of dropping faces; 0 only when that growth fails, and the entry is then dropped.
//   Nothing is ever written past the storage.
// - Sort orders the entries by key, larger keys first, equal keys in the order appended.
//   Keys must be numbers of at least 3.0, as the pipeline appends them.
// - SortDrawing orders only the entries marked to draw, into DrawOrder(): the very order they
//   take in Order() after Sort, for the cost of sorting them alone (most entries of a large
//   mesh draw nothing). The list itself stays as it was; Sort can still follow. Appending,
//   Reset and Sort end the drawing order, and DrawOrder() is Order() again.
// - Each entry also carries the pixel rows its face can write, top..bottom inclusive (all rows
//   unless the appender knows better; top > bottom for a face that draws nothing), so the
//   draw loop and each horizontal band pass over faces without fetching their records.
// - Items: beside every entry the list keeps one 64-bit item, the key's top 32 bits (inverted,
//   so that ascending items are descending keys) above two marks and the entry's index. Sort
//   orders the items, not the entries: iteration reads the entries through them, and Order()
//   gives them to a draw loop, which learns from the marks alone whether an entry draws
//   (kMarkDraws: Append sets it for top <= bottom) and whether the appender kept a record of
//   its own for it (kMarkHot), so it touches nothing of an entry that draws nothing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <vector>

struct NFace;

struct NFaceOrderEntry {
  double key;
  NFace* face;
  int32_t top;     // first pixel row the face may write
  int32_t bottom;  // last one; below top when the face draws nothing
};

constexpr int32_t kAllRowsTop = INT32_MIN, kAllRowsBottom = INT32_MAX;

// The sort's small tables, kept by the list so that a frame's sort allocates nothing: where
// each range's drawing items go, the ranges' spans of the keys' fields, the digit counts and
// the ranges of the tie runs.
struct NFaceOrderSortWork {
  std::vector<size_t> at, starts;
  std::vector<uint32_t> lows, highs, counts;
};

class NFaceOrderList {
 public:
  static constexpr int32_t kDefaultCapacity = 9000;
  static constexpr uint32_t kMarkDraws = uint32_t(1) << 31;
  static constexpr uint32_t kMarkHot = uint32_t(1) << 30;
  static constexpr uint32_t kIndexMask = (uint32_t(1) << 30) - 1;
  static constexpr int32_t kMaxEntries = int32_t(1) << 30;

  // The entries from first to last: in sorted order after Sort, else in the order appended.
  class Iterator {
   public:
    using iterator_category = std::random_access_iterator_tag;
    using value_type = NFaceOrderEntry;
    using difference_type = std::ptrdiff_t;
    using pointer = const NFaceOrderEntry*;
    using reference = const NFaceOrderEntry&;
    Iterator(const NFaceOrderEntry* entries, const uint64_t* order, std::ptrdiff_t at)
        : entries_(entries), order_(order), at_(at) {}
    reference operator[](std::ptrdiff_t i) const {
      const std::ptrdiff_t k = at_ + i;
      return order_ ? entries_[uint32_t(order_[k]) & kIndexMask] : entries_[k];
    }
    reference operator*() const { return (*this)[0]; }
    pointer operator->() const { return &(*this)[0]; }
    Iterator& operator++() {
      ++at_;
      return *this;
    }
    Iterator operator+(std::ptrdiff_t n) const { return Iterator(entries_, order_, at_ + n); }
    std::ptrdiff_t operator-(const Iterator& o) const { return at_ - o.at_; }
    bool operator==(const Iterator& o) const { return at_ == o.at_; }
    bool operator!=(const Iterator& o) const { return at_ != o.at_; }

   private:
    const NFaceOrderEntry* entries_;
    const uint64_t* order_;
    std::ptrdiff_t at_;
  };

  NFaceOrderList() = default;
  ~NFaceOrderList();
  NFaceOrderList(const NFaceOrderList&) = delete;
  NFaceOrderList& operator=(const NFaceOrderList&) = delete;

  int Reserve(int32_t newCapacity);
  void Reset() {
    ForgetGathered();
    endEntry = storage;
    order_ = nullptr;
    drawOrder_ = nullptr;
  }
  int Append(NFace* face, double key, int32_t top = kAllRowsTop, int32_t bottom = kAllRowsBottom) {
    return AppendMarked(face, key, top, bottom, top <= bottom ? kMarkDraws : 0);
  }
  // As Append, with the marks the appender chose (kMarkDraws, kMarkHot).
  int AppendMarked(NFace* face, double key, int32_t top, int32_t bottom, uint32_t marks) {
    if (order_ || drawOrder_) Unsort();
    if (endEntry == storage + capacity && !Grow()) return 0;
    const uint32_t i = static_cast<uint32_t>(endEntry - storage);
    *endEntry++ = NFaceOrderEntry{key, face, top, bottom};
    items_[i] = ItemOf(key, marks, i);
    lowBits_[i] = LowOf(key);
    return 1;
  }
  // parts > 1 splits the sort into that many ranges on the engine's worker pool; the order is
  // the same for any number of parts.
  void Sort(int parts = 1);
  // As Sort, for the items marked kMarkDraws alone (see the contract).
  void SortDrawing(int parts = 1);
  // Room for n more entries at the end, which the caller fills with Place (from any thread,
  // each index once); the index of the first, or -1 (and nothing added) when the list cannot
  // grow that far.
  int32_t AppendRoom(int32_t n);
  void Place(int32_t index, const NFaceOrderEntry& e, uint32_t marks) {
    storage[index] = e;
    items_[index] = ItemOf(e.key, marks, uint32_t(index));
    lowBits_[index] = LowOf(e.key);
  }

  // Moves the n entries at from down to to (to <= from, the ranges may overlap), their items
  // renumbered: for closing the gaps between ranges placed at offsets of an upper bound.
  void MoveDown(int32_t from, int32_t to, int32_t n) {
    if (n <= 0 || from == to) return;
    ForgetGathered();
    std::memmove(storage + to, storage + from, sizeof(NFaceOrderEntry) * size_t(n));
    std::memmove(lowBits_ + to, lowBits_ + from, sizeof(uint32_t) * size_t(n));
    const uint64_t shift = uint64_t(from - to);
    for (int32_t i = 0; i < n; ++i) items_[to + i] = items_[from + i] - shift;
  }
  // Drops the entries from n on (n <= Count()), as unsorted.
  void Truncate(int32_t n) {
    if (order_ || drawOrder_) Unsort();
    if (n >= 0 && n < Count()) endEntry = storage + n;
    if (n < gatheredUpTo_) ForgetGathered();
  }

  // One thread's listing may place its entries straight into the arrays and gather the
  // drawing items (those marked kMarkDraws) itself as it goes, while they are in its hands,
  // sparing SortDrawing its pass over every item of a large list.
  struct Placing {
    NFaceOrderEntry* entries;
    uint64_t* items;
    uint32_t* low;
  };
  Placing Arrays() { return Placing{storage, items_, lowBits_}; }
  struct Gathering {
    uint64_t* items = nullptr;  // the drawing items in the order listed; the next goes at count
    uint32_t* low = nullptr;    // beside them their LowOf, when the list has room for those
    size_t count = 0;
    uint32_t lowest = UINT32_MAX, highest = 0;  // the span of their fields
  };
  // Room for gathering the drawing items of the entries from `first` on (room made by
  // AppendRoom, placed in order with entry index and item as Place makes them); false, and
  // nothing to gather, unless the items of every entry before `first` were gathered so.
  bool StartGathering(int32_t first, Gathering* g);
  // The items of the entries before upTo are gathered in g. Until the next SortDrawing; any
  // other change to those entries (Truncate below upTo, MoveDown, Sort, Reset) forgets them.
  void EndGathering(int32_t upTo, const Gathering& g) {
    gatheredUpTo_ = upTo;
    gathered_ = g;
  }
  static uint64_t ItemOf(double key, uint32_t marks, uint32_t index) {
    uint64_t bits;
    std::memcpy(&bits, &key, sizeof bits);
    return (uint64_t(~uint32_t(bits >> 32)) << 32) | marks | index;
  }
  // The key's low 32 bits, inverted as the item's are: (item field, low bits) orders like the
  // key, larger keys first, and decides ties of the field.
  static uint32_t LowOf(double key) {
    uint64_t bits;
    std::memcpy(&bits, &key, sizeof bits);
    return ~uint32_t(bits);
  }

  int32_t Capacity() const { return capacity; }
  int32_t Count() const { return static_cast<int32_t>(endEntry - storage); }
  Iterator begin() const { return Iterator(storage, order_, 0); }
  Iterator end() const { return Iterator(storage, order_, Count()); }
  // The items of all entries, in sorted order after Sort, else in the order appended.
  const uint64_t* Order() const { return order_ ? order_ : items_; }
  // The items a draw loop visits: the sorted drawing items after SortDrawing, else Order().
  const uint64_t* DrawOrder() const { return drawOrder_ ? drawOrder_ : Order(); }
  int32_t DrawCount() const { return drawOrder_ ? drawCount_ : Count(); }
  const NFaceOrderEntry& Entry(uint64_t item) const { return storage[uint32_t(item) & kIndexMask]; }
  static uint32_t IndexOf(uint64_t item) { return uint32_t(item) & kIndexMask; }

  int32_t capacity = 0;
  NFaceOrderEntry* storage = nullptr;
  NFaceOrderEntry* endEntry = nullptr;  // where the next entry goes

 private:
  int Grow();
  void ForgetGathered() {
    gatheredUpTo_ = 0;
    gathered_ = Gathering{};
  }
  // Frees the three parallel arrays and takes these, `used` entries of them in use.
  void Adopt(NFaceOrderEntry* entries, uint64_t* items, uint32_t* low, int32_t used);
  // Puts the entries in sorted order and forgets the order, so that more can be appended.
  void Settle();
  void Unsort() {
    drawOrder_ = nullptr;
    if (order_) Settle();
  }
  // The sort's buffers for capacity entries (kept once allocated); false without memory.
  bool ScratchRoom();
  uint64_t* items_ = nullptr;    // capacity items, entry i's at i
  uint32_t* lowBits_ = nullptr;  // capacity LowOf(key), entry i's at i
  // The sorted items: items_ or scratch_, whichever the last pass of the sort filled; null
  // when the list is in the order appended.
  const uint64_t* order_ = nullptr;
  // Second buffer of the radix sort, the drawing items that SortDrawing gathers and, for
  // lists too long to read their low bits by entry, two buffers that carry those along;
  // allocated on the first large sort and kept.
  uint64_t* scratch_ = nullptr;
  uint64_t* drawn_ = nullptr;
  uint32_t* scratchLow_ = nullptr;  // 2 x scratchCapacity_, for the longest lists alone
  int32_t scratchCapacity_ = 0;
  // The sorted drawing items (in drawn_ or scratch_) after SortDrawing, else null.
  const uint64_t* drawOrder_ = nullptr;
  int32_t drawCount_ = 0;
  // The drawing items of entries [0, gatheredUpTo_) gathered by the listing, in drawn_.
  int32_t gatheredUpTo_ = 0;
  Gathering gathered_;
  NFaceOrderSortWork sortWork_;
};
