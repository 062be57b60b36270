// Unpacking hand-made streams: repeated clear codes and malformed blocks.
#include "lzw8/reference_coder.h"
#include "lzw8/test_support.h"

#include <gtest/gtest.h>

using namespace lzw8test;

namespace {

std::vector<uint8_t> Block9(const std::vector<uint32_t>& codes, uint32_t plainLength)
{
    std::vector<Code> widthed;
    for (uint32_t code : codes)
        widthed.push_back({code, 9});
    return MakeBlock(PackCodes(widthed), plainLength);
}

} // namespace

TEST(Lzw8Decoder, SkipsClearCodesAfterAClear)
{
    // "AB", then 258 "AB"; after the clears 258 is again the entry being defined: "AA".
    const std::vector<uint8_t> block =
        Block9({256, 256, 256, 'A', 'B', 258, 256, 256, 'A', 258, 257}, 7);
    EXPECT_EQ(Unpack(block), "ABABAAA");
    EXPECT_EQ(ReferenceDecode(block).plain, "ABABAAA");

    // Nothing but clear codes before the end code: an empty block.
    EXPECT_EQ(Unpack(Block9({256, 256, 256, 257}, 0)), "");
}

TEST(Lzw8Decoder, RefusesMalformedBlocks)
{
    const std::vector<uint8_t> good = Block9({256, 'A', 'B', 258, 257}, 4);
    ASSERT_EQ(Unpack(good), "ABAB");

    auto withPacked = [&](uint32_t packed) {
        std::vector<uint8_t> block = good;
        Put32(block, 0, packed);
        return block;
    };
    auto truncated = [&](size_t length) { return std::vector<uint8_t>(good.begin(), good.begin() + length); };
    // Long enough to carry any end code, but nothing but zero bits after the clear.
    std::vector<uint8_t> zeros = MakeBlock(std::vector<uint8_t>(64, 0), 1000);
    zeros[16] = 0x00;
    zeros[17] = 0x01; // clear code, then code 0 over and over

    struct Case
    {
        const char* name;
        std::vector<uint8_t> block;
    };
    const Case cases[] = {
        {"shorter than a header", truncated(15)},
        {"packed length below 16", withPacked(15)},
        {"packed length past the block", withPacked(uint32_t(good.size() + 1))},
        {"block cut short", truncated(good.size() - 1)},
        {"no clear code first", Block9({'A', 'B', 258, 257}, 4)},
        {"code above the next free entry", Block9({256, 'A', 'B', 259, 257}, 5)},
        {"first code after clear not a byte", Block9({256, 258, 257}, 2)},
        {"first code after a later clear not a byte", Block9({256, 'A', 256, 258, 257}, 3)},
        {"stream ends without end code", Block9({256, 'A', 'B', 258}, 4)},
        {"zeros after the end of data", zeros},
        {"more bytes than the plain length", Block9({256, 'A', 'B', 258, 257}, 3)},
        {"long string past the plain length", Block9({256, 'A', 'B', 258, 257}, 2)},
        {"fewer bytes than the plain length", Block9({256, 'A', 'B', 258, 257}, 5)},
        {"plain length of 4 GB", Block9({256, 'A', 257}, 0xFFFFFFFFu)},
        {"plain length beyond what the stream can yield", Block9({256, 'A', 257}, 4 * 4096 + 1)},
        {"empty stream", MakeBlock({}, 0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Unpack(c.block), std::nullopt);
        EXPECT_EQ(ReferenceDecode(c.block).plain, std::nullopt);
    }

    auto decoder = std::make_unique<NLzw8Decoder>();
    uint32_t plainLength = 1;
    EXPECT_EQ(decoder->Decode(nullptr, 100, plainLength), nullptr);
    EXPECT_EQ(plainLength, 0u);
}

// Codes that run past the stream's last byte read zero bits: an end code whose high zero bits
// are cut off still ends the data.
TEST(Lzw8Decoder, ReadsZeroBitsPastTheStream)
{
    // Six clear codes put the 10-bit end code's bit 8 at the top of a byte, so its bit 9 (a
    // zero) is alone in the stream's last byte.
    std::vector<Code> codes(6, Code{256, 9});
    for (uint32_t i = 0; i < 255; ++i) // 255 distinct pairs assign up to 512: width 10
        codes.push_back({i, 9});
    codes.push_back({255, 10});
    const uint64_t endStart = 6 * 9 + 255 * 9 + 10;
    ASSERT_EQ(endStart % 8, 7u);
    codes.push_back({257, 10});
    std::vector<uint8_t> stream = PackCodes(codes);
    ASSERT_EQ(stream.size(), (endStart + 9) / 8 + 1);
    ASSERT_EQ(stream.back(), 0);

    std::string expected;
    for (int i = 0; i < 256; ++i)
        expected += char(i);
    EXPECT_EQ(Unpack(MakeBlock(stream, 256)), expected);
    stream.pop_back();
    EXPECT_EQ(Unpack(MakeBlock(stream, 256)), expected);
    EXPECT_EQ(ReferenceDecode(MakeBlock(stream, 256)).plain, expected);
}
