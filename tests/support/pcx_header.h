// The header of the PCX files that tests build by hand: 256 colours in one 8-bit plane,
// run-length packed. The caller appends the packed rows, then 0x0C and the 768-byte palette.
#pragma once

#include <cstdint>
#include <vector>

namespace nerix_test {

// 128 bytes for a picture of width x height pixels (each at most 65536).
inline std::vector<uint8_t> PcxHeader8(int width, int height) {
  std::vector<uint8_t> f(128, 0);
  f[0] = 10;                               // maker
  f[1] = 5;                                // version
  f[2] = 1;                                // run-length packing
  f[3] = 8;                                // bits per pixel
  f[8] = static_cast<uint8_t>(width - 1);  // right edge, inclusive
  f[9] = static_cast<uint8_t>((width - 1) >> 8);
  f[10] = static_cast<uint8_t>(height - 1);  // bottom edge, inclusive
  f[11] = static_cast<uint8_t>((height - 1) >> 8);
  f[65] = 1;                            // planes
  f[66] = static_cast<uint8_t>(width);  // bytes per row
  f[67] = static_cast<uint8_t>(width >> 8);
  return f;
}

}  // namespace nerix_test
