// A 16-bit canvas for the filler tests: pixels in rows of its width, any clip rectangle.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "raster/pixel_target16.h"

namespace nerix_test {

struct Canvas {
  int w, h;
  std::vector<uint16_t> px;
  Canvas(int width, int height, uint16_t fill = 0)
      : w(width), h(height), px(size_t(width) * height, fill) {}
  raster::PixelTarget16 Target(int l, int t, int r, int b) {
    raster::PixelTarget16 p;
    p.pixels = px.data();
    p.pitchPixels = p.width = w;
    p.height = h;
    p.clipLeft = l, p.clipTop = t, p.clipRight = r, p.clipBottom = b;
    return p;
  }
  raster::PixelTarget16 Target() { return Target(0, 0, w - 1, h - 1); }
  uint16_t& at(int x, int y) { return px[size_t(y) * w + x]; }
};

}  // namespace nerix_test
