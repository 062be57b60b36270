// NFaceOrderList: the sorting list of the painter's algorithm. Each entry is a face record and
// its depth key (the sum of the camera-space z of its first three vertices; larger is
// farther). The list is reserved once and reset every frame.
//
// Contract
// - Reserve(capacity) replaces the storage and empties the list; 1, or 0 when allocation fails
//   (the list then has no storage).
// - Append stores the entry at the end. A full list grows (doubling) instead of dropping
//   faces; 0 only when that growth fails, and the entry is then dropped. Nothing is ever
//   written past the storage.
// - Sort orders the entries by key, larger keys first; equal keys keep no particular order.
//   Keys must be numbers of at least 3.0, as the pipeline appends them.
// - Each entry also carries the pixel rows its face can write, top..bottom inclusive (all rows
//   unless the appender knows better; top > bottom for a face that draws nothing), so the
//   draw loop and each horizontal band pass over faces without fetching their records.
#pragma once

#include <cstdint>

struct NFace;

struct NFaceOrderEntry {
  double key;
  NFace* face;
  int32_t top;     // first pixel row the face may write
  int32_t bottom;  // last one; below top when the face draws nothing
};

constexpr int32_t kAllRowsTop = INT32_MIN, kAllRowsBottom = INT32_MAX;

class NFaceOrderList {
 public:
  static constexpr int32_t kDefaultCapacity = 9000;

  NFaceOrderList() = default;
  ~NFaceOrderList();
  NFaceOrderList(const NFaceOrderList&) = delete;
  NFaceOrderList& operator=(const NFaceOrderList&) = delete;

  int Reserve(int32_t newCapacity);
  void Reset() { endEntry = storage; }
  int Append(NFace* face, double key, int32_t top = kAllRowsTop, int32_t bottom = kAllRowsBottom) {
    if (endEntry == storage + capacity && !Grow()) return 0;
    *endEntry = NFaceOrderEntry{key, face, top, bottom};
    ++endEntry;
    return 1;
  }
  // parts > 1 splits the sort into that many ranges on the engine's worker pool; the order is
  // the same for any number of parts.
  void Sort(int parts = 1);
  // Room for n more entries at the end, which the caller fills; null (and nothing added) when
  // the list cannot grow that far.
  NFaceOrderEntry* AppendRoom(int32_t n);

  int32_t Capacity() const { return capacity; }
  int32_t Count() const { return static_cast<int32_t>(endEntry - storage); }
  // Iteration from first to last.
  const NFaceOrderEntry* begin() const { return storage; }
  const NFaceOrderEntry* end() const { return endEntry; }

  int32_t capacity = 0;
  NFaceOrderEntry* storage = nullptr;
  NFaceOrderEntry* endEntry = nullptr;  // where the next entry goes

 private:
  int Grow();
  // Second buffer of the radix sort and its sort items, allocated on the first large sort and
  // kept; after a sort the two entry buffers have changed places.
  NFaceOrderEntry* scratch = nullptr;
  uint64_t* items = nullptr;  // 2 x scratchCapacity sort items
  int32_t scratchCapacity = 0;
};
