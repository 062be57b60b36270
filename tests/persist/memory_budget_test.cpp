// The memory budget: its setting, and the readers that refuse what a file would make them
// allocate beyond it. The bombs are small generated files; the ones that used to cost
// gigabytes run in a child nvetool whose peak resident size is read back through wait4.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <cstring>
#include <string>
#include <vector>

#include "bytes/memory_budget.h"
#include "persist/chunk_stream.h"
#include "platform/sample.h"
#include "support/nvetool.h"
#include "support/pcx_header.h"
#include "support/wav_bytes.h"
#include "test_util.h"
#include "vector/mesh_arrays.h"
#include "vector/mesh_blocks.h"

using namespace nerix_test;

namespace {

// The budget for one test, back to the environment's or the default afterwards.
struct ScopedBudget {
  explicit ScopedBudget(uint64_t bytes) { SetMemoryBudget(bytes); }
  ~ScopedBudget() { SetMemoryBudget(0); }
};

// A child nvetool: exit code, what it wrote, and its peak resident size.
struct Measured {
  int code = -1;
  std::string output;
  long peakKb = 0;
};

Measured RunNvetool(const std::vector<std::string>& args, const std::string& budget) {
  Measured m;
  TempFile log(".log");
  std::vector<std::string> argv{NvetoolPath()};
  argv.insert(argv.end(), args.begin(), args.end());
  const pid_t pid =
      StartProcess(argv, EnvironmentWith({"NERIX_MAX_MEMORY=" + budget}), nullptr, log.path());
  if (pid <= 0) return m;
  int status = 0;
  struct rusage usage {};
  if (wait4(pid, &status, 0, &usage) != pid) return m;
  m.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  m.peakKb = usage.ru_maxrss;
  const std::vector<uint8_t> text = ReadFile(log.path());
  m.output.assign(text.begin(), text.end());
  return m;
}

std::vector<uint8_t> PcxFile(int width, int height, const std::vector<uint8_t>& packed) {
  std::vector<uint8_t> f = PcxHeader8(width, height);
  f.insert(f.end(), packed.begin(), packed.end());
  f.push_back(0x0C);
  f.insert(f.end(), 768, 0);
  return f;
}

}  // namespace

TEST(MemoryBudget, SettingParsesSizesAndIgnoresNonsense) {
  const struct {
    const char* text;
    uint64_t bytes;
  } cases[] = {
      {"4096", 4096},
      {"512M", 512ull << 20},
      {"2g", 2ull << 30},
      {"64k", 64ull << 10},
      {"0", 0},
      {"", 0},
      {"12Q", 0},
      {"-5", 0},
      {"1M1", 0},
      {"99999999999999999999", 0},
      {"17179869184G", 0},  // 2^64 bytes: does not fit
  };
  for (const auto& c : cases) EXPECT_EQ(ParseMemorySize(c.text), c.bytes) << c.text;
  EXPECT_EQ(ParseMemorySize(nullptr), 0u);

  const uint64_t byDefault = DefaultMemoryBudget();
  EXPECT_GE(byDefault, uint64_t(64) << 20);
  EXPECT_LE(byDefault, uint64_t(1) << 40);
  {
    ScopedBudget budget(1000);
    EXPECT_EQ(MemoryBudget(), 1000u);
    EXPECT_EQ(FitsMemoryBudget(1000), 1);
    EXPECT_EQ(FitsMemoryBudget(1001), 0);
    EXPECT_STREQ(OverBudgetText("picture", 1001),
                 "picture of 1001 bytes is over the memory budget of 1000 bytes");
  }
  ScopedBudget huge(UINT64_MAX);
  EXPECT_EQ(MemoryBudget(), uint64_t(1) << 40);  // capped at the address space
}

TEST(MemoryBudget, PackedBlocksOfAFileAreSummedAgainstIt) {
  // Three blocks of 4 MB of zeros pack to a few kilobytes each; a 10 MB budget takes two.
  TempFile file(".nve");
  const std::vector<uint8_t> plain(4u << 20, 0);
  {
    NChunkStream w("VECTFILE", 0x10000);
    ASSERT_EQ(w.Create(file.path(), NChunkStream::kLzw8), 1);
    for (int i = 0; i < 3; ++i) {
      ASSERT_EQ(w.BeginChunk(MakeFourCC("DATA"), 0), 1);
      ASSERT_EQ(w.WriteBlock(plain.data(), uint32_t(plain.size())), plain.size());
      ASSERT_EQ(w.EndChunk(), 1);
    }
    ASSERT_EQ(w.Close(), 1);
  }
  ScopedBudget budget(10u << 20);
  for (int reopen = 0; reopen < 2; ++reopen) {  // the sum starts again with each Open
    NChunkStream r;
    ASSERT_EQ(r.Open(file.path()), 1);
    std::unique_ptr<uint8_t[]> block;
    for (int i = 0; i < 2; ++i) {
      ASSERT_EQ(r.NextChunk(), MakeFourCC("DATA"));
      EXPECT_EQ(r.ReadBlock(block), plain.size()) << r.ErrorText();
      ASSERT_EQ(r.EndChunk(), 1);
    }
    EXPECT_EQ(r.UnpackedBytes(), 8u << 20);
    ASSERT_EQ(r.NextChunk(), MakeFourCC("DATA"));
    EXPECT_EQ(r.ReadBlock(block), 0u);
    EXPECT_FALSE(block);
    EXPECT_STREQ(r.ErrorText(),
                 "unpacked blocks of 12582912 bytes is over the memory budget of 10485760 bytes");
  }
}

