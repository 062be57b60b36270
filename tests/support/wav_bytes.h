// WAV files built byte by byte: the canonical 44-byte header, and a plain tone after it.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "support/le_bytes.h"

namespace nerix_test {

// A canonical header for `dataSize` bytes; the data bytes follow when given.
inline std::vector<uint8_t> MakeWav(uint16_t channels, uint32_t rate, uint16_t bits,
                                    uint32_t dataSize, const std::vector<uint8_t>& data = {}) {
  std::vector<uint8_t> v(44, 0);
  std::copy_n("RIFF", 4, v.begin());
  PutLe(v, 4, 36 + dataSize, 4);
  std::copy_n("WAVEfmt ", 8, v.begin() + 8);
  PutLe(v, 16, 16, 4);
  PutLe(v, 20, 1, 2);
  PutLe(v, 22, channels, 2);
  PutLe(v, 24, rate, 4);
  const uint32_t align = channels * ((bits + 7u) >> 3);
  PutLe(v, 28, rate * align, 4);
  PutLe(v, 32, align, 2);
  PutLe(v, 34, bits, 2);
  std::copy_n("data", 4, v.begin() + 36);
  PutLe(v, 40, dataSize, 4);
  v.insert(v.end(), data.begin(), data.end());
  return v;
}

// One second of 8-bit mono at 22000 samples a second, the demos' own input format: a sine
// of `hz` swinging `amplitude` either side of the silent value 128.
inline std::vector<uint8_t> ToneWav8(double hz, double amplitude) {
  constexpr uint32_t kRate = 22000;
  std::vector<uint8_t> data(kRate);
  for (uint32_t i = 0; i < kRate; ++i)
    data[i] = static_cast<uint8_t>(
        std::lround(128 + amplitude * std::sin(2 * M_PI * hz * i / double(kRate))));
  return MakeWav(1, kRate, 8, kRate, data);
}

}  // namespace nerix_test
