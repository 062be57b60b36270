/*
 * Copies the caller's pixels into a QImage, encodes that in memory and only then turns to the
 * target path, so a failed encoding never reaches the file.
 */
#include "png_writer.h"

#include <QBuffer>
#include <QByteArray>
#include <QImage>

#include <cstring>

#include "persist/file_replacement.h"

bool WritePng(const char* path, int width, int height, const uint32_t* argb32, std::string* why) {
  std::string ignored;
  // Lets every failure path assign a reason even when the caller passed no why.
  std::string& reason = why ? *why : ignored;
  if (!path || !argb32 || width <= 0 || height <= 0 || width > 32768 || height > 32768) {
    reason = "no picture to write";
    return false;
  }
  QImage image(width, height, QImage::Format_ARGB32);
  if (image.isNull()) {
    reason = std::string("out of memory for the picture of ") + path;
    return false;
  }
  // Copied row by row because QImage sets its own stride, while source row y starts at y * width.
  for (int y = 0; y < height; ++y)
    std::memcpy(image.scanLine(y), argb32 + static_cast<size_t>(y) * static_cast<size_t>(width),
                static_cast<size_t>(width) * sizeof(uint32_t));
  QByteArray encoded;
  QBuffer buffer(&encoded);
  if (!buffer.open(QIODevice::WriteOnly) || !image.save(&buffer, "PNG")) {
    reason = std::string("cannot encode the PNG for ") + path;
    return false;
  }
  buffer.close();
  return ReplaceFileContents(path, encoded.constData(), static_cast<size_t>(encoded.size()),
                             &reason) == 1;
}
