// The packer's direct dictionary against the reference coder and the earlier probe-hash
// packer: the same bytes on real files, random data and inputs that fill the dictionary many
// times; and the one kind of input where the probe hash gave up on a string and so differed.
#include "lzw8/probe_hash_coder.h"
#include "lzw8/reference_coder.h"
#include "lzw8/test_support.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>

using namespace lzw8test;

namespace {

std::vector<uint8_t> ReadFile(const std::filesystem::path& path) {
  std::ifstream file(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(file), {});
}

// Counts clear codes at width 12, one per dictionary that ran full.
int FullDictionaries(const std::vector<Code>& codes) {
  int n = 0;
  for (const Code& code : codes) n += code.value == 256 && code.width == 12;
  return n;
}

// Every byte pair of this input is new, so every byte stores the pair (previous byte, byte).
// The pairs are picked so that, in the probe hash, they fill all 2502 entries that the probe
// sequence from entry 0 reaches (quadratic probing modulo 5003 reaches no more); then a pair
// that hashes to entry 0 finds no free entry and the probe hash cannot store it, and the
// input repeats that pair, which a complete dictionary knows.
std::vector<uint8_t> ProbeLimitInput() {
  constexpr uint32_t kHash = 5003, kReach = 2502;
  std::vector<uint8_t> reached(kHash, 0), full(kHash, 0), used(65536, 0);
  for (uint64_t k = 0; k < kReach; ++k) reached[k * k % kHash] = 1;
  auto land = [&](uint32_t p, uint32_t c) -> int64_t {
    uint32_t h = ((c << 5) ^ p) % kHash, step = 1;
    for (uint32_t probes = 0; probes < kReach; ++probes, h = (h + step) % kHash, step += 2)
      if (!full[h]) return h;
    return -1;
  };
  auto lands = [&](uint32_t p, uint32_t c) {
    const int64_t h = land(p, c);
    return !used[p * 256 + c] && h >= 0 && reached[h];
  };
  std::vector<uint8_t> out{0};
  uint32_t p = 0, filled = 0;
  auto take = [&](uint32_t c) {
    const int64_t h = land(p, c);
    used[p * 256 + c] = 1;
    if (h >= 0) full[h] = 1, filled += reached[h];
    out.push_back(uint8_t(c));
    p = c;
  };
  while (filled < kReach && out.size() < 3800) {
    int pick = -1;
    for (uint32_t c = 0; c < 256 && pick < 0; ++c)
      if (lands(p, c)) pick = int(c);
    // None lands there from p: step to a byte from which one does.
    for (uint32_t c = 0; c < 256 && pick < 0; ++c)
      for (uint32_t d = 0; d < 256 && pick < 0 && c != p && !used[p * 256 + c]; ++d)
        if (lands(c, d)) pick = int(c);
    if (pick < 0) return {};
    take(uint32_t(pick));
  }
  for (uint32_t a = 0; a < 256; ++a)
    for (uint32_t c = 0; c < 256; ++c) {
      if (((c << 5) ^ a) % kHash != 0 || a == c || a == p || used[a * 256 + c] ||
          used[p * 256 + a] || used[c * 256 + a])
        continue;
      take(a);
      for (uint8_t byte : {uint8_t(c), uint8_t(a), uint8_t(c), uint8_t(c)}) out.push_back(byte);
      return out;
    }
  return {};
}

}  // namespace

