// The packer as it was before the direct dictionary: the open-addressed hash of 5003 entries
// with quadratic probing, given up after 2502 probes (the entries such a probe sequence can
// reach), in which case the new string is not stored. Kept for the tests to show that the
// fast packer gives its bytes wherever the probe limit never mattered, and where it did.
#pragma once

#include <cstdint>
#include <vector>

#include "lzw8/reference_coder.h"

namespace lzw8test {

struct ProbeHashResult {
  std::vector<Code> codes;
  uint32_t unstored = 0;  // strings given up on because no free entry was reachable
};

inline ProbeHashResult ProbeHashEncodeCodes(const std::vector<uint8_t>& data) {
  constexpr uint32_t kHashSize = 5003, kMaxProbes = (kHashSize + 1) / 2;
  ProbeHashResult result;
  std::vector<uint32_t> codeOf(kHashSize), keyOf(kHashSize);
  uint32_t width = 9, next = 258;
  result.codes.push_back({256, width});
  if (data.empty()) {
    result.codes.push_back({257, width});
    return result;
  }
  uint32_t prefix = data[0];
  for (size_t i = 1; i < data.size(); ++i) {
    const uint32_t c = data[i], key = (prefix << 8) | c;
    uint32_t h = ((c << 5) ^ prefix) % kHashSize, step = 1, probes = 0;
    bool hit = false, room = true;
    while (codeOf[h] != 0) {
      if (keyOf[h] == key) {
        hit = true;
        break;
      }
      if (++probes == kMaxProbes) {
        room = false;
        break;
      }
      h = (h + step) % kHashSize;
      step += 2;
    }
    if (hit) {
      prefix = codeOf[h];
      continue;
    }
    result.codes.push_back({prefix, width});
    const uint32_t d = next;
    if (d <= 4095) {
      if (room) {
        codeOf[h] = d;
        keyOf[h] = key;
      } else {
        ++result.unstored;
      }
      ++next;
    }
    if (d == (1u << width)) {
      if (width < 12) {
        ++width;
      } else {
        result.codes.push_back({256, width});
        width = 9;
        next = 258;
        std::fill(codeOf.begin(), codeOf.end(), 0u);
        result.codes.push_back({256, width});
      }
    }
    prefix = c;
  }
  result.codes.push_back({prefix, width});
  result.codes.push_back({257, width});
  return result;
}

inline std::vector<uint8_t> ProbeHashEncode(const std::vector<uint8_t>& data) {
  return MakeBlock(PackCodes(ProbeHashEncodeCodes(data).codes), uint32_t(data.size()));
}

}  // namespace lzw8test
