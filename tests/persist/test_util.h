// Helpers for chunk-stream tests: little-endian byte building, and the temporary files of
// support/test_files.h.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "bytes/fourcc.h"
#include "support/le_bytes.h"
#include "support/test_files.h"

namespace nerix_test {

// Appends little-endian words and raw text to a byte array.
struct Bytes {
  std::vector<uint8_t> v;
  Bytes& u32(uint32_t x) {
    AppendLe32(v, x);
    return *this;
  }
  Bytes& text(const char* s) {
    while (*s) v.push_back(static_cast<uint8_t>(*s++));
    return *this;
  }
  Bytes& zeros(size_t n) {
    v.insert(v.end(), n, 0);
    return *this;
  }
  // A chunk header: tag, size, kind.
  Bytes& chunk(const char* tag, uint32_t size, const char* kind) {
    return text(tag).u32(size).text(kind);
  }
  Bytes& end() { return chunk("END ", 12, "NONE"); }
};

inline uint32_t Le32(const std::vector<uint8_t>& b, size_t at) {
  return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (static_cast<uint32_t>(b[at + 3]) << 24);
}

}  // namespace nerix_test
