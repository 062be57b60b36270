// PCX import: header checks, the run-length decoder, hostile files, and the real fixtures.
#include <sys/stat.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/classic_mode.h"
#include "imaging/bitmap.h"
#include "imaging/pcx_reader.h"
#include "persist/test_util.h"
#include "support/le_bytes.h"

using namespace nerix_test;

namespace {
// A 256-colour PCX: header with the given window, the packed bytes, then 0x0C and a palette
// whose entry i is (i, 255 - i, i ^ 0x5A).
std::vector<uint8_t> MakePcx(uint16_t xMin, uint16_t yMin, uint16_t xMax, uint16_t yMax,
                             const std::vector<uint8_t>& packed, bool marker = true) {
  std::vector<uint8_t> f(128, 0);
  f[0] = 10;
  f[1] = 5;
  f[2] = 1;
  f[3] = 8;
  auto put16 = [&](size_t at, uint16_t v) { nerix_test::PutLe(f, at, v, 2); };
  put16(4, xMin);
  put16(6, yMin);
  put16(8, xMax);
  put16(10, yMax);
  f[65] = 1;
  for (uint8_t b : packed) f.push_back(b);
  if (marker) f.push_back(0x0C);
  for (int i = 0; i < 256; ++i) {
    f.push_back(static_cast<uint8_t>(i));
    f.push_back(static_cast<uint8_t>(255 - i));
    f.push_back(static_cast<uint8_t>(i ^ 0x5A));
  }
  return f;
}

std::vector<uint8_t> Pixels(const NBitmap& b) {
  return std::vector<uint8_t>(b.pixels, b.pixels + static_cast<size_t>(b.pitch) * b.height);
}

// Pixels spelled as (count, value) runs.
std::vector<uint8_t> Runs(std::initializer_list<std::pair<int, uint8_t>> runs) {
  std::vector<uint8_t> out;
  for (const auto& [count, value] : runs) out.insert(out.end(), static_cast<size_t>(count), value);
  return out;
}

bool Exists(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0;
}
}  // namespace

TEST(Pcx, DecoderRuns) {
  struct Case {
    const char* what;
    std::vector<uint8_t> packed;
    std::vector<uint8_t> want;  // 6 pixels, starting from 0xEE
  } cases[] = {
      {"literals", {1, 2, 3, 4, 5, 6}, {1, 2, 3, 4, 5, 6}},
      {"0xC0 is a literal 192", {0xC0, 1, 2, 3, 4, 5}, {192, 1, 2, 3, 4, 5}},
      {"0xC1 writes one pixel", {0xC1, 7, 0xC1, 0xFF, 1, 2, 3}, {7, 255, 1, 2, 3, 0xEE}},
      {"a run is cut at the last pixel", {1, 0xFF, 9}, {1, 9, 9, 9, 9, 9}},
      {"data ends early", {0xC3, 4}, {4, 4, 4, 0xEE, 0xEE, 0xEE}},
      {"a run without its value byte", {5, 0xC3}, {5, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE}},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> pixels(6, 0xEE);
    pcx::Decode(c.packed.data(), c.packed.size(), pixels.data(), pixels.size());
    EXPECT_EQ(pixels, c.want) << c.what;
  }
  std::vector<uint8_t> big(100, 0);
  const uint8_t run[2] = {0xFF, 9};
  pcx::Decode(run, 2, big.data(), big.size());
  EXPECT_EQ(big[62], 9);
  EXPECT_EQ(big[63], 0);  // 0xFF repeats 63 times
}

