// nvetool's contact sheet of every render mode, as a user makes it: one cell per mode, each
// showing its object, in classic mode only the original eight.
#include <gtest/gtest.h>

#include <cstdlib>
#include <set>
#include <string>

#include "support/test_files.h"
#include "support/nvetool.h"

#include <QImage>
#include <QString>

namespace {

constexpr int kCellWidth = 192, kCellHeight = 144, kLabelHeight = 34, kColumns = 8;

// The number of cells whose picture (not the label) holds a pixel that is not black.
std::vector<bool> DrawnCells(const std::string& path) {
  QImage image(QString::fromStdString(path));
  EXPECT_EQ(image.width(), kColumns * kCellWidth);
  EXPECT_EQ(image.height(), 7 * (kCellHeight + kLabelHeight));
  std::vector<bool> drawn(51, false);
  if (image.isNull()) return drawn;
  image = image.convertToFormat(QImage::Format_RGB32);
  for (int code = 0; code < 51; ++code) {
    const int x0 = code % kColumns * kCellWidth,
              y0 = code / kColumns * (kCellHeight + kLabelHeight);
    for (int y = y0; y < y0 + kCellHeight && !drawn[code]; ++y)
      for (int x = x0; x < x0 + kCellWidth; ++x)
        if ((image.pixel(x, y) & 0xFFFFFF) != 0) {
          drawn[code] = true;
          break;
        }
  }
  return drawn;
}

}  // namespace

TEST(ContactSheet, ShowsEveryModeAndInClassicModeTheOriginalEight) {
  nerix_test::TempFile png(".png");
  const nerix_test::CommandResult r =
      nerix_test::Nvetool(std::string("render --modes '") + png.path() + "'");
  ASSERT_EQ(r.code, 0) << r.err;
  std::vector<bool> drawn = DrawnCells(png.path());
  for (int code = 0; code < 51; ++code) EXPECT_EQ(drawn[code], code != 0) << code;

  setenv("NERIX_CLASSIC", "1", 1);
  const nerix_test::CommandResult classic =
      nerix_test::Nvetool(std::string("render --modes '") + png.path() + "' --depth 15");
  unsetenv("NERIX_CLASSIC");
  ASSERT_EQ(classic.code, 0);
  drawn = DrawnCells(png.path());
  const std::set<int> original = {1, 5, 6, 7, 9, 10, 11, 13};
  for (int code = 0; code < 51; ++code) EXPECT_EQ(drawn[code], original.count(code) > 0) << code;

  // A contact sheet and an ordinary OUT together is a usage error.
  EXPECT_EQ(
      nerix_test::Nvetool(std::string("render x.nve y.png --modes '") + png.path() + "'").code, 2);
}
