// "LZW8" data chunks: WriteBlock stores exactly the coder's block, ReadBlock gives back the
// plain bytes, and a damaged block fails the read.
#include <cstring>

#include "persist/chunk_stream.h"
#include "persist/lzw8.h"
#include "test_util.h"

using namespace nerix_test;

namespace {
// The fixed seed and the wrapping unsigned arithmetic give the same bytes on every run. Bits 16-20
// of the seed add 0-31 to a ramp that rises by one every 7 bytes.
std::vector<uint8_t> Varied(size_t n) {
  // Gradients with noise: enough new strings to fill the dictionary several times.
  std::vector<uint8_t> v(n);
  uint32_t seed = 12345;
  for (size_t i = 0; i < n; ++i) {
    seed = seed * 1103515245u + 12345u;
    v[i] = static_cast<uint8_t>((i / 7) + ((seed >> 16) & 0x1f));
  }
  return v;
}
}  // namespace

TEST(ChunkStreamLzw8, BlocksRoundTripAsTheCoderPacksThem) {
  // One long run, mixed data, no bytes and a single byte.
  const std::vector<uint8_t> inputs[] = {std::vector<uint8_t>(1000, 0x41), Varied(200000), {}, {7}};
  for (const std::vector<uint8_t>& plain : inputs) {
    TempFile f;
    {
      NChunkStream s("VECTFILE", 0x10000);
      ASSERT_EQ(s.Create(f.path(), "LZW8"_fourcc), 1);
      ASSERT_EQ(s.BeginChunk("DATA"_fourcc, 0), 1);
      ASSERT_EQ(s.WriteBlock(plain.data(), uint32_t(plain.size())), plain.size());
      EXPECT_EQ(s.WriteBlock(plain.data(), uint32_t(plain.size())), 0u);  // one block per chunk
      ASSERT_EQ(s.Close(), 1);
    }
    auto encoder = std::make_unique<NLzw8Encoder>();
    uint32_t packedLength = 0;
    std::unique_ptr<uint8_t[]> packed =
        encoder->Encode(plain.data(), uint32_t(plain.size()), packedLength);
    ASSERT_TRUE(packed);
    const std::vector<uint8_t> file = ReadFile(f.path());
    // File header, chunk header, packed block and final "END ". This also proves that the refused
    // second block left nothing behind.
    ASSERT_EQ(file.size(), 12 + 12 + packedLength + 12) << plain.size();
    EXPECT_EQ(Le32(file, 16), 12 + packedLength);
    EXPECT_EQ(Le32(file, 20), "LZW8"_fourcc);
    EXPECT_EQ(std::memcmp(file.data() + 24, packed.get(), packedLength), 0);

    NChunkStream s;
    ASSERT_EQ(s.Open(f.path()), 1);
    ASSERT_EQ(s.NextChunk(), "DATA"_fourcc);
    std::unique_ptr<uint8_t[]> block;
    ASSERT_EQ(s.ReadBlock(block), plain.size());
    ASSERT_TRUE(block);
    EXPECT_TRUE(std::equal(plain.begin(), plain.end(), block.get())) << plain.size();
    // ReadBlock adds a zero after the plain bytes, so even the empty input gives a block with one
    // readable byte.
    EXPECT_EQ(block[plain.size()], 0);
    EXPECT_EQ(s.Remaining(), 0u);
    EXPECT_EQ(s.EndChunk(), 1);
    EXPECT_EQ(s.NextChunk(), "END "_fourcc);
  }
}

TEST(ChunkStreamLzw8, DamagedBlockFailsTheRead) {
  TempFile f;
  const std::vector<uint8_t> plain = Varied(5000);
  {
    NChunkStream s("VECTFILE", 0x10000);
    ASSERT_EQ(s.Create(f.path(), "LZW8"_fourcc), 1);
    ASSERT_EQ(s.BeginChunk("DATA"_fourcc, 0), 1);
    ASSERT_EQ(s.WriteBlock(plain.data(), uint32_t(plain.size())), plain.size());
    ASSERT_EQ(s.Close(), 1);
  }
  std::vector<uint8_t> file = ReadFile(f.path());
  // The block starts at 24, with the plain length at its byte 4 and the codes from byte 16. 5000
  // is 0x1388, so one more or less changes only the low byte, 0x88.
  struct Damage {
    const char* what;
    size_t at;
    uint8_t value;
  } damages[] = {
      {"plain length one more", 24 + 4, uint8_t(file[28] + 1)},
      {"plain length one less", 24 + 4, uint8_t(file[28] - 1)},
      {"first code not a clear", 24 + 16, 0xFF},
  };
  for (const Damage& d : damages) {
    std::vector<uint8_t> bad = file;
    bad[d.at] = d.value;
    WriteFile(f.path(), bad);
    NChunkStream s;
    ASSERT_EQ(s.Open(f.path()), 1);
    ASSERT_EQ(s.NextChunk(), "DATA"_fourcc);
    std::unique_ptr<uint8_t[]> block;
    EXPECT_EQ(s.ReadBlock(block), 0u) << d.what;
    // The null block is what tells failure from an empty block, which also returns 0. The error
    // offset is the start of the block, wherever in it the damage lies.
    EXPECT_FALSE(block) << d.what;
    EXPECT_EQ(s.ErrorOffset(), 24u) << d.what;
  }
}
