#include "vector/face_order_list.h"

#include <algorithm>
#include <cstring>
#include <new>

NFaceOrderList::~NFaceOrderList() { delete[] storage; }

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

void NFaceOrderList::Sort() {
  if (endEntry == storage) return;
  // Keys are never NaN (the pipeline rejects those), so > is a strict weak order.
  std::sort(storage, endEntry,
            [](const NFaceOrderEntry& a, const NFaceOrderEntry& b) { return a.key > b.key; });
}
