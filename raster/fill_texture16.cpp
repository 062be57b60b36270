// Affine texture filler: u and v are interpolated linearly in screen space (no perspective
// correction) and wrap every 256 texels; each texel goes through one colour row of the shade
// table.
#include "raster/fillers16.h"
#include "raster/triangle_walk16.h"

namespace raster {
namespace {

struct TextureSpan {
  static constexpr int kCount = 2;
  const uint8_t* texels;
  const uint16_t* colours;
  int32_t Value(const ScreenVertex& v, int i) const { return i == 0 ? v.textureU : v.textureV; }
  void operator()(uint16_t* row, int32_t x0, int32_t count, int32_t, const uint32_t* values,
                  const int32_t* gradients) const {
    uint16_t* p = row + x0;
    uint32_t u = values[0], v = values[1];
    const uint32_t du = static_cast<uint32_t>(gradients[0]);
    const uint32_t dv = static_cast<uint32_t>(gradients[1]);
    const uint8_t* tex = texels;
    const uint16_t* col = colours;
    for (; count > 0; --count, ++p) {
      // Row (v >> 16) & 255 is at byte offset ((v >> 16) & 255) * 256 = (v >> 8) & 0xFF00.
      *p = col[tex[((v >> 8) & 0xFF00u) | ((u >> 16) & 0xFFu)]];
      u += du;
      v += dv;
    }
  }
};

}  // namespace

void FillTexture16(const PixelTarget16& target, const ScreenVertex& a, const ScreenVertex& b,
                   const ScreenVertex& c, const uint8_t* texels, const uint16_t* colours) {
  TextureSpan span{texels, colours};
  detail::WalkTriangle(target, &a, &b, &c, span);
}

}  // namespace raster
