#include "raster/pixel_target16.h"

namespace raster {

PixelTarget16 ClampClip(PixelTarget16 t) {
  if (t.clipLeft < 0) t.clipLeft = 0;
  if (t.clipTop < 0) t.clipTop = 0;
  if (t.clipRight > t.width - 1) t.clipRight = t.width - 1;
  if (t.clipBottom > t.height - 1) t.clipBottom = t.height - 1;
  if (!t.pixels || t.width > t.pitchPixels) {
    // Nothing can be drawn safely: an empty rectangle.
    t.clipLeft = t.clipTop = 0;
    t.clipRight = t.clipBottom = -1;
  }
  return t;
}

}  // namespace raster
