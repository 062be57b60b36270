// The one bounds-checked reader: no read leaves its window, whichever form it takes.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

#include "bytes/byte_reader.h"

namespace {

const uint8_t kBytes[] = {0x01, 0x02, 0x03, 0x04, 0x00, 0x00, 0x80, 0x3F, 0xAA};

TEST(ByteReader, ReadsLittleEndianAndStopsAtTheLimit) {
  le::ByteReader r(kBytes, 7);  // the window ends before the float is whole
  EXPECT_EQ(r.U16(), 0x0201);
  uint16_t u16 = 0;
  EXPECT_TRUE(r.U16(u16));
  EXPECT_EQ(u16, 0x0403);
  uint32_t u32 = 7;
  EXPECT_FALSE(r.U32(u32));  // 3 bytes left: nothing moves, the value stays
  EXPECT_EQ(u32, 7u);
  EXPECT_EQ(r.Position(), 4u);
  EXPECT_FALSE(r.ok());
  EXPECT_EQ(r.U32(), 0u);
  EXPECT_EQ(r.U8(), 0x00);  // what fits is still read
  EXPECT_EQ(r.Remaining(), 2u);

  le::ByteReader f(kBytes, sizeof kBytes, 4);
  EXPECT_EQ(f.F32(), 1.0f);
  EXPECT_EQ(f.U8(), 0xAA);
  EXPECT_TRUE(f.ok());
  EXPECT_EQ(f.U8(), 0);
  EXPECT_FALSE(f.ok());
}

TEST(ByteReader, WindowsSeeksAndCountsCannotEscape) {
  struct Case {
    const char* what;
    size_t limit, start, seek, skip;
    bool seekOk, skipOk;
  } cases[] = {
      {"inside", 9, 0, 4, 5, true, true},
      {"seek to the limit", 9, 0, 9, 0, true, true},
      {"seek past the limit", 9, 0, 10, 1, false, true},
      {"start past the limit is clamped", 4, 8, 4, 1, true, false},
      {"huge skip", 9, 2, 2, std::numeric_limits<size_t>::max(), true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    le::ByteReader r(kBytes, c.limit, c.start);
    EXPECT_LE(r.Position(), r.Limit());
    const size_t before = r.Position();
    EXPECT_EQ(r.Seek(c.seek), c.seekOk);
    EXPECT_EQ(r.Position(), c.seekOk ? c.seek : before);
    const size_t here = r.Position();
    EXPECT_EQ(r.Skip(c.skip), c.skipOk);
    EXPECT_EQ(r.Position(), c.skipOk ? here + c.skip : here);
    EXPECT_EQ(r.ok(), c.seekOk && c.skipOk);
  }
  le::ByteReader r(kBytes, sizeof kBytes);
  EXPECT_TRUE(r.Has(4, 2));
  EXPECT_FALSE(r.Has(5, 2));
  EXPECT_FALSE(r.Has(std::numeric_limits<size_t>::max(), 2));  // no product to overflow
  EXPECT_TRUE(r.Has(std::numeric_limits<size_t>::max(), 0));
  EXPECT_EQ(r.Take(10), nullptr);
  EXPECT_EQ(r.Take(9), kBytes);

  le::ByteReader none(nullptr, 100);  // no data: an empty window
  EXPECT_EQ(none.Limit(), 0u);
  EXPECT_EQ(none.U8(), 0);
  EXPECT_FALSE(none.ok());
}

}  // namespace
