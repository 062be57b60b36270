// Slow, plain LZW8 coder for the tests: a std::map dictionary, a std::string per code, and
// bits moved one at a time. The fast coder must give the same bytes and the same verdicts.
#pragma once

#include <algorithm>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace lzw8test {

struct Code {
  uint32_t value;
  uint32_t width;
  bool operator==(const Code&) const = default;
};

// Codes -> code stream, least significant bit first, zero bits above the last code.
inline std::vector<uint8_t> PackCodes(const std::vector<Code>& codes) {
  std::vector<uint8_t> bytes;
  uint64_t bit = 0;
  for (const Code& code : codes)
    for (uint32_t i = 0; i < code.width; ++i, ++bit) {
      if (bit / 8 >= bytes.size()) bytes.push_back(0);
      if ((code.value >> i) & 1) bytes[bit / 8] |= uint8_t(1u << (bit % 8));
    }
  return bytes;
}

inline void Put32(std::vector<uint8_t>& to, size_t at, uint32_t value) {
  for (int i = 0; i < 4; ++i) to[at + i] = uint8_t(value >> (8 * i));
}

// Header (packed length, plain length, 0, 0) followed by the stream.
inline std::vector<uint8_t> MakeBlock(const std::vector<uint8_t>& stream, uint32_t plainLength) {
  std::vector<uint8_t> block(16 + stream.size(), 0);
  std::copy(stream.begin(), stream.end(), block.begin() + 16);
  Put32(block, 0, uint32_t(block.size()));
  Put32(block, 4, plainLength);
  return block;
}

inline std::vector<Code> ReferenceEncodeCodes(const std::vector<uint8_t>& data) {
  std::vector<Code> codes;
  std::map<std::pair<uint32_t, uint8_t>, uint32_t> dictionary;
  uint32_t width = 9, next = 258;
  codes.push_back({256, width});
  if (!data.empty()) {
    uint32_t prefix = data[0];
    for (size_t i = 1; i < data.size(); ++i) {
      const uint8_t c = data[i];
      auto found = dictionary.find({prefix, c});
      if (found != dictionary.end()) {
        prefix = found->second;
        continue;
      }
      codes.push_back({prefix, width});
      const uint32_t assigned = next;
      if (assigned <= 4095) dictionary[{prefix, c}] = next++;
      if (assigned == (1u << width)) {
        if (width < 12) {
          ++width;
        } else {
          codes.push_back({256, width});
          width = 9;
          next = 258;
          dictionary.clear();
          codes.push_back({256, width});
        }
      }
      prefix = c;
    }
    codes.push_back({prefix, width});
  }
  codes.push_back({257, width});
  return codes;
}

inline std::vector<uint8_t> ReferenceEncode(const std::vector<uint8_t>& data) {
  return MakeBlock(PackCodes(ReferenceEncodeCodes(data)), uint32_t(data.size()));
}

struct Decoded {
  std::optional<std::string> plain;  // none: the block is refused
  std::vector<Code> codes;           // every code read, with the width it was read at
};

// Refuses what the fast decoder refuses: bad lengths, a plain length beyond 4096 bytes per
// 9 bits of stream, a missing leading clear, a first code after a clear that is not a byte,
// a code above the next free entry, a code starting past the stream, more or fewer bytes
// than the plain length.
inline Decoded ReferenceDecode(const std::vector<uint8_t>& block) {
  Decoded result;
  if (block.size() < 16) return result;
  auto get32 = [&](size_t at) {
    return uint32_t(block[at]) | uint32_t(block[at + 1]) << 8 | uint32_t(block[at + 2]) << 16 |
           uint32_t(block[at + 3]) << 24;
  };
  const uint32_t packed = get32(0), plain = get32(4);
  if (packed < 16 || packed > block.size()) return result;
  const uint64_t streamBits = uint64_t(packed - 16) * 8;
  if (plain > (streamBits + 8) / 9 * 4096) return result;

  uint64_t bit = 0;
  auto read = [&](uint32_t width) -> int64_t {
    if (bit >= streamBits) return -1;
    uint32_t value = 0;
    for (uint32_t i = 0; i < width; ++i, ++bit)
      if (bit < streamBits && ((block[16 + bit / 8] >> (bit % 8)) & 1)) value |= 1u << i;
    result.codes.push_back({value, width});
    return value;
  };

  std::vector<std::string> dictionary;
  std::string out, previous;
  uint32_t width = 9;
  if (read(9) != 256) return result;
  bool clear = true;
  for (;;) {
    if (clear) {
      width = 9;
      dictionary.assign(258, std::string());
      int64_t code;
      do code = read(width);
      while (code == 256);
      if (code == 257) break;
      if (code < 0 || code > 255) return result;
      previous = std::string(1, char(code));
      out += previous;
      clear = false;
      continue;
    }
    const int64_t code = read(width);
    if (code < 0) return result;
    if (code == 256) {
      clear = true;
      continue;
    }
    if (code == 257) break;
    std::string string;
    if (code < 256)
      string = std::string(1, char(code));
    else if (code < int64_t(dictionary.size()))
      string = dictionary[code];
    else if (code == int64_t(dictionary.size()))
      string = previous + previous[0];
    else
      return result;
    if (dictionary.size() < 4096) {
      dictionary.push_back(previous + string[0]);
      if (dictionary.size() == (1u << width) && width < 12) ++width;
    }
    out += string;
    if (out.size() > plain) return result;
    previous = string;
  }
  if (out.size() == plain) result.plain = out;
  return result;
}

}  // namespace lzw8test
