// NRasterEngine16: the raster engine for frames of 15 or 16 bits per pixel. It draws every
// render mode and the two frame operations. In classic mode (core/classic_mode.h) it draws only
// the eight original modes (vertices, the six flat, Lambert and Gouraud modes plain and
// transparent, the affine texture) and nothing for the other 43.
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
// - Outside classic mode: the wireframe modes draw the face's closed outline (wireframe16.h),
//   the transparent and soft ones each shared edge once per frame, and the transparent one
//   mixes each pixel at most once per frame (BeginFrame starts a frame);
//   the "Carva" modes draw as their other words say (Carva alone as Filled); every other mode
//   goes through the shaded filler family (shaded_span16.h), with the maps of
//   surface_maps16.h. A texture mode whose texture is missing or not 256 x 256 x 8 draws
//   nothing; a missing bump or light map leaves the lighting as it is; a missing environment
//   is replaced by the built-in one.
// - Corners (raster_engine.h): BeginFrame sets drawsCorners for the modes DrawCorners draws,
//   in an engine of exactly this class whose dispatch entry for the mode is still its own
//   operation (an engine derived from it, or a changed entry, draws through DrawFace).
// - Bands (raster_engine.h): with bands > 1, PrepareFrame and FinishFrame run their clear,
//   blur and softening by bands on the engine pool, and PrepareBands keeps one band engine per
//   band: a copy of the tables (made again only after UpdateTables), target, maps and lights,
//   sharing this engine's pixel stamps (allocated for the frame when it is drawn in bands),
//   with the frame's clip narrowed to its rows (given, or [height * i / n, height * (i + 1) / n)
//   of the clip's height; given rows that do not increase from 0 to the height are ignored) and its
//   own edge set and pixel stamps. Every operation writes only pixels inside its clip rows, so the
//   bands together write exactly the pixels one engine writes, in the same order per pixel.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "raster/edge_set.h"
#include "raster/fillers16.h"
#include "raster/pixel_stamps.h"
#include "raster/pixel_target16.h"
#include "raster/raster_engine.h"
#include "raster/shade_inputs16.h"
#include "raster/shade_table.h"
#include "raster/wireframe16.h"

class NRasterEngine16 : public NRasterEngine {
 public:
  uint16_t halfMask = raster::Pixel565::kHalfMask;
  uint16_t shade[raster::kShadeLevels][raster::kShadeColours] = {};

  NRasterEngine16();
  char* DefaultName() override;  // "raster engine 16 bit"

  int UpdateTables() override;
  void BeginFrame() override;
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

  void DrawWireframe(const NFace* face) override;
  void DrawWireframeTransparent(const NFace* face) override;
  void DrawWireframeSoft(const NFace* face) override;
  void DrawFilledPhong(const NFace* face) override;
  void DrawFilledPhongTransparent(const NFace* face) override;
  void DrawCarva(const NFace* face) override;
  void DrawCarvaLambert(const NFace* face) override;
  void DrawCarvaGouraud(const NFace* face) override;
  void DrawCarvaPhong(const NFace* face) override;
  void DrawCarvaTransparent(const NFace* face) override;
  void DrawCarvaLambertTransparent(const NFace* face) override;
  void DrawCarvaGouraudTransparent(const NFace* face) override;
  void DrawCarvaPhongTransparent(const NFace* face) override;
  void DrawTextureLambert(const NFace* face) override;
  void DrawTextureGouraud(const NFace* face) override;
  void DrawTexturePhong(const NFace* face) override;
  void DrawTextureTransparent(const NFace* face) override;
  void DrawTextureLightmap(const NFace* face) override;
  void DrawTextureChrome(const NFace* face) override;
  void DrawTextureBumpLightmap(const NFace* face) override;
  void DrawTextureBumpChrome(const NFace* face) override;
  void DrawTexturePers(const NFace* face) override;
  void DrawTexturePersLambert(const NFace* face) override;
  void DrawTexturePersGouraud(const NFace* face) override;
  void DrawTexturePersPhong(const NFace* face) override;
  void DrawTexturePersTransparent(const NFace* face) override;
  void DrawTexturePersLightmap(const NFace* face) override;
  void DrawTexturePersChrome(const NFace* face) override;
  void DrawTexturePersBumpLightmap(const NFace* face) override;
  void DrawTexturePersBumpChrome(const NFace* face) override;
  void DrawChrome(const NFace* face) override;
  void DrawChromeLambert(const NFace* face) override;
  void DrawChromeGouraud(const NFace* face) override;
  void DrawChromePhong(const NFace* face) override;
  void DrawChromeTransparent(const NFace* face) override;
  void DrawBump(const NFace* face) override;
  void DrawBumpLambert(const NFace* face) override;
  void DrawBumpGouraud(const NFace* face) override;
  void DrawBumpPhong(const NFace* face) override;
  void DrawBumpTransparent(const NFace* face) override;
  void DrawBumpChrome(const NFace* face) override;
  void DrawBumpLightmap(const NFace* face) override;

