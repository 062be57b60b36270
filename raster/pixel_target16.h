// The plain inputs of the 16-bit polygon fillers: a pixel destination with its inclusive clip
// rectangle, a screen-space vertex, and the two 16-bit pixel formats the fillers are compiled
// for. The fillers know nothing of frames, faces or meshes; the raster engine fills these in.
#pragma once

#include <cstdint>

namespace raster {

struct PixelTarget16 {
  uint16_t* pixels = nullptr;  // pixel (x, y) is pixels[y * pitchPixels + x]
  int32_t pitchPixels = 0;
  int32_t width = 0;
  int32_t height = 0;
  // Inclusive; callers keep it inside 0..width-1, 0..height-1 (see ClampClip).
  int32_t clipLeft = 0, clipTop = 0, clipRight = -1, clipBottom = -1;
};

// Narrows a clip rectangle to the pixels that exist, so a stale or hostile clip never makes a
// filler write outside the buffer.
inline PixelTarget16 ClampClip(PixelTarget16 t) {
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

struct ScreenVertex {
  int32_t screenX = 0;    // 16.16 fixed point, pixels
  int32_t screenY = 0;    // whole rows
  int32_t intensity = 0;  // 2^23 per shade level
  int32_t textureU = 0;   // 16.16 fixed point, texels
  int32_t textureV = 0;
  // Read only by the modes that need them (chrome, Phong, perspective texture).
  int32_t chromeU = 0;  // chrome-map coordinates as the pipeline writes them: +-2^22 a quarter turn
  int32_t chromeV = 0;
  int32_t normalX = 0;  // camera-space normal, 2^20 per unit (kNormalOne)
  int32_t normalY = 0;
  int32_t normalZ = 0;
  double cameraZ = 0;  // camera-space depth; perspective texture divides by it
};

constexpr int32_t kNormalOne = int32_t(1) << 20;

// 5-6-5: the halving mask clears each channel's lowest bit so that a sum of two halves never
// carries from one channel into the next.
struct Pixel565 {
  static constexpr uint16_t kHalfMask = 0xF7DE;
};
// 5-5-5: 0xF7DE would let green carry into red, so the mask follows the 5-bit channels.
struct Pixel555 {
  static constexpr uint16_t kHalfMask = 0x7BDE;
};

inline uint16_t HalfMaskForFormat(int pixelFormat) {
  return (pixelFormat & 0xFF) == 15 ? Pixel555::kHalfMask : Pixel565::kHalfMask;
}

inline uint16_t Average16(uint16_t a, uint16_t b, uint16_t halfMask) {
  return static_cast<uint16_t>(((a & halfMask) + (b & halfMask)) >> 1);
}

}  // namespace raster
