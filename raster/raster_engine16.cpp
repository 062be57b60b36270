#include "raster/raster_engine16.h"

#include "imaging/bitmap.h"
#include "imaging/frame.h"
#include "raster/frame_effects16.h"
#include "scene/light_values.h"

using raster::PixelTarget16;
using raster::ScreenVertex;

namespace {

constexpr int kFullLevel = 32;  // ambient plus full light: the plain filled modes
constexpr int32_t kTextureSize = 256;

bool Is16BitFormat(int32_t format) { return (format & 0xFF) == 15 || (format & 0xFF) == 16; }

// Texture coordinates sit on another cache line of the vertex record than the screen
// position and intensity, so only the texture mode reads them.
ScreenVertex FromVertex(const NVertex& v, bool texture) {
  ScreenVertex s;
  s.screenX = v.screenX;
  s.screenY = v.screenY;
  s.intensity = v.intensity;
  if (texture) {
    s.textureU = v.textureU;
    s.textureV = v.textureV;
  }
  return s;
}

}  // namespace

NRasterEngine16::NRasterEngine16() { pixelFormat = 16; }

char* NRasterEngine16::DefaultName() {
  SetName("raster engine 16 bit");
  return name;
}

int NRasterEngine16::UpdateTables() {
  const NLightValues* light = lights[0];
  const NLightValues* ambient = lights[kAmbientSlot];
  if (!light || !ambient) return 1;
  const raster::Rgb8 l{light->colour.red, light->colour.green, light->colour.blue};
  const raster::Rgb8 a{ambient->colour.red, ambient->colour.green, ambient->colour.blue};
  const int32_t s = ambient->specularity;
  for (int level = 0; level < raster::kShadeLevels; ++level)
    for (int c = 0; c < raster::kShadeColours; ++c) {
      const NColour p = palette.colours[c];
      const raster::Rgb8 lit = raster::ShadeColour(level, a, l, s, {p.red, p.green, p.blue});
      NColour out;
      out.red = lit.r, out.green = lit.g, out.blue = lit.b;
      shade[level][c] = static_cast<uint16_t>(NPalette::PixelValue(out, pixelFormat));
    }
  BuildLevelColumns();
  return 1;
}

void NRasterEngine16::BuildLevelColumns() {
  for (int c = 0; c < raster::kShadeColours; ++c) {
    uint16_t* col = levelColumns_[c];
    for (int i = 0; i < 64; ++i) col[i] = shade[i][c];
    for (int i = 64; i < 96; ++i) col[i] = shade[63][c];  // at or above the brightest level
    for (int i = 96; i < 128; ++i) col[i] = shade[0][c];  // just below zero
  }
}

bool NRasterEngine16::Target16(PixelTarget16* out) {
  if (!target || !target->pixels || !Is16BitFormat(target->depth)) return false;
  // Rows are `width` pixels; the frame's current size bounds every write even if it changed
  // since the last SetTarget or BeginFrame.
  if (int64_t(target->pitch) < int64_t(target->width) * 2) return false;
  halfMask = raster::HalfMaskForFormat(target->depth);
  PixelTarget16 t;
  t.pixels = reinterpret_cast<uint16_t*>(target->pixels);
  t.pitchPixels = target->width;
  t.width = target->width < width ? target->width : width;
  t.height = target->height < height ? target->height : height;
  t.clipLeft = clip.x0, t.clipTop = clip.y0, t.clipRight = clip.x1, t.clipBottom = clip.y1;
  *out = raster::ClampClip(t);
  return true;
}

bool NRasterEngine16::Triangle(const NFace* face, ScreenVertex out[3], bool texture) {
  if (!face || face->vertexCount < 3) return false;
  for (int i = 0; i < 3; ++i) {
    const NVertex* v = face->vertices[i].vertex;
    if (!v) return false;
    out[i] = FromVertex(*v, texture);
  }
  return true;
}

void NRasterEngine16::PrepareFrame(uint32_t worldFlags) {
  PixelTarget16 t;
  if (!(worldFlags & raster::kFrameClear) || !Target16(&t)) return;
  raster::ClearFrame16(t.pixels, int64_t(t.pitchPixels) * t.height);
}

