// nvetool pcx, run as a user would run it: the PNG through the palette and the text dump.
#include <QImage>
#include <QString>

#include <sstream>
#include <string>
#include <vector>

#include "persist/test_util.h"
#include "support/nvetool.h"

using namespace nerix_test;

namespace {
// A 3 x 2 PCX with palette entry i = (i, 2i, 255 - i).
std::vector<uint8_t> SmallPcx() {
  // Bytes 8 and 10 hold the last column and row, inclusive, so 2 and 1 mean 3 x 2 pixels.
  std::vector<uint8_t> f(128, 0);
  f[0] = 10;
  f[8] = 2;
  f[10] = 1;
  // 0xC2 repeats 200 twice and 0xC1 gives a single 255. 0xC0 has a run length of zero and is
  // expected to count as the plain pixel 192, so the rows are 1 200 200 and 192 7 255.
  for (uint8_t b : {1, 0xC2, 200, 0xC0, 7, 0xC1, 255}) f.push_back(b);
  for (int i = 0; i < 256; ++i) {
    f.push_back(static_cast<uint8_t>(i));
    f.push_back(static_cast<uint8_t>(2 * i));
    f.push_back(static_cast<uint8_t>(255 - i));
  }
  return f;
}
}  // namespace

TEST(NvetoolPcx, DumpAndPng) {
  TempFile pcx(".pcx"), png(".png");
  WriteFile(pcx.path(), SmallPcx());
  CommandResult dump = Nvetool(std::string("pcx '") + pcx.path() + "' --dump");
  ASSERT_EQ(dump.code, 0) << dump.err;
  std::istringstream lines(dump.out);
  std::string line;
  std::vector<std::string> all;
  while (std::getline(lines, line)) all.push_back(line);
  // One size line, 256 palette lines and two pixel rows: entry i is at all[1 + i] and the rows
  // start at 257.
  ASSERT_EQ(all.size(), 1u + 256u + 2u);
  EXPECT_EQ(all[0], "3 2");
  EXPECT_EQ(all[1], "0 0 255");
  // Green is 2 * 200 = 400, which wraps to 144 in a byte.
  EXPECT_EQ(all[1 + 200], "200 144 55");
  EXPECT_EQ(all[257], "1 200 200");
  EXPECT_EQ(all[258], "192 7 255");

  CommandResult toPng = Nvetool(std::string("pcx '") + pcx.path() + "' '" + png.path() + "'");
  ASSERT_EQ(toPng.code, 0) << toPng.err;
  QImage image(QString::fromLocal8Bit(png.path()));
  ASSERT_FALSE(image.isNull());
  EXPECT_EQ(image.width(), 3);
  EXPECT_EQ(image.height(), 2);
  EXPECT_EQ(image.pixel(0, 0), 0xFF0102FEu);
  EXPECT_EQ(image.pixel(1, 0), 0xFFC89037u);  // 200, 400 & 0xFF, 55
  EXPECT_EQ(image.pixel(2, 1), 0xFFFFFE00u);
}

TEST(NvetoolPcx, RefusalsAndUsage) {
  TempFile bad(".pcx"), png(".png");
  // The first byte is a valid 10, so the refusal comes from the length.
  WriteFile(bad.path(), std::vector<uint8_t>(100, 10));
  CommandResult r = Nvetool(std::string("pcx '") + bad.path() + "' --dump");
  EXPECT_EQ(r.code, 1);
  EXPECT_NE(r.err.find("header shorter than 128 bytes"), std::string::npos) << r.err;
  EXPECT_TRUE(r.out.empty());
  // Wrong usage exits with 2, a refused or unwritable file with 1.
  EXPECT_EQ(Nvetool("pcx only-one-argument").code, 2);
  TempFile good(".pcx");
  WriteFile(good.path(), SmallPcx());
  // The input is valid here, so only the output path can fail.
  r = Nvetool(std::string("pcx '") + good.path() + "' /nonexistent/dir/out.png");
  EXPECT_EQ(r.code, 1);
  EXPECT_NE(r.err.find("cannot write"), std::string::npos);
}
