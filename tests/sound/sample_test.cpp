// NSample: sizes, WAV loading (sox-made and hostile files) and chunk persistence.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "core/classic_mode.h"
#include "persist/chunk_stream.h"
#include "platform/sample.h"
#include "wav_util.h"

namespace {

TEST(Sample, CreateSizesAndDestroyKeepsFormat) {
  NSample s;
  EXPECT_STREQ(s.name, "object");
  EXPECT_STREQ(s.DefaultName(), "sound sample");
  EXPECT_EQ(s.tag, MakeFourCC("SMP "));

  s.flags = NSample::QUEUED;
  ASSERT_EQ(s.Create(1000, 22000, 8, 1), 1);
  EXPECT_EQ(s.flags, 0u);
  EXPECT_EQ(s.ByteSize(), 1000);
  ASSERT_NE(s.buffer, nullptr);
  ASSERT_EQ(s.Create(10, 44100, 12, 3), 1);  // 12 bits take 2 bytes per value
  EXPECT_EQ(s.ByteSize(), 60);
  s.flags = NSample::DONE;
  EXPECT_EQ(s.Destroy(), 1);
  EXPECT_EQ(s.buffer, nullptr);
  EXPECT_EQ(s.flags, 0u);
  EXPECT_EQ(s.frames, 10);
  EXPECT_EQ(s.rate, 44100);
  EXPECT_EQ(s.bits, 12);
  EXPECT_EQ(s.channels, 3);

  // Negative fields and sizes beyond 32 bits are refused without an allocation.
  for (auto [frames, bits, channels] :
       {std::tuple{-1, 8, 1}, std::tuple{1, -8, 1}, std::tuple{1, 8, -1},
        std::tuple{INT32_MAX, 16, 2}, std::tuple{1 << 20, 32, 2000}}) {
    EXPECT_EQ(s.Create(frames, 22000, bits, channels), 0)
        << frames << " " << bits << " " << channels;
    EXPECT_EQ(s.buffer, nullptr);
  }
}

TEST(Sample, LoadsWhatSoxWrites) {
  const std::string dir = std::string(NERIX_BINARY_DIR) + "/tests";
  const std::string mono = dir + "/sound_sox8.wav", stereo = dir + "/sound_sox16.wav";
  const std::string cmd = "sox -n -r 22000 -b 8 -c 1 -e unsigned-integer " + mono +
                          " synth 0.1 sine 440 && " + "sox -n -r 44100 -b 16 -c 2 " + stereo +
                          " synth 0.05 sine 440";
  if (std::system((cmd + " 2>/dev/null").c_str()) != 0)
    GTEST_SKIP() << "sox is not available to make test WAVs";

  NSample s;
  ASSERT_EQ(s.LoadWave(mono.c_str()), 1);
  EXPECT_EQ(s.rate, 22000);
  EXPECT_EQ(s.bits, 8);
  EXPECT_EQ(s.channels, 1);
  EXPECT_EQ(s.frames, 2200);
  EXPECT_STREQ(s.name, mono.substr(0, 63).c_str());
  // A 440 Hz tone at 22000 per second around the silence value 128.
  int low = 255, high = 0;
  for (int i = 0; i < s.frames; ++i) {
    low = std::min<int>(low, s.buffer[i]);
    high = std::max<int>(high, s.buffer[i]);
  }
  EXPECT_LT(low, 60);
  EXPECT_GT(high, 196);

  ASSERT_EQ(s.LoadWave(stereo.c_str()), 1);
  EXPECT_EQ(s.rate, 44100);
  EXPECT_EQ(s.bits, 16);
  EXPECT_EQ(s.channels, 2);
  EXPECT_EQ(s.frames, 2205);
}

TEST(Sample, HostileWavesFailCleanly) {
  const std::vector<uint8_t> four(4, 128);
  auto withTag = [&](size_t at, const char* tag) {
    std::vector<uint8_t> v = MakeWav(1, 22000, 8, 4, four);
    std::memcpy(v.data() + at, tag, 4);
    return v;
  };
  std::vector<uint8_t> shortHeader = MakeWav(1, 22000, 8, 0);
  shortHeader.resize(43);
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
  } cases[] = {
      {"empty", {}},
      {"short", shortHeader},
      {"riff", withTag(0, "RIFX")},
      {"wave", withTag(8, "AVI ")},
      {"fmt", withTag(12, "fmt\0")},
      {"data", withTag(36, "LIST")},                          // no "data" chunk at all
      {"datasize", MakeWav(1, 22000, 8, 5, four)},            // one byte more than there is
      {"hugesize", MakeWav(1, 22000, 8, 0xFFFFFFFFu, four)},  // must not allocate 4 GB
      {"channels0", MakeWav(0, 22000, 8, 4, four)},
      {"bits0", MakeWav(1, 22000, 0, 4, four)},
      // Frame size and bytes per second beyond the 16- and 32-bit fields of a format block.
      {"frameproduct", MakeWav(65535, 22000, 65535, 4, four)},
      {"rateproduct", MakeWav(2, 0xFFFFFFFFu, 16, 4, four)},
  };
  // The RIFF chunk walk mends a plain fault (a good file with another chunk before "data"
  // failed), so it holds in classic mode too: the table fails the same in both modes.
  for (bool classic : {true, false}) {
    SetClassicMode(classic);
    for (const Case& c : cases) {
      NSample s;
      const std::string path = WriteFile(std::string("hostile_") + c.name + ".wav", c.bytes);
      EXPECT_EQ(s.LoadWave(path.c_str()), 0) << c.name;
      EXPECT_EQ(s.buffer, nullptr) << c.name;
    }
  }
  SetClassicMode(false);
  NSample s;
  EXPECT_EQ(s.LoadWave("/nonexistent/x.wav"), 0);
  EXPECT_EQ(s.LoadWave(nullptr), 0);

