// Malformed chunk files built by hand: each must be refused by a complete walk of the tree,
// without reading outside the file or allocating more than it holds.
#include <string>

#include "persist/chunk_stream.h"
#include "test_util.h"

using namespace nerix_test;

namespace {
// Visits every chunk, reading every data block; true only when the final "END " is reached.
bool WalkContainer(NChunkStream& s) {
  for (;;) {
    const FourCC tag = s.NextChunk();
    if (!tag) return false;
    if (tag == "END "_fourcc) return true;
    if (s.Current().kind == "SUBS"_fourcc) {
      if (!WalkContainer(s)) return false;
      continue;
    }
    std::unique_ptr<uint8_t[]> block;
    if (!s.ReadBlock(block) && !block) return false;
    s.EndChunk();
  }
}

Bytes Header() { return Bytes().text("VECTFILE").u32(0x10000); }

Bytes Nested(int depth) {
  Bytes b = Header();
  for (int i = 0; i < depth; ++i) b.chunk("NEST", 24 * (depth - i), "SUBS");
  for (int i = 0; i <= depth; ++i) b.end();
  return b;
}
}  // namespace

TEST(ChunkStreamHostile, MalformedFilesAreRefused) {
  struct Case {
    const char* what;
    Bytes file;
    uint32_t offset;  // where the reader reports the fault
  };
  Case cases[] = {
      {"size below 12", Header().chunk("DATA", 8, "NONE").end(), 12},
      {"size zero", Header().chunk("DATA", 0, "NONE").end(), 12},
      {"size past the file", Header().chunk("DATA", 100, "NONE").zeros(4).end(), 12},
      {"size of 4 GB", Header().chunk("DATA", 0xFFFFFFFFu, "NONE").end(), 12},
      {"sub-chunk past its container",
       Header().chunk("MAIN", 36, "SUBS").chunk("DATA", 40, "NONE").zeros(12).end().end(), 24},
      {"container without END",
       Header().chunk("MAIN", 28, "SUBS").chunk("DATA", 16, "NONE").zeros(4).end(), 40},
      {"file without END", Header().chunk("DATA", 14, "NONE").zeros(2), 26},
      {"truncated header", Header().chunk("DATA", 14, "NONE").zeros(2).text("END "), 26},
      {"nesting 40 deep", Nested(40), 12 + 39 * 12},
      {"unknown kind", Header().chunk("DATA", 14, "ABCD").zeros(2).end(), 12},
      {"packed block shorter than 16", Header().chunk("PACK", 20, "LZW8").u32(8).u32(0).end(), 24},
      {"packed length past the chunk",
       Header().chunk("PACK", 32, "LZW8").u32(64).u32(4).zeros(12).end(), 24},
      {"packed length below 16", Header().chunk("PACK", 32, "LZW8").u32(4).u32(4).zeros(12).end(),
       24},
      {"packed block of gigabytes",
       Header().chunk("PACK", 32, "LZW8").u32(20).u32(0xF0000000u).zeros(4).u32(0x1FF).end(), 24},
  };
  for (const Case& c : cases) {
    TempFile f;
    WriteFile(f.path(), c.file.v);
    NChunkStream s;
    ASSERT_EQ(s.Open(f.path()), 1) << c.what;
    EXPECT_FALSE(WalkContainer(s)) << c.what;
    EXPECT_STRNE(s.ErrorText(), "") << c.what;
    EXPECT_EQ(s.ErrorOffset(), c.offset) << c.what << ": " << s.ErrorText();
  }
  // The deepest nesting allowed reads through.
  TempFile f;
  WriteFile(f.path(), Nested(39).v);
  NChunkStream s;
  ASSERT_EQ(s.Open(f.path()), 1);
  EXPECT_TRUE(WalkContainer(s)) << s.ErrorText();
}
