#include "apps/nflux/flux_draw.h"

namespace nflux {

void DrawWave(const Picture& pic, const uint8_t* buffer, int32_t length) {
  if (!pic.pixels || !buffer || length <= 0 || pic.width <= 0 || pic.height <= 0) return;
  const int32_t half = pic.height / 2;
  const uint8_t* end = buffer + length;
  const uint8_t* p = buffer;
  while (p < end && *p != 128) ++p;
  int32_t columns = pic.width;
  if (end - p < columns) {
    if (length >= columns) {
      p = end - columns;
    } else {
      p = buffer;
      columns = length;
    }
  }
  auto colour = [&](int32_t x, int32_t y) {
    if (x >= pic.x0 && x <= pic.x1 && y >= pic.y0 && y <= pic.y1)
      pic.pixels[static_cast<int64_t>(y) * pic.pitch + x] = kTraceColour;
  };
  int32_t y = half + p[0] - 128;
  for (int32_t x = 0; x < columns; ++x) {
    const int32_t v = half + p[x] - 128;
    if (v >= y) {
      for (int32_t row = y; row <= v; ++row) colour(x, row);
      y = v + 1;
    } else {
      for (int32_t row = y; row >= v; --row) colour(x, row);
      y = v - 1;
    }
  }
}

void Blur(uint8_t* pixels, int32_t width, int32_t height, int32_t pitch, int32_t neighbour) {
  if (!pixels || width <= 0 || height < 3) return;
  if (neighbour < 0) neighbour = 0;
  if (neighbour > pitch) neighbour = pitch;
  const int64_t d = neighbour;
  // (2c + ((c + left + below + above + 1) >> 2)) >> 2 is, nested floors folding into one,
  // (a + left) >> 4 with a = 9c + below + above + 1, where left is the value just written
  // for the pixel before. Folding once more, two pixels on is (16 a1 + a0 + left) >> 8,
  // and so on: a group of four pixels hangs on the value before the group through one add
  // and shift each, so the chain from pixel to pixel, which would otherwise set the pace,
  // takes a quarter of the steps. Sums stay below 2806 x 4369 + 255 < 2^24.
  // The pixels above a group must be written before it is read: the distance is at least
  // the group's size, or the plain loop runs.
  constexpr int32_t kGroup = 4;
  for (int32_t row = 1; row < height - 1; ++row) {
    uint8_t* p = pixels + static_cast<int64_t>(row) * pitch;
    uint32_t left = p[-1];
    int32_t x = 0;
    if (d >= kGroup) {
      for (; x + kGroup <= width; x += kGroup, p += kGroup) {
        const uint32_t a0 = 9u * p[0] + p[d] + p[-d] + 1;
        const uint32_t a1 = 9u * p[1] + p[1 + d] + p[1 - d] + 1;
        const uint32_t a2 = 9u * p[2] + p[2 + d] + p[2 - d] + 1;
        const uint32_t a3 = 9u * p[3] + p[3 + d] + p[3 - d] + 1;
        const uint32_t s1 = (a1 << 4) + a0;
        const uint32_t s2 = (a2 << 8) + s1;
        const uint32_t s3 = (a3 << 12) + s2;
        p[0] = static_cast<uint8_t>((a0 + left) >> 4);
        p[1] = static_cast<uint8_t>((s1 + left) >> 8);
        p[2] = static_cast<uint8_t>((s2 + left) >> 12);
        left = (s3 + left) >> 16;
        p[3] = static_cast<uint8_t>(left);
      }
    }
    for (; x < width; ++x, ++p) {
      left = (9u * p[0] + p[d] + p[-d] + 1 + left) >> 4;
      *p = static_cast<uint8_t>(left);
    }
  }
}

}  // namespace nflux
