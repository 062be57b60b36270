// NRasterEngine16: the raster engine for frames of 15 or 16 bits per pixel. It implements the
// point mode, the six flat, Lambert and Gouraud modes (plain and transparent), the affine
// texture mode and the two frame operations; every other render mode draws nothing.
//
// Contract
// - shade[level][c] is palette colour c lit at level 0..63, in the target's pixel format;
//   UpdateTables builds it from the light source (lights[0]), the ambient light (lights[8])
//   and the ambient's specularity, and leaves it unchanged when either light is missing.
//   Before the first UpdateTables with both lights every entry is 0 (black).
// - A vertex intensity gives level intensity >> 23; levels above 63 draw as 63 and levels
//   below 0 as 0 (a vertex facing the light exactly reaches 64).
// - The engine draws only into a target of depth 15 or 16 whose rows are width pixels; with
//   any other target (or none) every drawing and frame operation does nothing.
// - Triangle modes use the first three references of a face and draw nothing for a face with
//   fewer; DrawTexture draws nothing unless `texture` names a 256 x 256 x 8 bitmap.
// - halfMask is 0xF7DE for 5-6-5 targets and 0x7BDE for 5-5-5 ones, so the 50 % mixes of the
//   transparent modes and the frame effects never carry between channels.
#pragma once

#include <cstdint>

#include "raster/fillers16.h"
#include "raster/pixel_target16.h"
#include "raster/raster_engine.h"
#include "raster/shade_table.h"

class NRasterEngine16 : public NRasterEngine {
 public:
  uint16_t halfMask = raster::Pixel565::kHalfMask;
  uint16_t shade[raster::kShadeLevels][raster::kShadeColours] = {};

  NRasterEngine16();
  char* DefaultName() override;  // "raster engine 16 bit"

  int UpdateTables() override;
  void FinishFrame(uint32_t worldFlags) override;
  void PrepareFrame(uint32_t worldFlags) override;

  void DrawVertices(const NFace* face) override;
  void DrawFilled(const NFace* face) override;
  void DrawFilledLambert(const NFace* face) override;
  void DrawFilledGouraud(const NFace* face) override;
  void DrawFilledTransparent(const NFace* face) override;
  void DrawFilledLambertTransparent(const NFace* face) override;
  void DrawFilledGouraudTransparent(const NFace* face) override;
  void DrawTexture(const NFace* face) override;

  // The shade level of an intensity, clamped to 0..63.
  static int Level(int32_t intensity) {
    const int level = intensity >> 23;
    return level < 0 ? 0 : level > 63 ? 63 : level;
  }

 private:
  // Per colour, the shade levels as the Gouraud fillers index them (fillers16.h).
  uint16_t levelColumns_[raster::kShadeColours][raster::kLevelColumnSize] = {};

  // The target as the fillers see it; false when nothing can be drawn into it.
  bool Target16(raster::PixelTarget16* out);
  // The first three vertices of a face; false for a face with fewer.
  static bool Triangle(const NFace* face, raster::ScreenVertex out[3], bool texture = false);
  void BuildLevelColumns();
  template <class Format>
  void DrawFlatBlend(const NFace* face, uint16_t value);
};
