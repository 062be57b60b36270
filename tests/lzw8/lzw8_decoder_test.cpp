// Unpacking hand-made streams: repeated clear codes and malformed blocks.
#include "lzw8/reference_coder.h"
#include "lzw8/test_support.h"

#include <gtest/gtest.h>

using namespace lzw8test;

namespace {

std::vector<uint8_t> Block9(const std::vector<uint32_t>& codes, uint32_t plainLength) {
  std::vector<Code> widthed;
  for (uint32_t code : codes) widthed.push_back({code, 9});
  return MakeBlock(PackCodes(widthed), plainLength);
}

}  // namespace

TEST(Lzw8Decoder, SkipsClearCodesAfterAClear) {
  // "AB", then 258 "AB"; after the clears 258 is again the entry being defined: "AA".
  const std::vector<uint8_t> block =
      Block9({256, 256, 256, 'A', 'B', 258, 256, 256, 'A', 258, 257}, 7);
  EXPECT_EQ(Unpack(block), "ABABAAA");
  EXPECT_EQ(ReferenceDecode(block).plain, "ABABAAA");

  // Nothing but clear codes before the end code: an empty block.
  EXPECT_EQ(Unpack(Block9({256, 256, 256, 257}, 0)), "");
}

TEST(Lzw8Decoder, RefusesMalformedBlocks) {
  const std::vector<uint8_t> good = Block9({256, 'A', 'B', 258, 257}, 4);
  ASSERT_EQ(Unpack(good), "ABAB");

  auto withPacked = [&](uint32_t packed) {
    std::vector<uint8_t> block = good;
    Put32(block, 0, packed);
    return block;
  };
  auto truncated = [&](size_t length) {
    return std::vector<uint8_t>(good.begin(), good.begin() + length);
  };
  // A clear code and then nothing but zero bits: code 0 over and over, never an end code.
  std::vector<uint8_t> zeros = MakeBlock(std::vector<uint8_t>(64, 0), 1000);
  zeros[16] = 0x00;
  zeros[17] = 0x01;

  const char* tooLong = "more bytes than the plain length";
  const char* noEnd = "code stream ends without an end code";
  struct Case {
    const char* name;
    std::vector<uint8_t> block;
    const char* reason;
  };
  const Case cases[] = {
      {"shorter than a header", truncated(15), "block shorter than its 16-byte header"},
      {"packed length below 16", withPacked(15), "packed length outside the block"},
      {"packed length past the block", withPacked(uint32_t(good.size() + 1)),
       "packed length outside the block"},
      {"block cut short", truncated(good.size() - 1), "packed length outside the block"},
      {"no clear code first", Block9({'A', 'B', 258, 257}, 4),
       "code stream does not begin with a clear code"},
      {"code above the next free entry", Block9({256, 'A', 'B', 260, 257}, 5),
       "code above the next free dictionary entry"},
      {"first code after clear not a byte", Block9({256, 258, 257}, 2),
       "first code after a clear code is not a byte"},
      {"first code after a later clear not a byte", Block9({256, 'A', 256, 258, 257}, 3),
       "first code after a clear code is not a byte"},
      // Eight codes of 9 bits fill 9 bytes exactly, so no zero bits follow the last code.
      {"stream ends without end code", Block9({256, 'A', 'B', 258, 'C', 'D', 'E', 'F'}, 8), noEnd},
      {"stream ends after a clear code", Block9({256, 'A', 'B', 256, 256, 256, 256, 256}, 2),
       noEnd},
      {"stream of zero codes", zeros, noEnd},
      {"more bytes than the plain length", Block9({256, 'A', 'B', 258, 257}, 3), tooLong},
      {"long string past the plain length", Block9({256, 'A', 'B', 258, 257}, 2), tooLong},
      {"first byte past the plain length", Block9({256, 'A', 257}, 0), tooLong},
      {"fewer bytes than the plain length", Block9({256, 'A', 'B', 258, 257}, 5),
       "fewer bytes than the plain length"},
      {"plain length of 4 GB", Block9({256, 'A', 257}, 0xFFFFFFFFu),
       "plain length larger than the code stream can hold"},
      {"plain length beyond what the stream can yield", Block9({256, 'A', 257}, 4 * 4096 + 1),
       "plain length larger than the code stream can hold"},
      {"empty stream", MakeBlock({}, 0), "code stream does not begin with a clear code"},
  };
  auto decoder = std::make_unique<NLzw8Decoder>();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    uint32_t plainLength = 1;
    EXPECT_EQ(decoder->Decode(c.block.data(), uint32_t(c.block.size()), plainLength), nullptr);
    EXPECT_EQ(plainLength, 0u);
    EXPECT_STREQ(decoder->ErrorText(), c.reason);
    EXPECT_EQ(ReferenceDecode(c.block).plain, std::nullopt);
  }

  uint32_t plainLength = 1;
  EXPECT_EQ(decoder->Decode(nullptr, 100, plainLength), nullptr);
  EXPECT_EQ(plainLength, 0u);

  // A refusal is not remembered past the next good block.
  ASSERT_NE(decoder->Decode(good.data(), uint32_t(good.size()), plainLength), nullptr);
  EXPECT_STREQ(decoder->ErrorText(), "");
}

// Codes that run past the stream's last byte read zero bits: an end code whose high zero bits
// are cut off still ends the data.
TEST(Lzw8Decoder, ReadsZeroBitsPastTheStream) {
  // Six clear codes put the 10-bit end code's bit 8 at the top of a byte, so its bit 9 (a
  // zero) is alone in the stream's last byte.
  std::vector<Code> codes(6, Code{256, 9});
  for (uint32_t i = 0; i < 255; ++i)  // 255 distinct pairs assign up to 512: width 10
    codes.push_back({i, 9});
  codes.push_back({255, 10});
  const uint64_t endStart = 6 * 9 + 255 * 9 + 10;
  ASSERT_EQ(endStart % 8, 7u);
  codes.push_back({257, 10});
  std::vector<uint8_t> stream = PackCodes(codes);
  ASSERT_EQ(stream.size(), (endStart + 9) / 8 + 1);
  ASSERT_EQ(stream.back(), 0);

  std::string expected;
  for (int i = 0; i < 256; ++i) expected += char(i);
  EXPECT_EQ(Unpack(MakeBlock(stream, 256)), expected);
  stream.pop_back();
  EXPECT_EQ(Unpack(MakeBlock(stream, 256)), expected);
  EXPECT_EQ(ReferenceDecode(MakeBlock(stream, 256)).plain, expected);
}