TEST(Pcx, LoadsPictureAndPalette) {
  TempFile f(".pcx");
  // 320 x 200 of one run per 63 pixels is too long to spell out: check the shape with a
  // short picture, a 3 x 2 one at an offset window.
  WriteFile(f.path(), MakePcx(10, 20, 12, 21, {1, 0xC2, 200, 0xC0, 7, 8}));
  NBitmap b;
  ASSERT_EQ(b.LoadPcx(f.path()), 1) << b.LoadError();
  EXPECT_EQ(b.width, 3);
  EXPECT_EQ(b.height, 2);
  EXPECT_EQ(b.pitch, 3);
  EXPECT_EQ(b.depth, 8);
  EXPECT_EQ(Pixels(b), (std::vector<uint8_t>{1, 200, 200, 192, 7, 8}));
  ASSERT_NE(b.palette, nullptr);
  EXPECT_EQ(b.flags & NBitmap::kOwnsPalette, NBitmap::kOwnsPalette);
  EXPECT_EQ(b.palette->tag, "PAL "_fourcc);
  EXPECT_TRUE(b.palette->IsStale());
  EXPECT_EQ(b.palette->GetColour(3), (NColour{3, 252, 3 ^ 0x5A, 0}));
  EXPECT_EQ(b.palette->GetColour(255), (NColour{255, 0, 255 ^ 0x5A, 0}));
  EXPECT_EQ(std::string(b.name), std::string(f.path()).substr(0, 63));

  // A shared palette is attached unowned and receives the colours; Release leaves it alone.
  NPalette shared;
  ASSERT_EQ(b.LoadPcx(f.path(), &shared), 1);
  EXPECT_EQ(b.palette, &shared);
  EXPECT_EQ(b.flags & NBitmap::kOwnsPalette, 0u);
  EXPECT_EQ(shared.GetColour(1), (NColour{1, 254, 1 ^ 0x5A, 0}));
  b.Release();
  EXPECT_EQ(b.palette, nullptr);

  // 320 x 200: pitch 320, and pixels the data does not reach are 0.
  WriteFile(f.path(), MakePcx(0, 0, 319, 199, {0xFF, 3}));
  ASSERT_EQ(b.LoadPcx(f.path()), 1);
  EXPECT_EQ(b.width, 320);
  EXPECT_EQ(b.height, 200);
  EXPECT_EQ(b.pitch, 320);
  EXPECT_EQ(b.pixels[62], 3);
  EXPECT_EQ(b.pixels[63], 12);  // the 0x0C before the palette is part of the packed bytes
  EXPECT_EQ(b.pixels[64], 0);
  EXPECT_EQ(b.pixels[320 * 200 - 1], 0);
}

TEST(Pcx, HostileFilesAreRefused) {
  std::vector<uint8_t> good = MakePcx(0, 0, 3, 1, {1, 2, 3, 4, 5, 6, 7, 8});
  std::vector<uint8_t> wrongFirst = good;
  wrongFirst[0] = 5;
  std::vector<uint8_t> shortHeader(good.begin(), good.begin() + 127);
  std::vector<uint8_t> shortFile(good.begin(), good.begin() + 895);
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
  } cases[] = {
      {"first byte 5", wrongFirst},
      {"header of 127 bytes", shortHeader},
      {"empty file", {}},
      {"895 bytes: shorter than header and palette", shortFile},
      {"x-max below x-min", MakePcx(10, 0, 9, 0, {1})},
      {"y-max below y-min", MakePcx(0, 7, 0, 6, {1})},
      {"32769 pixels wide", MakePcx(0, 0, 32768, 0, {1})},
      {"65536 pixels high", MakePcx(0, 0, 0, 65535, {1})},
  };
  for (const Case& c : cases) {
    TempFile f(".pcx");
    WriteFile(f.path(), c.bytes);
    NBitmap b;
    EXPECT_EQ(b.LoadPcx(f.path()), 0) << c.what;
    EXPECT_STRNE(b.LoadError(), "") << c.what;
    EXPECT_EQ(b.pixels, nullptr) << c.what;
  }
  NBitmap b;
  EXPECT_EQ(b.LoadPcx("/nonexistent/dir/x.pcx"), 0);

  // Exactly 896 bytes: no packed data at all, a picture of zeros.
  std::vector<uint8_t> bare = MakePcx(0, 0, 1, 1, {}, false);
  ASSERT_EQ(bare.size(), 896u);
  TempFile f(".pcx");
  WriteFile(f.path(), bare);
  ASSERT_EQ(b.LoadPcx(f.path()), 1);
  EXPECT_EQ(Pixels(b), (std::vector<uint8_t>{0, 0, 0, 0}));

  // A window at the far end of the 16-bit range is fine when its size is.
  WriteFile(f.path(), MakePcx(65534, 65535, 65535, 65535, {4, 5}));
  ASSERT_EQ(b.LoadPcx(f.path()), 1);
  EXPECT_EQ(b.width, 2);
  EXPECT_EQ(b.height, 1);
}

