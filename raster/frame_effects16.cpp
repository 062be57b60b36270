#include "raster/frame_effects16.h"

#include <cstring>

#include "raster/span_fill16.h"

namespace raster {

void ClearFrame16(uint16_t* pixels, int64_t count) {
  if (pixels && count > 0) std::memset(pixels, 0, static_cast<size_t>(count) * 2);
}

void MotionBlur16(uint16_t* t, const uint16_t* s, int64_t count, uint16_t halfMask) {
  if (t && s && count > 0) detail::Average16Rows(t, t, s, count, halfMask);
}

void SoftenHorizontal16(uint16_t* t, int64_t count, uint16_t halfMask) {
  if (t && count > 1) detail::Average16Rows(t, t, t + 1, count - 1, halfMask);
}

void SoftenVertical16(uint16_t* t, int32_t width, int32_t height, uint16_t halfMask) {
  if (t && width > 0 && height > 1)
    detail::Average16Rows(t, t, t + width, int64_t(height - 1) * width, halfMask);
}

void FinishFrame16(uint32_t flags, uint16_t* t, const uint16_t* second, int32_t width,
                   int32_t height, uint16_t halfMask) {
  if (!t || width <= 0 || height <= 0) return;
  const int64_t count = int64_t(width) * height;
  if (flags & kFrameMotionBlur) MotionBlur16(t, second ? second : t, count, halfMask);
  if (flags & kFrameSoftenHorizontal) SoftenHorizontal16(t, count, halfMask);
  if (flags & kFrameSoftenVertical) SoftenVertical16(t, width, height, halfMask);
}

}  // namespace raster