TEST(Lzw8Dictionary, SameBytesAsReferenceAndProbeHash) {
  std::vector<std::pair<std::string, std::vector<uint8_t>>> inputs;
  const std::filesystem::path fixtures(NERIX_FIXTURES_DIR);
  if (std::filesystem::is_directory(fixtures)) {
    for (const auto& entry : std::filesystem::recursive_directory_iterator(fixtures))
      if (entry.is_regular_file() && entry.file_size() <= (1u << 20))
        inputs.emplace_back(entry.path().string(), ReadFile(entry.path()));
  } else {
    std::printf("fixtures not found at %s: random data only\n", NERIX_FIXTURES_DIR);
  }
  std::mt19937 random(16);
  for (int i = 0; i < 6; ++i) {
    // Noise over small and full alphabets, long enough to fill the dictionary several times.
    std::vector<uint8_t> noise(30000 + random() % 90000);
    const uint32_t alphabet = i < 3 ? 2u << i : 256u;
    for (uint8_t& byte : noise) byte = uint8_t(random() % alphabet);
    inputs.emplace_back("noise " + std::to_string(i), noise);
  }
  inputs.emplace_back("varied", VariedData(400000, 7));
  inputs.emplace_back("run", std::vector<uint8_t>(300000, 0xAB));
  // The shortest input that stores a string.
  inputs.emplace_back("short", std::vector<uint8_t>{1, 2});

  // Two encoders alive at once, used in turn: one has the per-thread spare table, the other a
  // table of its own, and neither may carry strings from one block into the next.
  auto first = std::make_unique<NLzw8Encoder>();
  auto second = std::make_unique<NLzw8Encoder>();
  int fullDictionaries = 0;
  for (size_t i = 0; i < inputs.size(); ++i) {
    const auto& [name, data] = inputs[i];
    SCOPED_TRACE(name);
    const std::vector<uint8_t> reference = ReferenceEncode(data);
    const ProbeHashResult probe = ProbeHashEncodeCodes(data);
    ASSERT_EQ(probe.unstored, 0u);
    ASSERT_EQ(reference, MakeBlock(PackCodes(probe.codes), uint32_t(data.size())));
    for (const auto& [loopName, loop] : PackLoops()) {
      SCOPED_TRACE(loopName);
      ScopedPackLoop forced(loop);
      const std::vector<uint8_t> packed = Pack(i % 2 ? *first : *second, data);
      ASSERT_EQ(packed, reference);
      ASSERT_EQ(Unpack(packed), AsString(data));
    }
    fullDictionaries += FullDictionaries(probe.codes);
  }
  EXPECT_GT(fullDictionaries, 20);
}

TEST(Lzw8Dictionary, KeepsTheStringsTheProbeHashCouldNotStore) {
  const std::vector<uint8_t> data = ProbeLimitInput();
  ASSERT_FALSE(data.empty());
  ASSERT_LT(data.size(), 3838u);  // all in one dictionary
  const ProbeHashResult probe = ProbeHashEncodeCodes(data);
  EXPECT_GT(probe.unstored, 0u);
  const std::vector<Code> reference = ReferenceEncodeCodes(data);
  ASSERT_NE(probe.codes, reference);  // the probe hash missed a string it had assigned
  EXPECT_GT(probe.codes.size(), reference.size());

  for (const auto& [loopName, loop] : PackLoops()) {
    SCOPED_TRACE(loopName);
    ScopedPackLoop forced(loop);
    const std::vector<uint8_t> packed = Pack(data);
    EXPECT_EQ(packed, ReferenceEncode(data));
    EXPECT_EQ(Unpack(packed), AsString(data));
  }
  // What the probe hash wrote stays readable: the unpacker assigns every code regardless.
  EXPECT_EQ(Unpack(ProbeHashEncode(data)), AsString(data));
}

// The dictionary fills on the last byte, just before it or just after it: the clear codes, the
// string carried over them and the end code come out as the reference writes them, whichever
// loop packs the dictionary that fills and the one after it.
TEST(Lzw8Dictionary, FillingAtTheEndOfTheInput) {
  const std::vector<uint8_t> varied = VariedData(60000, 3);
  // The shortest head of the input whose codes hold `full` clear codes at width 12: its last
  // byte is the miss that fills the dictionary.
  auto filledAt = [&](int full) {
    size_t low = 1, high = varied.size();
    while (low < high) {
      const size_t mid = (low + high) / 2;
      const std::vector<uint8_t> head(varied.begin(), varied.begin() + mid);
      if (FullDictionaries(ReferenceEncodeCodes(head)) >= full)
        high = mid;
      else
        low = mid + 1;
    }
    return low;
  };
  for (int full : {1, 2}) {
    const size_t at = filledAt(full);
    ASSERT_LT(at, varied.size());
    for (size_t length = at - 2; length <= at + 2; ++length) {
      const std::vector<uint8_t> data(varied.begin(), varied.begin() + length);
      const std::vector<uint8_t> reference = ReferenceEncode(data);
      for (const auto& [loopName, loop] : PackLoops()) {
        SCOPED_TRACE(std::string(loopName) + ", " + std::to_string(length) + " bytes");
        ScopedPackLoop forced(loop);
        ASSERT_EQ(Pack(data), reference);
      }
    }
  }
}
