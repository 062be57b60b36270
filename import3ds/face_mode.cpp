#include "import3ds/face_mode.h"

namespace {
// Render mode codes of the raster engine's mode table.
constexpr uint8_t kFilledLambert = 6, kFilledGouraud = 7;
constexpr uint8_t kFilledLambertTransparent = 10, kFilledGouraudTransparent = 11;
constexpr uint8_t kTextureLambert = 14, kTextureGouraud = 15, kTextureTransparent = 17;
}  // namespace

uint8_t Choose3DSFaceMode(const N3DSFaceLook& look) {
  if (look.textured) {
    // The texture family has one transparent form, without lighting.
    if (look.transparent) return kTextureTransparent;
    return look.smoothed ? kTextureGouraud : kTextureLambert;
  }
  if (look.transparent)
    return look.smoothed ? kFilledGouraudTransparent : kFilledLambertTransparent;
  return look.smoothed ? kFilledGouraud : kFilledLambert;
}
