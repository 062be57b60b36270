// The header of the PCX files that tests build by hand: 256 colours in one 8-bit plane,
// run-length packed. The caller appends the packed rows, then 0x0C and the 768-byte palette.
#pragma once

#include <cstdint>
#include <vector>

#include "support/le_bytes.h"

namespace nerix_test {

// 128 bytes for a picture of width x height pixels (each at most 65536).
inline std::vector<uint8_t> PcxHeader8(int width, int height) {
  std::vector<uint8_t> f(128, 0);
  f[0] = 10;                                           // maker
  f[1] = 5;                                            // version
  f[2] = 1;                                            // run-length packing
  f[3] = 8;                                            // bits per pixel
  PutLe(f, 8, static_cast<uint32_t>(width - 1), 2);    // right edge, inclusive
  PutLe(f, 10, static_cast<uint32_t>(height - 1), 2);  // bottom edge, inclusive
  f[65] = 1;                                           // planes
  PutLe(f, 66, static_cast<uint32_t>(width), 2);       // bytes per row
  return f;
}

}  // namespace nerix_test
