// Round trips against the slow reference coder: the packer gives its exact bytes, the
// unpacker its exact verdicts, also on damaged blocks.
#include "lzw8/reference_coder.h"
#include "lzw8/test_support.h"

#include <gtest/gtest.h>

#include <random>

using namespace lzw8test;

TEST(Lzw8RoundTrip, MatchesReferenceOnManyInputs) {
  std::mt19937 random(2024);
  std::vector<std::vector<uint8_t>> inputs;
  inputs.push_back({});
  inputs.push_back({0});
  inputs.push_back({0, 0});
  inputs.push_back(std::vector<uint8_t>(100000, 0));  // strings thousands of bytes long
  for (int i = 0; i < 12; ++i) {
    std::vector<uint8_t> noise(1 + random() % 20000);
    const uint32_t alphabet = 1 + random() % 256;
    for (uint8_t& byte : noise) byte = uint8_t(random() % alphabet);
    inputs.push_back(noise);
  }
  for (uint32_t seed = 1; seed <= 4; ++seed)
    inputs.push_back(VariedData(3000 + seed * 17000, seed));

  // One encoder for all blocks: what one block leaves in its tables must not leak into the next.
  auto encoder = std::make_unique<NLzw8Encoder>();
  for (size_t i = 0; i < inputs.size(); ++i) {
    SCOPED_TRACE("input " + std::to_string(i) + ", " + std::to_string(inputs[i].size()) + " bytes");
    const std::vector<uint8_t> reference = ReferenceEncode(inputs[i]);
    for (const auto& [loopName, loop] : PackLoops()) {
      SCOPED_TRACE(loopName);
      ScopedPackLoop forced(loop);
      const std::vector<uint8_t> block = Pack(*encoder, inputs[i]);
      ASSERT_EQ(block, reference);
      EXPECT_EQ(Unpack(block), AsString(inputs[i]));
    }
  }
}

TEST(Lzw8RoundTrip, DamagedBlocksGetTheReferenceVerdict) {
  std::mt19937 random(99);
  int refused = 0, accepted = 0;
  for (int round = 0; round < 700; ++round) {
    std::vector<uint8_t> block = Pack(VariedData(1 + random() % 2500, round));
    const int damage = 1 + random() % 3;
    for (int i = 0; i < damage; ++i) {
      const size_t at = 16 + random() % (block.size() - 16);
      if (random() % 2)
        block[at] ^= uint8_t(1u << (random() % 8));
      else
        block[at] = uint8_t(random());
    }
    if (random() % 4 == 0)  // some with a shortened plain length
      Put32(block, 4, random() % 4000);
    const Decoded reference = ReferenceDecode(block);
    ASSERT_EQ(Unpack(block), reference.plain) << "round " << round;
    (reference.plain ? accepted : refused)++;
  }
  EXPECT_GT(refused, 0);
}
