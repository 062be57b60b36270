// Shared helpers of the LZW8 tests: running the coder on vectors and making test data.
#pragma once

#include "persist/lzw8.h"
#include "persist/lzw8_pack_loop.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace lzw8test {

// Every way the packer can run its inner loops; all must give the same bytes.
inline const std::vector<std::pair<const char*, NLzw8PackLoop>>& PackLoops() {
  static const std::vector<std::pair<const char*, NLzw8PackLoop>> loops = {
      {"branching", NLzw8PackLoop::kBranching},
      {"selecting", NLzw8PackLoop::kSelecting},
      {"alternate", NLzw8PackLoop::kAlternate},
      {"choose", NLzw8PackLoop::kChoose}};
  return loops;
}

// Forces a loop on this thread for one scope.
struct ScopedPackLoop {
  explicit ScopedPackLoop(NLzw8PackLoop loop) { SetLzw8PackLoop(loop); }
  ~ScopedPackLoop() { SetLzw8PackLoop(NLzw8PackLoop::kChoose); }
  ScopedPackLoop(const ScopedPackLoop&) = delete;
  ScopedPackLoop& operator=(const ScopedPackLoop&) = delete;
};

inline std::vector<uint8_t> Pack(NLzw8Encoder& encoder, const std::vector<uint8_t>& data) {
  uint32_t packedLength = 12345;
  std::unique_ptr<uint8_t[]> block =
      encoder.Encode(data.data(), uint32_t(data.size()), packedLength);
  if (!block) return {};
  return std::vector<uint8_t>(block.get(), block.get() + packedLength);
}

inline std::vector<uint8_t> Pack(const std::vector<uint8_t>& data) {
  auto encoder = std::make_unique<NLzw8Encoder>();
  return Pack(*encoder, data);
}

// The unpacked bytes, or none when the decoder refuses the block (it must then say 0).
inline std::optional<std::string> Unpack(const std::vector<uint8_t>& block) {
  auto decoder = std::make_unique<NLzw8Decoder>();
  uint32_t plainLength = 12345;
  std::unique_ptr<uint8_t[]> plain =
      decoder->Decode(block.data(), uint32_t(block.size()), plainLength);
  if (!plain) {
    if (plainLength != 0) return std::string("<null with non-zero length>");
    return std::nullopt;
  }
  return std::string(reinterpret_cast<const char*>(plain.get()), plainLength);
}

inline std::string AsString(const std::vector<uint8_t>& bytes) {
  return std::string(bytes.begin(), bytes.end());
}

// Text-like data from a small random vocabulary, with runs and noise mixed in: compresses
// well enough to build long strings, varied enough to fill the dictionary many times.
inline std::vector<uint8_t> VariedData(size_t length, uint32_t seed) {
  std::mt19937 random(seed);
  std::vector<std::string> words;
  for (int i = 0; i < 300; ++i) {
    std::string word;
    const int letters = 2 + int(random() % 9);
    for (int j = 0; j < letters; ++j) word += char('a' + random() % 26);
    words.push_back(word);
  }
  std::vector<uint8_t> data;
  while (data.size() < length) {
    const uint32_t kind = random() % 16;
    if (kind == 0)
      data.insert(data.end(), 1 + random() % 40, uint8_t(random()));
    else if (kind == 1)
      for (int i = 0; i < 8; ++i) data.push_back(uint8_t(random()));
    else {
      const std::string& word = words[random() % words.size()];
      data.insert(data.end(), word.begin(), word.end());
      data.push_back(' ');
    }
  }
  data.resize(length);
  return data;
}

}  // namespace lzw8test
