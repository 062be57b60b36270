/*
 * Turns a picture file into a 256 x 256 bitmap of 8-bit palette indices. The file is read under
 * size limits, stretched to the square without keeping its proportions, and each pixel is replaced
 * by the palette's nearest entry. On failure the function returns false with out released and the
 * reason in error.
 */
#include "platform/picture_texture.h"

#include <cstring>
#include <vector>

// Engine headers before Qt's: Qt's keyword macros ("slots") would otherwise rewrite them.
#include "imaging/bitmap.h"
#include "imaging/palette.h"

#include <QImage>
#include <QImageReader>

namespace {
constexpr int kSide = 256;
}

bool LoadPictureTexture(const char* path, const NPalette& palette, NBitmap& out,
                        std::string& error) {
  out.Release();
  QImageReader reader(QString::fromLocal8Bit(path));
  // The header's size is checked before any pixel is decoded.
  const QSize size = reader.size();
  if (size.isValid() && (size.width() > kMaxPictureSide || size.height() > kMaxPictureSide)) {
    error = "is too large a picture";
    return false;
  }
  reader.setAllocationLimit(256);  // megabytes: far above any texture
  QImage image;
  if (!reader.read(&image) || image.isNull()) {
    error = "cannot be read as a picture";
    return false;
  }
  // The reader may not know the size beforehand, so the decoded picture is measured as well.
  if (image.width() > kMaxPictureSide || image.height() > kMaxPictureSide) {
    error = "is too large a picture";
    return false;
  }
  image = image.scaled(kSide, kSide, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
              .convertToFormat(QImage::Format_RGB32);
  if (image.isNull() || !out.Create(kSide, kSide, 8) || out.pitch != kSide) {
    error = "cannot be made into a texture";
    out.Release();
    return false;
  }
  // Nearest palette entry per 15-bit colour, found once each.
  std::vector<int16_t> cache(32768, -1);
  for (int y = 0; y < kSide; ++y) {
    const auto* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
    uint8_t* dst = out.pixels + y * out.pitch;
    for (int x = 0; x < kSide; ++x) {
      const QRgb c = row[x];
      // Keeps the top five bits of each channel: 255, 128, 0 gives 31, 16, 0 and key 32256. The
      // first colour met with a key picks the entry for all that share it.
      const int key = (qRed(c) >> 3) << 10 | (qGreen(c) >> 3) << 5 | (qBlue(c) >> 3);
      if (cache[key] < 0)
        cache[key] = static_cast<int16_t>(
            palette.Nearest(NColour{static_cast<uint8_t>(qRed(c)), static_cast<uint8_t>(qGreen(c)),
                                    static_cast<uint8_t>(qBlue(c)), 0}));
      dst[x] = static_cast<uint8_t>(cache[key]);
    }
  }
  return true;
}
