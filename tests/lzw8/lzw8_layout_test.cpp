// Byte layout of packed blocks: header fields, code widths, clear codes, exact streams.
#include "lzw8/reference_coder.h"
#include "lzw8/test_support.h"

#include <gtest/gtest.h>

using namespace lzw8test;

namespace {

uint32_t Field(const std::vector<uint8_t>& block, size_t at) {
  return uint32_t(block[at]) | uint32_t(block[at + 1]) << 8 | uint32_t(block[at + 2]) << 16 |
         uint32_t(block[at + 3]) << 24;
}

std::vector<uint8_t> Bytes(const std::string& text) {
  return std::vector<uint8_t>(text.begin(), text.end());
}

}  // namespace

// Streams worked out bit by bit (codes of 9 bits, least significant bit first).
TEST(Lzw8Layout, SmallBlocksAreExactBytes) {
  struct Case {
    const char* name;
    std::string input;
    std::vector<uint8_t> stream;
  };
  const Case cases[] = {
      // clear, end: 18 bits
      {"empty", "", {0x00, 0x03, 0x02}},
      // clear, 'A', end: 27 bits
      {"one byte", "A", {0x00, 0x83, 0x04, 0x04}},
      // clear, 'A', 'B', 258 "AB", 260 "ABA" (the entry being defined), end: 54 bits
      {"ABABABA", "ABABABA", {0x00, 0x83, 0x08, 0x11, 0x48, 0x30, 0x20}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> expected(16, 0);
    expected[0] = uint8_t(16 + c.stream.size());
    expected[4] = uint8_t(c.input.size());
    expected.insert(expected.end(), c.stream.begin(), c.stream.end());

    const std::vector<uint8_t> block = Pack(Bytes(c.input));
    EXPECT_EQ(block, expected);
    EXPECT_EQ(Unpack(block), c.input);
  }
}

TEST(Lzw8Layout, RunOfOneValue) {
  const std::vector<uint8_t> data(1000, 0x5A);
  const std::vector<uint8_t> block = Pack(data);
  ASSERT_GE(block.size(), 16u + 2);
  EXPECT_EQ(Field(block, 0), block.size());
  EXPECT_EQ(Field(block, 4), 1000u);
  EXPECT_EQ(Field(block, 8), 0u);
  EXPECT_EQ(Field(block, 12), 0u);
  EXPECT_EQ(block[16] | (block[17] & 1) << 8, 256);  // clear code in stream bits 0-8
  EXPECT_EQ(block, ReferenceEncode(data));
  EXPECT_EQ(Unpack(block), AsString(data));
}

// Each byte once, then 44 more: every pair is new, so codes stay 9 bits wide until the
// miss that assigns code 512; the code after it is the first one of 10 bits.
TEST(Lzw8Layout, WidthGrowsAfterCode512IsAssigned) {
  std::vector<uint8_t> data;
  for (int i = 0; i < 256; ++i) data.push_back(uint8_t(i));
  for (int i = 0; i < 44; ++i) data.push_back(uint8_t(i * 7));
  const std::vector<uint8_t> block = Pack(data);
  EXPECT_EQ(block, ReferenceEncode(data));

  const Decoded decoded = ReferenceDecode(block);
  ASSERT_EQ(decoded.plain, AsString(data));
  ASSERT_GT(decoded.codes.size(), 258u);
  EXPECT_EQ(decoded.codes[0], (Code{256, 9}));
  for (uint32_t i = 1; i <= 255; ++i) EXPECT_EQ(decoded.codes[i], (Code{i - 1, 9})) << "code " << i;
  EXPECT_EQ(decoded.codes[256], (Code{255, 10}));
  EXPECT_EQ(decoded.codes.back(), (Code{257, 10}));
  EXPECT_EQ(Unpack(block), AsString(data));
}

// A full dictionary: the miss after code 4095 is assigned emits the clear code at 12 bits and
// again at 9 bits, after exactly 3839 codes since the previous clear.
TEST(Lzw8Layout, FullDictionaryLeavesTwoClearCodes) {
  const std::vector<uint8_t> data = VariedData(200000, 7);
  const std::vector<uint8_t> block = Pack(data);
  EXPECT_EQ(block, ReferenceEncode(data));

  const Decoded decoded = ReferenceDecode(block);
  ASSERT_EQ(decoded.plain, AsString(data));
  const std::vector<Code>& codes = decoded.codes;
  int wideClears = 0;
  size_t lastClear = 0;
  for (size_t i = 1; i < codes.size(); ++i) {
    if (codes[i].value != 256) continue;
    ASSERT_EQ(codes[i], (Code{256, 12}))
        << "a clear at 9 bits not preceded by one at 12, code " << i;
    ASSERT_LT(i + 1, codes.size());
    EXPECT_EQ(codes[i + 1], (Code{256, 9}));
    EXPECT_EQ(i - lastClear - 1, 3839u);
    EXPECT_EQ(codes[i - 1].width, 12u);
    lastClear = ++i;
    ++wideClears;
  }
  EXPECT_GE(wideClears, 2);
  EXPECT_EQ(Unpack(block), AsString(data));
}
