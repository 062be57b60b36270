// PCX lines padded to the header's bytes per line: the filler byte of odd-width lines is
// dropped when the header makes the padding plausible, and the packed bytes stay one stream
// otherwise (and in classic mode).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/classic_mode.h"
#include "imaging/bitmap.h"
#include "support/child_process.h"
#include "support/pcx_header.h"
#include "support/test_files.h"
#include "support/le_bytes.h"

using namespace nerix_test;
using Bytes = std::vector<uint8_t>;

namespace {

// Packs rows of `width` indices into lines of `lineBytes` (filler 0xFF), one literal or a run
// of one per pixel, as real writers do; palette entry i is (i, i, 255 - i).
Bytes PaddedPcx(const Bytes& indices, int width, int height, int lineBytes, uint8_t planes = 1,
                uint8_t bits = 8) {
  Bytes f = PcxHeader8(width, height);
  f[3] = bits;
  f[65] = planes;
  PutLe(f, 66, static_cast<uint32_t>(lineBytes), 2);
  auto put = [&f](uint8_t v) {
    if (v >= 0xC0) f.push_back(0xC1);
    f.push_back(v);
  };
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) put(indices[static_cast<size_t>(y) * width + x]);
    for (int x = width; x < lineBytes; ++x) put(0xFF);
  }
  f.push_back(0x0C);
  for (int i = 0; i < 256; ++i) f.insert(f.end(), {uint8_t(i), uint8_t(i), uint8_t(255 - i)});
  return f;
}

Bytes Pixels(const NBitmap& b) {
  Bytes out;
  for (int y = 0; y < b.height; ++y)
    out.insert(out.end(), b.pixels + y * b.pitch, b.pixels + y * b.pitch + b.width);
  return out;
}

Bytes Load(const std::string& path, bool classic = false) {
  NBitmap b;
  SetClassicMode(classic);
  const int ok = b.LoadPcx(path.c_str());
  SetClassicMode(false);
  EXPECT_EQ(ok, 1) << b.LoadError();
  return ok ? Pixels(b) : Bytes{};
}

}  // namespace

TEST(PcxPadding, HeaderDecidesBetweenLinesAndOneStream) {
  const int w = 5, h = 3;
  Bytes picture;
  for (int i = 0; i < w * h; ++i) picture.push_back(static_cast<uint8_t>(10 * i + 1));
  // What a continuous stream makes of lines padded to 6: every filler is a pixel.
  Bytes sheared;
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) sheared.push_back(picture[y * w + x]);
    sheared.push_back(0xFF);
  }
  sheared.resize(w * h);
  const struct {
    const char* what;
    int lineBytes;
    uint8_t planes, bits;
    bool asLines;
  } cases[] = {
      {"even padding", 6, 1, 8, true},  {"wide padding", 9, 1, 8, true},
      {"no padding", 5, 1, 8, true},    {"bytes per line below the width", 4, 1, 8, false},
      {"three planes", 6, 3, 8, false}, {"four bits", 6, 1, 4, false},
  };
  TempFile file(".pcx");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const int packedLine = c.lineBytes < w ? w : c.lineBytes;  // the bytes the lines really hold
    Bytes f = PaddedPcx(picture, w, h, packedLine, c.planes, c.bits);
    f[66] = static_cast<uint8_t>(c.lineBytes);
    WriteFile(file.path(), f);
    Bytes asStream = packedLine == w ? picture : sheared;
    if (c.lineBytes == 9) {
      asStream.clear();
      for (int y = 0; y < h; ++y)
        for (int x = 0; x < 9; ++x) asStream.push_back(x < w ? picture[y * w + x] : 0xFF);
      asStream.resize(w * h);
    }
    EXPECT_EQ(Load(file.path()), c.asLines ? picture : asStream);
    EXPECT_EQ(Load(file.path(), true), asStream) << "classic mode";
  }
}

TEST(PcxPadding, OddWidthPicturesMatchImageMagick) {
  // ImageMagick writes 301 bytes per line for 301 pixels; the same indices repacked with a
  // filler per line (302, as the format asks) must give the same picture, and so must
  // ImageMagick's own reading of that file.
  if (RunCommand("command -v convert").code != 0) GTEST_SKIP() << "ImageMagick's convert missing";
  TempFile made(".pcx"), padded(".pcx"), gray(".gray");
  const CommandResult r = RunCommand(std::string("convert -seed 4 -size 301x5 xc: +noise Random ") +
                                     "-colors 256 -type palette '" + made.path() + "'");
  ASSERT_EQ(r.code, 0) << r.err;
  const Bytes picture = Load(made.path());
  ASSERT_EQ(picture.size(), 301u * 5);

  WriteFile(padded.path(), PaddedPcx(picture, 301, 5, 302));
  EXPECT_EQ(Load(padded.path()), picture);
  // The palette maps index i to red i, so ImageMagick's red channel is the index.
  const CommandResult g = RunCommand(std::string("convert '") + padded.path() +
                                     "' -channel R -separate -depth 8 'gray:" + gray.path() + "'");
  ASSERT_EQ(g.code, 0) << g.err;
  EXPECT_EQ(ReadFile(gray.path()), picture);
  EXPECT_NE(Load(padded.path(), true), picture) << "classic mode keeps the filler as a pixel";
}
