/*
 * Answers device-capability queries for an emulated screen, taking the depth from the environment
 * and the raster bits from a fixed set.
 */
#include "platform/display_depth.h"

#include <cstdlib>
#include <cstring>

namespace platform {

int DisplayBitsPerPixel() {
  const char* text = std::getenv("NERIX_DISPLAY_DEPTH");
  if (!text) return 16;
  // The text must match exactly, so a value such as "24 " with a trailing space falls through to
  // 16.
  if (!std::strcmp(text, "15")) return 15;
  if (!std::strcmp(text, "16")) return 16;
  if (!std::strcmp(text, "24")) return 24;
  if (!std::strcmp(text, "32")) return 32;
  return 16;
}

uint32_t DisplayRasterCaps() { return kRasterBitBlt | kRasterDiBitmap | kRasterStretchBlt; }

int DisplayDeviceCaps(int index) {
  switch (index) {
    case kCapsBitsPixel:
      return DisplayBitsPerPixel();
    case kCapsPlanes:
      return 1;
    case kCapsRasterCaps:
      return static_cast<int>(DisplayRasterCaps());
    case kCapsSizePalette:
      return 0;
    case kCapsColorRes:
      // Counts colour bits only: a depth of 32 reports 24, while 15 and 16 report themselves.
      return DisplayBitsPerPixel() == 15 ? 15 : (DisplayBitsPerPixel() == 16 ? 16 : 24);
    default:
      return 0;
  }
}

}  // namespace platform
