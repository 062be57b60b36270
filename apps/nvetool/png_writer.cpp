#include "png_writer.h"

#include <QImage>

#include <cstring>

bool WritePng(const char* path, int width, int height, const uint32_t* argb32) {
  if (!path || !argb32 || width <= 0 || height <= 0 || width > 32768 || height > 32768)
    return false;
  QImage image(width, height, QImage::Format_ARGB32);
  if (image.isNull()) return false;
  for (int y = 0; y < height; ++y)
    std::memcpy(image.scanLine(y), argb32 + static_cast<size_t>(y) * static_cast<size_t>(width),
                static_cast<size_t>(width) * sizeof(uint32_t));
  return image.save(QString::fromLocal8Bit(path), "PNG");
}