// The fixture pictures decode to the indices and palettes recorded beside them. For the
// hand-made files the recorded indices come from a decoder that treats lines separately; this
// one takes the packed bytes as a single stream, so filler bytes are pixels and 0xC0 is a
// literal: their expected rows are spelled out here.
TEST(Pcx, RealFixtures) {
  const std::string dir = std::string(NERIX_FIXTURES_DIR) + "/pcx";
  if (!Exists(dir)) GTEST_SKIP() << "PCX fixtures not found at " << dir;
  const char* indexed[] = {"im_1x1", "im_7x3_noise", "im_320x200_gradient", "im_256x256_text",
                           "im_641x479_noise"};
  for (const char* name : indexed) {
    const std::string base = dir + "/" + name;
    std::vector<uint8_t> idx = ReadFile((base + ".idx").c_str());
    std::vector<uint8_t> pal = ReadFile((base + ".pal").c_str());
    ASSERT_EQ(pal.size(), 768u) << name;
    NBitmap b;
    ASSERT_EQ(b.LoadPcx((base + ".pcx").c_str()), 1) << name << ": " << b.LoadError();
    ASSERT_EQ(static_cast<size_t>(b.width) * b.height, idx.size()) << name;
    EXPECT_EQ(Pixels(b), idx) << name;
    for (int i = 0; i < 256; ++i) {
      ASSERT_EQ(b.palette->GetColour(i), (NColour{pal[3 * i], pal[3 * i + 1], pal[3 * i + 2], 0}))
          << name << " entry " << i;
    }
  }
  NBitmap one;
  ASSERT_EQ(one.LoadPcx((dir + "/im_641x479_noise.pcx").c_str()), 1);
  EXPECT_EQ(one.width, 641);
  EXPECT_EQ(one.height, 479);

  // rows: the continuous stream (classic mode). Files with line padding decode as ImageMagick
  // does (their .idx) by default; a bare 0xC0 stays a literal pixel in both modes.
  struct Crafted {
    const char* name;
    int width, height;
    std::vector<uint8_t> rows;
    bool paddedLines;
  } crafted[] = {
      {"crafted_padded_7x3",
       7,
       3,
       {0, 30, 60, 90, 120, 150, 180, 255, 7, 37, 67, 97, 127, 157, 187, 255, 14, 44, 74, 104, 134},
       true},
      {"crafted_runs_across_9x4", 9, 4, Runs({{15, 5}, {12, 200}, {3, 0}, {6, 9}}), true},
      {"crafted_bare_c0_4x2", 4, 2, {1, 2, 192, 3, 4, 5, 6, 7}, false},
  };
  for (bool classic : {true, false})
    for (const Crafted& c : crafted) {
      const std::string base = dir + "/" + c.name;
      std::vector<uint8_t> pal = ReadFile((base + ".pal").c_str());
      ASSERT_EQ(pal.size(), 768u) << c.name;
      NBitmap b;
      SetClassicMode(classic);
      const int loaded = b.LoadPcx((base + ".pcx").c_str());
      SetClassicMode(false);
      ASSERT_EQ(loaded, 1) << c.name;
      EXPECT_EQ(b.width, c.width) << c.name;
      EXPECT_EQ(b.height, c.height) << c.name;
      const std::vector<uint8_t> expected =
          !classic && c.paddedLines ? ReadFile((base + ".idx").c_str()) : c.rows;
      EXPECT_EQ(Pixels(b), expected) << c.name << (classic ? " (classic)" : "");
      EXPECT_EQ(b.palette->GetColour(192), (NColour{16, 32, 48, 0})) << c.name;
      EXPECT_EQ(b.palette->GetColour(255), (NColour{255, 0, 255, 0})) << c.name;
      for (int i = 0; i < 256; ++i)
        ASSERT_EQ(b.palette->GetColour(i), (NColour{pal[3 * i], pal[3 * i + 1], pal[3 * i + 2], 0}))
            << c.name;
    }

  // Not a 256-colour file: 24-bit, 161 bytes, no palette.
  NBitmap grey;
  EXPECT_EQ(grey.LoadPcx((dir + "/im_5x4_grey_24bit.pcx").c_str()), 0);
  EXPECT_STREQ(grey.LoadError(), "file shorter than header and palette (896 bytes)");
}
