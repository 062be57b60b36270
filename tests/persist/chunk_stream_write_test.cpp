// Byte layouts produced by the chunk-stream writer.
#include <cstring>

#include "persist/chunk_stream.h"
#include "test_util.h"

using namespace nerix_test;

TEST(ChunkStreamWrite, EmptyMainContainerIs48Bytes) {
  TempFile f;
  {
    NChunkStream s("VECTFILE", 0x10000);
    ASSERT_EQ(s.Create(f.path(), "NONE"_fourcc), 1);
    ASSERT_EQ(s.BeginChunk("MAIN"_fourcc, "SUBS"_fourcc), 1);
    ASSERT_EQ(s.EndChunk(), 1);
    ASSERT_EQ(s.Close(), 1);
  }
  Bytes want;
  want.text("VECTFILE").u32(0x10000).chunk("MAIN", 24, "SUBS").end().end();
  EXPECT_EQ(ReadFile(f.path()), want.v);
}

TEST(ChunkStreamWrite, DataChunkOf76BytesIs88) {
  TempFile f;
  uint8_t block[76];
  for (int i = 0; i < 76; ++i) block[i] = static_cast<uint8_t>(i * 3);
  NChunkStream s("SIG", 7);
  ASSERT_EQ(s.Create(f.path(), "NONE"_fourcc), 1);
  ASSERT_EQ(s.BeginChunk("HEAD"_fourcc, 0), 1);
  EXPECT_EQ(s.WriteBlock(block, 76), 76u);
  ASSERT_EQ(s.EndChunk(), 1);
  ASSERT_EQ(s.Close(), 1);
  const std::vector<uint8_t> bytes = ReadFile(f.path());
  ASSERT_EQ(bytes.size(), 12u + 88u + 12u);
  EXPECT_EQ(std::memcmp(bytes.data(), "SIG\0\0\0\0\0", 8), 0);  // short signature: zero padded
  EXPECT_EQ(Le32(bytes, 8), 7u);
  EXPECT_EQ(Le32(bytes, 12), "HEAD"_fourcc);
  EXPECT_EQ(Le32(bytes, 16), 88u);
  EXPECT_EQ(Le32(bytes, 20), "NONE"_fourcc);
  EXPECT_EQ(std::memcmp(bytes.data() + 24, block, 76), 0);
}

TEST(ChunkStreamWrite, CloseEndsThreeOpenChunks) {
  TempFile f;
  NChunkStream s("VECTFILE", 0x10000);
  ASSERT_EQ(s.Create(f.path(), "NONE"_fourcc), 1);
  ASSERT_EQ(s.BeginChunk("MAIN"_fourcc, "SUBS"_fourcc), 1);
  ASSERT_EQ(s.BeginChunk("TREE"_fourcc, "SUBS"_fourcc), 1);
  ASSERT_EQ(s.BeginChunk("DATA"_fourcc, 0), 1);
  ASSERT_EQ(s.WriteBytes("abcd", 4), 4u);
  ASSERT_EQ(s.Close(), 1);
  Bytes want;
  want.text("VECTFILE").u32(0x10000);
  want.chunk("MAIN", 12 + (12 + 16 + 12) + 12, "SUBS");
  want.chunk("TREE", 12 + 16 + 12, "SUBS");
  want.chunk("DATA", 16, "NONE").text("abcd");
  want.end();  // TREE
  want.end();  // MAIN
  want.end();  // top level
  EXPECT_EQ(ReadFile(f.path()), want.v);
}

// Write-behind only hands written pieces to the disk earlier: a file of large blocks, small
// chunks between them and sizes patched into headers written long before (nested containers
// around it all) must come out byte for byte as without it. The files are compared piece by
// piece: this program's size is part of the peak that other tests here measure in children.
TEST(ChunkStreamWrite, WriteBehindChangesNoByte) {
  std::vector<uint8_t> block(3 << 20);
  for (size_t i = 0; i < block.size(); ++i) block[i] = static_cast<uint8_t>(i * 7 + (i >> 12));
  TempFile files[2];
  for (bool behind : {false, true}) {
    NChunkStream s("VECTFILE", 0x10000);
    s.SetWriteBehind(behind);
    ASSERT_EQ(s.Create(files[behind].path(), "NONE"_fourcc), 1);
    ASSERT_EQ(s.BeginChunk("MAIN"_fourcc, "SUBS"_fourcc), 1);
    for (int i = 0; i < 5; ++i) {
      ASSERT_EQ(s.BeginChunk("MESH"_fourcc, "SUBS"_fourcc), 1);
      ASSERT_EQ(s.BeginChunk("HEAD"_fourcc, 0), 1);
      ASSERT_EQ(s.WriteBytes("head", 4), 4u);
      ASSERT_EQ(s.EndChunk(), 1);
      ASSERT_EQ(s.BeginChunk("DATA"_fourcc, 0), 1);
      ASSERT_EQ(s.WriteBytes(block.data(), uint32_t(block.size()) - i), block.size() - i);
      ASSERT_EQ(s.WriteBytes(block.data(), 1000), 1000u);
      ASSERT_EQ(s.EndChunk(), 1);
      ASSERT_EQ(s.EndChunk(), 1);
    }
    ASSERT_EQ(s.Close(), 1);
  }
  FILE* a = std::fopen(files[0].path(), "rb");
  FILE* b = std::fopen(files[1].path(), "rb");
  ASSERT_TRUE(a && b);
  std::vector<uint8_t> pa(1 << 16), pb(1 << 16);
  size_t total = 0, na = 0;
  bool same = true;
  do {
    na = std::fread(pa.data(), 1, pa.size(), a);
    const size_t nb = std::fread(pb.data(), 1, pb.size(), b);
    same = same && na == nb && std::memcmp(pa.data(), pb.data(), na) == 0;
    // The first large block stands whole after its headers (file, "MAIN", "MESH", "HEAD" + 4).
    if (total == 0) {
      EXPECT_EQ(Le32(pa, 52), "DATA"_fourcc);
      EXPECT_EQ(Le32(pa, 56), 12u + block.size() + 1000u);
      EXPECT_EQ(std::memcmp(pa.data() + 64, block.data(), pa.size() - 64), 0);
    }
    total += na;
  } while (same && na == pa.size());
  std::fclose(a);
  std::fclose(b);
  EXPECT_TRUE(same);
  EXPECT_GT(total, size_t{15} << 20);
}
