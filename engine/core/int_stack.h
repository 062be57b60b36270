// NIntStack: a fixed stack of 64 signed 32-bit integers, used by the 3D world's traversal.
// Push onto a full stack is refused (returns 0); Pop of an empty stack returns 0.
#pragma once

#include <cstdint>

struct NIntStack {
  static constexpr int32_t kCapacity = 64;

  int32_t entries[kCapacity] = {};
  int32_t count = 0;

  constexpr void Clear() { count = 0; }
  constexpr bool IsEmpty() const { return count == 0; }
  constexpr bool IsFull() const { return count >= kCapacity; }

  // Returns 1 when stored, 0 when the stack is full (or its count was set out of range).
  constexpr int Push(int32_t value) {
    if (count < 0 || count >= kCapacity) return 0;
    entries[count++] = value;
    return 1;
  }

  constexpr int32_t Pop() {
    if (count <= 0) return 0;
    if (count > kCapacity) count = kCapacity;  // a count set by hand never reads past the array
    return entries[--count];
  }
};