  int PrepareBands(const int32_t* firstRows = nullptr) override;
  NRasterEngine* Band(int index) override;
  // The plain filled, Lambert and Gouraud modes (opaque and transparent, and their "Carva"
  // forms) and the affine texture mode.
  void DrawCorners(int code, uint16_t colourWord, const raster::ScreenVertex* v) override;
  // The same modes for a run of records, with the target read once.
  void DrawCornerRun(const raster::CornerRecord* records, const uint32_t* indices,
                     size_t n) override;

  // The shade level of an intensity, clamped to 0..63.
  static int Level(int32_t intensity) {
    const int level = intensity >> 23;
    return level < 0 ? 0 : level > 63 ? 63 : level;
  }

 private:
  // Per colour, the shade levels as the Gouraud fillers index them (fillers16.h).
  uint16_t levelColumns_[raster::kShadeColours][raster::kLevelColumnSize] = {};
  // Brightness 0..256 of every palette colour, for the light maps.
  uint16_t luminance_[raster::kShadeColours] = {};
  raster::EdgeSet edges_;
  raster::PixelStamps stamps_;
  // A band engine's pixel stamps: the owning engine's, shared by all bands (each touches only
  // its own rows), with the owner's frame number; null outside bands.
  uint32_t* bandStamps_ = nullptr;
  uint32_t bandStampFrame_ = 0;
  // Rows the points mode may write: all of them, except in a band engine.
  int32_t pointTop_ = INT32_MIN, pointBottom_ = INT32_MAX;
  uint64_t tablesVersion_ = 1;  // changes with every UpdateTables
  uint64_t copiedVersion_ = 0;  // the version a band engine copied
  std::vector<std::unique_ptr<NRasterEngine16>> bandEngines_;
  int activeBands_ = 1;
  // Whether small triangles take the word-lane path (small_triangle16_avx512.h), asked once
  // by the constructor.
  bool smallLanes_ = false;

  void CopyInto(NRasterEngine16& band);
  // DrawCorners into a target already read.
  void DrawCornersTo(const raster::PixelTarget16& t, int code, uint16_t colourWord,
                     const raster::ScreenVertex* v);

  // The target as the fillers see it; false when nothing can be drawn into it.
  bool Target16(raster::PixelTarget16* out);
  // The first three vertices of a face; false for a face with fewer.
  static bool Triangle(const NFace* face, raster::ScreenVertex out[3], bool texture = false);
  void BuildLevelColumns();
  void BuildLuminance();
  // The wireframe modes: the closed outline of all the face's vertices.
  void DrawOutline(const NFace* face, raster::WireStyle style);
  // A mode of the shaded filler family, by its code.
  void DrawShaded(const NFace* face, int code);
  template <class Format>
  void DrawFlatBlend(const NFace* face, uint16_t value);
};