void NRasterEngine16::FinishFrame(uint32_t worldFlags) {
  PixelTarget16 t;
  if (!Target16(&t)) return;
  const uint16_t* other = t.pixels;
  if (second && second != target) {
    // Blur only with a second frame of the same layout; otherwise the frame mixes with
    // itself, as it does when no second frame is given.
    const bool same = second->pixels && second->depth == target->depth &&
                      second->width == target->width && second->height >= target->height;
    if (same) other = reinterpret_cast<const uint16_t*>(second->pixels);
  }
  raster::FinishFrame16(worldFlags, t.pixels, other, t.pitchPixels, t.height, halfMask);
}

void NRasterEngine16::DrawVertices(const NFace* face) {
  if (!face || !target || !Is16BitFormat(target->depth)) return;
  const uint16_t value = shade[kFullLevel][face->Colour()];
  for (int i = 0; i < face->vertexCount; ++i) {
    const NVertex* v = face->vertices[i].vertex;
    if (!v) continue;
    target->PlotTested(v->screenX >> 16, v->screenY, 0, static_cast<uint32_t>(v->depth), value);
  }
}

void NRasterEngine16::DrawFilled(const NFace* face) {
  PixelTarget16 t;
  ScreenVertex v[3];
  if (!Target16(&t) || !Triangle(face, v)) return;
  raster::FillFlat16(t, v[0], v[1], v[2], shade[kFullLevel][face->Colour()]);
}

void NRasterEngine16::DrawFilledLambert(const NFace* face) {
  PixelTarget16 t;
  ScreenVertex v[3];
  if (!Target16(&t) || !Triangle(face, v)) return;
  raster::FillFlat16(t, v[0], v[1], v[2], shade[Level(v[0].intensity)][face->Colour()]);
}

void NRasterEngine16::DrawFilledGouraud(const NFace* face) {
  PixelTarget16 t;
  ScreenVertex v[3];
  if (!Target16(&t) || !Triangle(face, v)) return;
  raster::FillGouraud16(t, v[0], v[1], v[2], levelColumns_[face->Colour()]);
}

template <class Format>
void NRasterEngine16::DrawFlatBlend(const NFace* face, uint16_t value) {
  PixelTarget16 t;
  ScreenVertex v[3];
  if (!Target16(&t) || !Triangle(face, v)) return;
  raster::FillFlatBlend16<Format>(t, v[0], v[1], v[2], value);
}

void NRasterEngine16::DrawFilledTransparent(const NFace* face) {
  if (!face) return;
  const uint16_t value = shade[kFullLevel][face->Colour()];
  if (target && (target->depth & 0xFF) == 15)
    DrawFlatBlend<raster::Pixel555>(face, value);
  else
    DrawFlatBlend<raster::Pixel565>(face, value);
}

void NRasterEngine16::DrawFilledLambertTransparent(const NFace* face) {
  if (!face || face->vertexCount < 1 || !face->vertices[0].vertex) return;
  const uint16_t value = shade[Level(face->vertices[0].vertex->intensity)][face->Colour()];
  if (target && (target->depth & 0xFF) == 15)
    DrawFlatBlend<raster::Pixel555>(face, value);
  else
    DrawFlatBlend<raster::Pixel565>(face, value);
}

void NRasterEngine16::DrawFilledGouraudTransparent(const NFace* face) {
  PixelTarget16 t;
  ScreenVertex v[3];
  if (!Target16(&t) || !Triangle(face, v)) return;
  if ((target->depth & 0xFF) == 15)
    raster::FillGouraudBlend16<raster::Pixel555>(t, v[0], v[1], v[2],
                                                 levelColumns_[face->Colour()]);
  else
    raster::FillGouraudBlend16<raster::Pixel565>(t, v[0], v[1], v[2],
                                                 levelColumns_[face->Colour()]);
}

void NRasterEngine16::DrawTexture(const NFace* face) {
  PixelTarget16 t;
  ScreenVertex v[3];
  if (!textureMaps || !Target16(&t) || !Triangle(face, v, true)) return;
  const NBitmap* map = textureMaps->Get(face->Texture());
  // Only a 256 x 256 picture of 8-bit indices can be addressed by the wrapped texel offsets.
  if (!map || !map->pixels || map->width != kTextureSize || map->height != kTextureSize ||
      map->depth != 8 || map->pitch != kTextureSize)
    return;
  raster::FillTexture16(t, v[0], v[1], v[2], map->pixels, shade[0]);
}
