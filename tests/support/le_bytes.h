// The little-endian byte building of tests: the one place that turns numbers into the bytes of
// hand-made files (chunk streams, 3DS, PCX, WAV, records), appended or patched in place.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace nerix_test {

// Writes the low `bytes` bytes of value at `at`, least significant first (the vector must
// already hold them).
inline void PutLe(std::vector<uint8_t>& v, size_t at, uint64_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) v[at + i] = static_cast<uint8_t>(value >> (8 * i));
}

// Appends the low `bytes` bytes of value, least significant first.
inline void AppendLe(std::vector<uint8_t>& v, uint64_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) v.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

inline void AppendLe16(std::vector<uint8_t>& v, uint32_t value) { AppendLe(v, value, 2); }
inline void AppendLe32(std::vector<uint8_t>& v, uint32_t value) { AppendLe(v, value, 4); }

// IEEE 754 values by their bits, so the bytes are those of a little-endian file on any host.
inline void AppendLeFloat(std::vector<uint8_t>& v, float f) {
  uint32_t bits;
  std::memcpy(&bits, &f, 4);
  AppendLe(v, bits, 4);
}
inline void AppendLeDouble(std::vector<uint8_t>& v, double d) {
  uint64_t bits;
  std::memcpy(&bits, &d, 8);
  AppendLe(v, bits, 8);
}

}  // namespace nerix_test