  // A valid file after the failures loads normally (no state of a failed load gets in the way).
  ASSERT_EQ(
      s.LoadWave(WriteFile("ok.wav", MakeWav(2, 8000, 16, 8, std::vector<uint8_t>(8, 1))).c_str()),
      1);
  EXPECT_EQ(s.frames, 2);
  EXPECT_EQ(s.ByteSize(), 8);
}

TEST(Sample, ExtraBytesAfterTheDataAreIgnored) {
  std::vector<uint8_t> v = MakeWav(1, 11025, 8, 3, {1, 2, 3});
  v.insert(v.end(), {'L', 'I', 'S', 'T', 0, 0, 0, 0});
  NSample s;
  ASSERT_EQ(s.LoadWave(WriteFile("extra.wav", v).c_str()), 1);
  EXPECT_EQ(s.frames, 3);
  EXPECT_EQ(s.buffer[2], 3);
}

std::string ChunkPath(const char* name) {
  return std::string(NERIX_BINARY_DIR) + "/tests/sound_" + name + ".nve";
}

TEST(Sample, WriteAndReadBack) {
  NSample a("tone", MakeFourCC("SMP "));
  ASSERT_EQ(a.Create(5, 22000, 16, 2), 1);
  for (int i = 0; i < 20; ++i) a.buffer[i] = static_cast<uint8_t>(i * 7);
  a.flags = NSample::DONE;
  const std::string path = ChunkPath("sample");
  {
    NChunkStream out("NERIXSMP", 1);
    ASSERT_EQ(out.Create(path.c_str(), NChunkStream::kNone), 1);
    ASSERT_NE(a.Write(out, MakeFourCC("SMP ")), 0);
    NSample empty("empty", MakeFourCC("SMP "));
    empty.frames = 7;  // no buffer: no "DATA" chunk
    ASSERT_NE(empty.Write(out, MakeFourCC("SMP ")), 0);
    ASSERT_EQ(out.Close(), 1);
  }
  NChunkStream in;
  ASSERT_EQ(in.Open(path.c_str()), 1);
  ASSERT_EQ(in.NextChunk(), MakeFourCC("SMP "));
  EXPECT_EQ(in.LastChunk().kind, NChunkStream::kSubs);
  NSample b;
  ASSERT_EQ(b.Read(in), 1);
  EXPECT_STREQ(b.name, "tone");
  EXPECT_EQ(b.id, a.id);
  EXPECT_EQ(b.flags, NSample::DONE);
  EXPECT_EQ(b.frames, 5);
  EXPECT_EQ(b.rate, 22000);
  EXPECT_EQ(b.bits, 16);
  EXPECT_EQ(b.channels, 2);
  ASSERT_NE(b.buffer, nullptr);
  EXPECT_EQ(std::memcmp(a.buffer, b.buffer, 20), 0);
  ASSERT_EQ(in.NextChunk(), MakeFourCC("SMP "));
  ASSERT_EQ(b.Read(in), 1);
  EXPECT_STREQ(b.name, "empty");
  EXPECT_EQ(b.frames, 7);
  EXPECT_EQ(b.buffer, nullptr);
}

// Writes one sample container by hand: a head block of headSize bytes (the format fields at
// their places when it is long enough) and, when dataSize >= 0, a data block.
std::string HandMadeSample(const char* name, uint32_t headSize, int dataSize) {
  const std::string path = ChunkPath(name);
  NChunkStream out("NERIXSMP", 1);
  out.Create(path.c_str(), NChunkStream::kNone);
  out.BeginChunk(MakeFourCC("SMP "), NChunkStream::kSubs);
  std::vector<uint8_t> head(headSize, 0);
  if (headSize >= 88) {
    PutLe(head, 76, 100, 4);  // frames
    PutLe(head, 80, 22000, 4);
    head[84] = 1;
    head[85] = 8;
  }
  out.BeginChunk(MakeFourCC("HEAD"), 0);
  out.WriteBlock(head.data(), headSize);
  out.EndChunk();
  out.BeginChunk(MakeFourCC("XTRA"), 0);  // unknown chunks are skipped
  out.WriteBlock("??", 2);
  out.EndChunk();
  if (dataSize >= 0) {
    std::vector<uint8_t> data(static_cast<size_t>(dataSize), 128);
    out.BeginChunk(MakeFourCC("DATA"), 0);
    out.WriteBlock(data.data(), static_cast<uint32_t>(dataSize));
    out.EndChunk();
  }
  out.Close();
  return path;
}

TEST(Sample, ReadRefusesBadHeadsAndShortData) {
  struct Case {
    const char* name;
    uint32_t head;
    int data;
    int result;
  } cases[] = {
      {"head88", 88, 100, 1},   {"longdata", 88, 150, 1},  // more than the head says is harmless
      {"head76", 76, 100, 0},   {"head92", 92, 100, 0},
      {"shortdata", 88, 99, 0},  // would let a device or Write run past the buffer
  };
  for (const Case& c : cases) {
    NChunkStream in;
    ASSERT_EQ(in.Open(HandMadeSample(c.name, c.head, c.data).c_str()), 1) << c.name;
    ASSERT_EQ(in.NextChunk(), MakeFourCC("SMP ")) << c.name;
    NSample s;
    EXPECT_EQ(s.Read(in), c.result) << c.name;
    if (c.result) {
      EXPECT_EQ(s.frames, 100);
      ASSERT_NE(s.buffer, nullptr);
      EXPECT_EQ(s.capacity, static_cast<uint32_t>(c.data));
    } else if (c.head == 88) {
      EXPECT_EQ(s.buffer, nullptr) << c.name;
    }
  }
}

}  // namespace