TEST(MemoryBudget, MeshCountsAndSampleDataAreRefusedOverIt) {
  // 1000 vertices: 56 000 bytes in the file, more in memory.
  std::vector<uint8_t> vertices(1000 * kFileVertexSize, 0);
  // 1000 triangles referring to vertex 0.
  std::vector<uint8_t> faces;
  for (int i = 0; i < 1000; ++i) {
    std::vector<uint8_t> record(kFileFaceHeader + 6, 0);
    record[0] = static_cast<uint8_t>(record.size());
    record[3] = 3;
    faces.insert(faces.end(), record.begin(), record.end());
  }
  TempFile wav(".wav");
  WriteFile(wav.path(), MakeWav(1, 8000, 8, 40000, std::vector<uint8_t>(40000, 128)));
  {
    ScopedBudget budget(20000);
    const char* error = "";
    EXPECT_EQ(ParseVertexBlock(vertices.data(), vertices.size(), 1000, &error), nullptr);
    EXPECT_NE(std::strstr(error, "vertices of "), nullptr) << error;
    EXPECT_NE(std::strstr(error, "over the memory budget of 20000 bytes"), nullptr) << error;
    error = "";
    EXPECT_EQ(ParseFaceBlock(faces.data(), faces.size(), 1000, nullptr, &error), nullptr);
    EXPECT_NE(std::strstr(error, "faces of "), nullptr) << error;
    NSample sample;
    EXPECT_EQ(sample.LoadWave(wav.path()), 0);
  }
  // Under the default budget the same data loads.
  const char* error = "";
  NVertexArray* v = ParseVertexBlock(vertices.data(), vertices.size(), 1000, &error);
  ASSERT_NE(v, nullptr) << error;
  NFaceArray* f = ParseFaceBlock(faces.data(), faces.size(), 1000, v, &error);
  EXPECT_NE(f, nullptr) << error;
  FreeMeshArray(f);
  FreeMeshArray(v);
  NSample sample;
  EXPECT_EQ(sample.LoadWave(wav.path()), 1);
}

TEST(MemoryBudget, PictureBombsAreRefusedWithoutTheirCost) {
  // 897 bytes declaring 32768 x 32768 (1 GiB); 4096 x 4096 runs of 63 (16 MiB, 533 KB of
  // packed bytes) under an 8 MiB budget; a world of packed blocks that unpack to 64 MiB
  // under a 16 MiB budget. Each must fail with its reason and stay far below its size.
  TempFile tiny(".pcx"), runs(".pcx"), packedWorld(".nve"), png(".png");
  WriteFile(tiny.path(), PcxFile(32768, 32768, {0}));
  std::vector<uint8_t> packed;
  for (uint64_t n = 0; n < (uint64_t(4096) * 4096 + 62) / 63; ++n) {
    packed.push_back(0xFF);
    packed.push_back(7);
  }
  WriteFile(runs.path(), PcxFile(4096, 4096, packed));
  {
    const std::vector<uint8_t> plain(16u << 20, 0);
    NChunkStream w("VECTFILE", 0x10000);
    ASSERT_EQ(w.Create(packedWorld.path(), NChunkStream::kLzw8), 1);
    ASSERT_EQ(w.BeginChunk(MakeFourCC("MAIN"), NChunkStream::kSubs), 1);
    for (int i = 0; i < 4; ++i) {
      ASSERT_EQ(w.BeginChunk(MakeFourCC("DATA"), 0), 1);
      ASSERT_EQ(w.WriteBlock(plain.data(), uint32_t(plain.size())), plain.size());
      ASSERT_EQ(w.EndChunk(), 1);
    }
    ASSERT_EQ(w.Close(), 1);
  }
  const struct {
    std::vector<std::string> args;
    const char* budget;
    const char* reason;
  } bombs[] = {
      {{"pcx", tiny.path(), png.path()}, "8G", "picture larger than its packed bytes can yield"},
      {{"pcx", tiny.path(), "--dump"}, "8G", "picture larger than its packed bytes can yield"},
      {{"pcx", runs.path(), png.path()}, "8M", "bytes is over the memory budget of 8388608 bytes"},
      {{"dump", packedWorld.path()},
       "16M",
       "unpacked blocks of 33554432 bytes is over the memory budget of 16777216 bytes"},
  };
  for (const auto& b : bombs) {
    const Measured m = RunNvetool(b.args, b.budget);
    SCOPED_TRACE(b.args[0] + " " + b.args.back() + " under " + b.budget);
    EXPECT_EQ(m.code, 1) << m.output;
    EXPECT_NE(m.output.find(b.reason), std::string::npos) << m.output;
    EXPECT_GT(m.peakKb, 0);
    EXPECT_LT(m.peakKb, 120 * 1024) << "peak resident size in KB";
  }
  // The picture within its budget loads: the refusal is the budget's, not the file's.
  const Measured fits = RunNvetool({"pcx", runs.path(), png.path()}, "64M");
  EXPECT_EQ(fits.code, 0) << fits.output;
}
