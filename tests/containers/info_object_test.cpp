// NInfoObject: defaults, the chunk layout's round trip and its length checks.
#include <cstring>
#include <ctime>
#include <vector>

#include "core/info_object.h"
#include "persist/chunk_stream.h"
#include "persist/test_util.h"

using namespace nerix_test;

// Round-trips one object through a temporary file and reads that file twice, first chunk by chunk
// to pin the layout, then through Read to compare the fields.
TEST(InfoObject, DefaultsAndRoundTrip) {
  const uint32_t before = static_cast<uint32_t>(std::time(nullptr));
  NInfoObject info;
  EXPECT_STREQ(info.name, "object");
  EXPECT_EQ(info.version, 0x10000);
  EXPECT_GE(info.DateSeconds(), before);
  // The clock may tick between the two calls, so the stamp gets five seconds of slack.
  EXPECT_LE(info.DateSeconds(), before + 5);
  for (int i = 4; i < 36; ++i) EXPECT_EQ(info.date[i], 0);
  EXPECT_EQ(info.infoName, nullptr);

  info.SetName("world info");
  info.SetInfoName("Demo world");
  info.SetInfoCreator("nveview");
  info.SetInfoC("(c) nobody");
  info.version = -7;
  // A non-zero last byte makes the 36-byte comparison at the end notice a date that was cut short.
  info.date[35] = 0x5A;
  TempFile f(".nve");
  {
    NChunkStream out("TESTFILE", 1);
    ASSERT_EQ(out.Create(f.path(), "NONE"_fourcc), 1);
    ASSERT_EQ(info.Write(out, "INFO"_fourcc), 1);
    ASSERT_EQ(out.Close(), 1);
  }
  NChunkStream in;
  ASSERT_EQ(in.Open(f.path()), 1);
  ASSERT_EQ(in.NextChunk(), "INFO"_fourcc);
  // Order inside: HEAD, NAME, CRTR, (C) , (V) , (D) .
  const FourCC order[] = {"HEAD"_fourcc, "NAME"_fourcc, "CRTR"_fourcc,
                          "(C) "_fourcc, "(V) "_fourcc, "(D) "_fourcc};
  // NextChunk has already entered INFO, so each call here yields a child, and EndChunk leaves it
  // with its contents unread.
  for (FourCC want : order) {
    EXPECT_EQ(in.NextChunk(), want);
    in.EndChunk();
  }
  in.Close();
  // The walk above used up the children, and Read has to start just inside INFO.
  ASSERT_EQ(in.Open(f.path()), 1);
  ASSERT_EQ(in.NextChunk(), "INFO"_fourcc);
  NInfoObject back;
  back.SetInfoP("stale text");
  ASSERT_EQ(back.Read(in), 1);
  EXPECT_STREQ(back.name, "world info");
  EXPECT_EQ(back.id, info.id);
  EXPECT_STREQ(back.infoName, "Demo world");
  EXPECT_STREQ(back.infoCreator, "nveview");
  EXPECT_STREQ(back.infoC, "(c) nobody");
  EXPECT_EQ(back.infoP, nullptr);  // texts are cleared before reading
  EXPECT_EQ(back.infoDS, nullptr);
  EXPECT_EQ(back.version, -7);
  EXPECT_EQ(std::memcmp(back.date, info.date, 36), 0);
}

// Builds INFO by hand around a single child, so that the child can have lengths Write would not
// produce. The fixed-size chunks are tried one byte either side of 76, 4 and 36.
TEST(InfoObject, HostileChunkLengths) {
  struct Case {
    const char* tag;
    size_t length;
    int want;
  } cases[] = {
      {"HEAD", 75, 0},
      {"HEAD", 77, 0},
      {"(V) ", 3, 0},
      {"(V) ", 5, 0},
      {"(D) ", 35, 0},
      {"(D) ", 37, 0},
      {"NAME", 5, 1},  // a text without its terminating zero
                       // still ends
      {"(DS)", 0, 1},
      {"ZZZZ", 9, 1},
  };
  for (const Case& c : cases) {
    TempFile f(".nve");
    {
      NChunkStream out("TESTFILE", 1);
      ASSERT_EQ(out.Create(f.path(), "NONE"_fourcc), 1);
      out.BeginChunk("INFO"_fourcc, "SUBS"_fourcc);
      FourCC tag = 0;
      // Packs the first character into the lowest byte: "HEAD" becomes 0x44414548.
      for (int i = 0; i < 4; ++i)
        tag |= static_cast<FourCC>(static_cast<uint8_t>(c.tag[i])) << (8 * i);
      out.BeginChunk(tag, 0);
      // The filler is never zero, so the five bytes of NAME hold no terminator and must read back
      // as "xxxxx".
      std::vector<uint8_t> bytes(c.length, 'x');
      if (c.length) out.WriteBlock(bytes.data(), static_cast<uint32_t>(bytes.size()));
      out.EndChunk();
      out.Close();
    }
    NChunkStream in;
    ASSERT_EQ(in.Open(f.path()), 1);
    ASSERT_EQ(in.NextChunk(), "INFO"_fourcc);
    NInfoObject back;
    EXPECT_EQ(back.Read(in), c.want) << c.tag << " " << c.length;
    if (c.want && std::strcmp(c.tag, "NAME") == 0) {
      EXPECT_STREQ(back.infoName, "xxxxx");
    }
    // A zero-length text chunk gives an empty string, whereas an absent one leaves the pointer
    // null.
    if (c.want && std::strcmp(c.tag, "(DS)") == 0) {
      ASSERT_NE(back.infoDS, nullptr);
      EXPECT_STREQ(back.infoDS, "");
    }
  }
}
