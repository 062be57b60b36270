/*
 * Draws faces into a 15 or 16 bit frame through colour tables prepared in advance. UpdateTables
 * mixes the palette with the lights into packed pixels, and the drawing operations look them up by
 * light level and colour. Faces arrive either as NFace through the Draw operations or as bare
 * corner records through DrawCorners and DrawCornerRun; both ways check the target with Target16
 * and end in the same fillers. For drawing in bands, UpdateTables and BeginFrame must come before
 * PrepareBands, since the band engines receive copies of the tables, the corner flags and the
 * frame number.
 */
#include "raster/raster_engine16.h"

#include "core/classic_mode.h"
#include "core/worker_pool.h"
#include "imaging/bitmap.h"
#include "imaging/frame.h"

#include <cstring>
#include <new>
#include <typeinfo>
#include "raster/frame_effects16.h"
#include "raster/small_triangle16.h"
#include "raster/small_triangle16_avx512.h"
#include "raster/surface_maps16.h"
#include "scene/light_values.h"

using raster::PixelTarget16;
using raster::ScreenVertex;

namespace {

// As a row of shade, this is the level that Level() gives for an intensity of 32 << 23.
constexpr int kFullLevel = 32;  // ambient plus full light: the plain filled modes
constexpr int32_t kTextureSize = 256;

// Only the low byte of the format counts: 0x10F passes as 15, while 32 is refused.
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

// Everything the shaded modes may read. Camera-space normals are turned into 2^20 fixed point
// with their components clamped, since normals read from files may hold any value.
ScreenVertex FromVertexFull(const NVertex& v) {
  ScreenVertex s = FromVertex(v, true);
  // The clamp also keeps the conversion defined: 100 * 2^20 = 104857600 fits in int32_t, whereas
  // casting a double beyond that type's range is undefined. A component of 0.5 becomes 524288.
  auto fixed = [](double n) {
    if (!(n > -100.0)) return -100 * raster::kNormalOne;  // also NaN
    if (n > 100.0) return 100 * raster::kNormalOne;
    return static_cast<int32_t>(n * raster::kNormalOne);
  };
  s.chromeU = v.chromeU;
  s.chromeV = v.chromeV;
  s.normalX = fixed(v.cameraNormal.x);
  s.normalY = fixed(v.cameraNormal.y);
  s.normalZ = fixed(v.cameraNormal.z);
  s.cameraZ = v.camera.z;
  return s;
}

// Bitmap number index of a list when it is a 256 x 256 picture of 8-bit indices, the only
// layout the wrapped texel offsets can address; otherwise null.
const uint8_t* SquareMap(const NBitmapList* list, int index) {
  if (!list) return nullptr;
  const NBitmap* map = list->Get(index);
  if (!map || !map->pixels || map->width != kTextureSize || map->height != kTextureSize ||
      map->depth != 8 || map->pitch != kTextureSize)
    return nullptr;
  return map->pixels;
}

}  // namespace

NRasterEngine16::NRasterEngine16() {
  pixelFormat = 16;
  smallLanes_ = raster::detail::SmallTrianglesHaveWordLanes();
  // Every mode from the filled family on goes through the triangle walker (Carva through the
  // filled modes), which draws rows A.y .. C.y - 1 and nothing for zero height; code 0 and the
  // unused codes draw nothing; points and outlines may touch any row of any vertex.
  for (int code = 0; code < raster::kDispatchEntries; ++code)
    faceRows[code] = code == 0 || code > 50 ? kRowsNone : code >= 5 ? kRowsTriangle : kRowsAll;
}

char* NRasterEngine16::DefaultName() {
  SetName("raster engine 16 bit");
  return name;
}

int NRasterEngine16::UpdateTables() {
  // Raised before the light check because luminance_ is rebuilt even when a light is missing, and
  // the band engines copy it only when they see a new version.
  ++tablesVersion_;
  BuildLuminance();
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
      // The entries are finished pixels, so a change of pixelFormat reaches the drawing only after
      // another UpdateTables.
      shade[level][c] = static_cast<uint16_t>(NPalette::PixelValue(out, pixelFormat));
    }
  // Has to follow the loop above, as it copies out of shade.
  BuildLevelColumns();
  return 1;
}

void NRasterEngine16::BuildLuminance() {
  for (int c = 0; c < raster::kShadeColours; ++c) {
    const NColour p = palette.colours[c];
    // The weights add up to 256 and the 128 rounds, so white gives (255 * 256 + 128) >> 8 = 255.
    const int y = (p.red * 77 + p.green * 151 + p.blue * 28 + 128) >> 8;  // 0..255
    // Stretches 255 to 256 so that full brightness is an exact power of two: 255 + 1 = 256, 128 +
    // 1 = 129, and 127 stays 127.
    luminance_[c] = static_cast<uint16_t>(y + (y >> 7));                  // 0..256
  }
}

namespace {

// The modes DrawCorners draws, by code.
bool CornerMode(int code) {
  // Keep this list in step with the switch in DrawCornersTo: a code accepted here without a case
  // there would reach the default branch and draw nothing.
  switch (code) {
    case 5:
    case 6:
    case 7:
    case 9:
    case 10:
    case 11:
    case 13:
    case 43:
    case 44:
    case 45:
    case 47:
    case 48:
    case 49:
      return true;
    default:
      return false;
  }
}

}  // namespace

void NRasterEngine16::BeginFrame() {
  NRasterEngine::BeginFrame();
  edges_.NewFrame();
  // The exact type is compared because a derived class may override a Draw operation, and the
  // corner path would go round that override.
  const bool own = typeid(*this) == typeid(NRasterEngine16);
  const DrawOperation* slots = SlotOperations();
  for (int code = 0; code < raster::kDispatchEntries; ++code) {
    // The row is tested before its slot serves as an index. The flag is worked out here, so a
    // dispatch entry changed in the middle of a frame is compared again only at the next
    // BeginFrame.
    const raster::RenderModeRow* row = raster::FindRenderMode(code);
    drawsCorners[code] = own && row && CornerMode(code) &&
                         dispatch[code] == slots[row->slot - raster::kFirstDrawingSlot];
  }
}

void NRasterEngine16::DrawCorners(int code, uint16_t colourWord, const ScreenVertex* v) {
  PixelTarget16 t;
  if (Target16(&t)) DrawCornersTo(t, code, colourWord, v);
}

void NRasterEngine16::DrawCornerRun(const raster::CornerRecord* records, const uint32_t* indices,
                                    size_t n) {
  PixelTarget16 t;
  if (!Target16(&t)) return;
  // The modes of the small Gouraud run: the Gouraud mode, and its "Carva" form outside
  // classic mode (where that form draws nothing, as DrawCornersTo has it).
  const uint64_t modes = (uint64_t(1) << 7) | (IsClassicMode() ? 0 : uint64_t(1) << 45);
  // Each pass takes as many faces as it can from position i in one call, then draws one face
  // singly, so the loop moves on even when the fast call takes none. With n = 5 and a first run of
  // 3, face 3 is drawn alone and the fast call resumes at face 4.
  size_t i = 0;
  while (i < n) {
    // Runs of small Gouraud faces, most of a detailed mesh, are drawn without a call each;
    // every other face one by one as DrawCorners draws it.
    if (smallLanes_)
      i += raster::detail::FillGouraudSmallRun16Lanes(t, records, indices + i, n - i, modes,
                                                      &levelColumns_[0][0]);
    // The run may have used up the rest of the indices; without this test the next line would read
    // past their end.
    if (i == n) return;
    const raster::CornerRecord& c = records[indices[i++]];
    ScreenVertex v[3];
    raster::ReadCornerVertices(c, v);
    DrawCornersTo(t, c.mode, c.colour, v);
  }
}

void NRasterEngine16::DrawCornersTo(const PixelTarget16& t, int code, uint16_t colourWord,
                                    const ScreenVertex* v) {
  // The filled modes take the low byte as the palette colour, while the texture mode takes the low
  // 14 bits as a map number: 0x4105 means colour 5 or map 261.
  const uint8_t colour = static_cast<uint8_t>(colourWord & 0xFF);
  // target is read without a null test, so Target16 must have succeeded first, as it has in both
  // callers.
  const bool fives = (target->depth & 0xFF) == 15;
  switch (code) {
    // The codes from 43 up check classic mode and then fall into the plain case, so outside
    // classic mode both forms write the same pixels.
    case 43:
      if (IsClassicMode()) return;
      [[fallthrough]];
    case 5:
      raster::FillFlat16(t, v[0], v[1], v[2], shade[kFullLevel][colour]);
      return;
    case 44:
      if (IsClassicMode()) return;
      [[fallthrough]];
    case 6:
      // The whole face takes the level of the first corner as given, before any sorting by row.
      raster::FillFlat16(t, v[0], v[1], v[2], shade[Level(v[0].intensity)][colour]);
      return;
    case 45:
      if (IsClassicMode()) return;
      [[fallthrough]];
    case 7: {
      // Most faces of a detailed mesh are small: they go straight to the small path, sorted
      // as FillGouraud16 would sort them.
      const ScreenVertex *a = v, *b = v + 1, *c = v + 2;
      // Only the three local pointers change places; v keeps its order, which is why the general
      // filler below can still be given v[0] to v[2].
      raster::detail::SortByRow(a, b, c);
      if (smallLanes_ && raster::detail::IsSmallTriangle(a, b, c))
        raster::detail::FillGouraudSmall16Lanes(t, a, b, c, levelColumns_[colour]);
      else
        raster::FillGouraud16(t, v[0], v[1], v[2], levelColumns_[colour]);
      return;
    }
    case 47:
    case 48:
      if (IsClassicMode()) return;
      [[fallthrough]];
    case 9:
    case 10: {
      // Four codes share this case, so the Lambert pair has to be told apart from the pair drawn
      // at full level.
      const bool lambert = code == 10 || code == 48;
      const uint16_t value = shade[lambert ? Level(v[0].intensity) : kFullLevel][colour];
      if (fives)
        raster::FillFlatBlend16<raster::Pixel555>(t, v[0], v[1], v[2], value);
      else
        raster::FillFlatBlend16<raster::Pixel565>(t, v[0], v[1], v[2], value);
      return;
    }
    case 49:
      if (IsClassicMode()) return;
      [[fallthrough]];
    case 11:
      if (fives)
        raster::FillGouraudBlend16<raster::Pixel555>(t, v[0], v[1], v[2], levelColumns_[colour]);
      else
        raster::FillGouraudBlend16<raster::Pixel565>(t, v[0], v[1], v[2], levelColumns_[colour]);
      return;
    case 13: {
      if (!textureMaps) return;
      const NBitmap* map = textureMaps->Get(colourWord & 0x3FFF);
      if (!map || !map->pixels || map->width != kTextureSize || map->height != kTextureSize ||
          map->depth != 8 || map->pitch != kTextureSize)
        return;
      // shade[0] points at the start of the whole table; the rows of the other levels follow it in
      // memory without gaps.
      raster::FillTexture16(t, v[0], v[1], v[2], map->pixels, shade[0]);
      return;
    }
    default:
      return;
  }
}

void NRasterEngine16::BuildLevelColumns() {
  // Turns shade round so that the levels of one colour lie side by side, and pads them to 128
  // entries. An index taken modulo 128 may then run up to 32 levels past either end without a
  // clamp: level 64 reads shade[63], and level -1 becomes 127 and reads shade[0].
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
  // A side effect callers depend on: DrawOutline, DrawShaded and FinishFrame use halfMask after
  // this call, so it always matches the depth of the current target.
  halfMask = raster::HalfMaskForFormat(target->depth);
  PixelTarget16 t;
  t.pixels = reinterpret_cast<uint16_t*>(target->pixels);
  t.pitchPixels = target->width;
  // The smaller of the two sizes wins: an engine set to 640 x 480 with a 320 x 200 target draws
  // within 320 x 200.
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
    // Records before the null one are already filled in at this point, so the caller may use out
    // only when the result is true.
    if (!v) return false;
    // Field by field into the caller's fresh records: a record built aside and copied in makes
    // the copy's wide loads wait for the narrow stores just made (about half the time of a
    // small triangle).
    out[i].screenX = v->screenX;
    out[i].screenY = v->screenY;
    out[i].intensity = v->intensity;
    if (texture) {
      out[i].textureU = v->textureU;
      out[i].textureV = v->textureV;
    }
  }
  return true;
}

void NRasterEngine16::PrepareFrame(uint32_t worldFlags) {
  PixelTarget16 t;
  // Without the clear flag the target is not even examined. The clear ignores the clip and covers
  // full rows, for example 640 * 480 = 307200 pixels.
  if (!(worldFlags & raster::kFrameClear) || !Target16(&t)) return;
  if (bands > 1)
    raster::ClearFrame16InBands(t.pixels, t.pitchPixels, t.height, bands, EnginePool());
  else
    raster::ClearFrame16(t.pixels, int64_t(t.pitchPixels) * t.height);
}

// Pointers and small settings are copied on every call, and the band does not own what they point
// to. The large tables are copied only when their version has changed. The clip is left out,
// because PrepareBands gives each band its own.
void NRasterEngine16::CopyInto(NRasterEngine16& band) {
  band.target = target;
  band.second = second;
  band.textureMaps = textureMaps;
  band.bumpMaps = bumpMaps;
  band.lightMaps = lightMaps;
  for (int i = 0; i < kLightSlots; ++i) band.lights[i] = lights[i];
  band.width = width;
  band.height = height;
  band.pixelFormat = pixelFormat;
  band.halfMask = halfMask;
  // The corner flags are copied rather than worked out again, since BeginFrame is not called on
  // the band engines here.
  for (int i = 0; i < raster::kDispatchEntries; ++i) {
    band.dispatch[i] = dispatch[i];
    band.faceRows[i] = faceRows[i];
    band.drawsCorners[i] = drawsCorners[i];
  }
  // Versions start at 1 and copiedVersion_ at 0, so a new band engine copies the tables the first
  // time even if UpdateTables has never run. Writing to shade directly leaves the version alone
  // and does not reach a band that already has its copy.
  if (band.copiedVersion_ != tablesVersion_) {
    band.palette.Assign(palette);
    std::memcpy(band.shade, shade, sizeof shade);
    std::memcpy(band.levelColumns_, levelColumns_, sizeof levelColumns_);
    std::memcpy(band.luminance_, luminance_, sizeof luminance_);
    band.copiedVersion_ = tablesVersion_;
  }
}

int NRasterEngine16::PrepareBands(const int32_t* firstRows) {
  // Reset first so that every early return, including the one for lack of memory, leaves Band()
  // handing out this engine. A result of 1 tells the caller the same.
  activeBands_ = 1;
  // The clip's bottom row is inclusive: y0 = 0 and y1 = 479 make 480 rows.
  const int32_t rows = clip.y1 - clip.y0 + 1;
  int n = bands;
  if (n <= 1 || rows <= 1 || !target) return 1;
  // Given rows need n + 1 entries counted from the top of the clip, such as 0, 100, 200, 350, 480
  // for four bands over 480 rows. Strict increase means no band is empty, so n cannot exceed rows
  // when they are accepted.
  if (firstRows) {
    bool valid = firstRows[0] == 0 && firstRows[n] == rows;
    for (int i = 0; valid && i < n; ++i) valid = firstRows[i] < firstRows[i + 1];
    if (!valid) firstRows = nullptr;
  }
  // An even split of 3 rows into 8 bands would leave some empty, so n drops to 3.
  if (!firstRows && n > rows) n = rows;
  // The list only grows, so band engines and their copied tables are kept from frame to frame,
  // even when fewer bands are used for a while.
  if (static_cast<int>(bandEngines_.size()) < n) bandEngines_.resize(static_cast<size_t>(n));
  // One set of pixel stamps for all bands: the transparent outlines of a frame mix each pixel
  // once whichever band draws it.
  PixelTarget16 t;
  uint32_t* stamps =
      Target16(&t) ? stamps_.For(int64_t(t.pitchPixels) * t.height, edges_.Frame()) : nullptr;
  for (int i = 0; i < n; ++i) {
    std::unique_ptr<NRasterEngine16>& band = bandEngines_[static_cast<size_t>(i)];
    if (!band) band.reset(new (std::nothrow) NRasterEngine16);
    if (!band) return 1;  // no memory: this engine draws alone
    CopyInto(*band);
    // Each band remembers its own edges: one that crosses several bands must be drawn once by each
    // of them, as each writes only its own rows.
    band->edges_.NewFrame();
    // Keeps a band engine from dividing its work again.
    band->bands = 1;
    // Each band ends one row before the next begins, as both come from the same formula. Ten rows
    // in three bands give 0..2, 3..5 and 6..9. The product is taken in 64 bits so that it cannot
    // overflow.
    const int32_t top =
        clip.y0 + (firstRows ? firstRows[i] : static_cast<int32_t>(int64_t(rows) * i / n));
    const int32_t bottom =
        clip.y0 +
        (firstRows ? firstRows[i + 1] : static_cast<int32_t>(int64_t(rows) * (i + 1) / n)) - 1;
    band->clip = NRect32(clip.x0, top, clip.x1, bottom);
    // DrawVertices plots straight into the frame without going through the clip of Target16, so it
    // needs the row limits separately.
    band->pointTop_ = top;
    band->pointBottom_ = bottom;
    band->bandStamps_ = stamps;
    // The bands share one set of stamps and so must mark it with one number, the owner's, rather
    // than with the count of their own edge sets.
    band->bandStampFrame_ = edges_.Frame();
  }
  // Set only now, when every band engine exists and is filled in.
  activeBands_ = n;
  return n;
}

NRasterEngine* NRasterEngine16::Band(int index) {
  // An index out of range gives this engine instead of null. The band engines stay owned by
  // bandEngines_, so the caller must not delete the result.
  if (activeBands_ <= 1 || index < 0 || index >= activeBands_) return this;
  return bandEngines_[static_cast<size_t>(index)].get();
}

void NRasterEngine16::FinishFrame(uint32_t worldFlags) {
  PixelTarget16 t;
  // Besides checking the target, which is read without a null test below, this sets the halfMask
  // passed to the frame effects.
  if (!Target16(&t)) return;
  const uint16_t* other = t.pixels;
  if (second && second != target) {
    // Blur only with a second frame of the same layout; otherwise the frame mixes with
    // itself, as it does when no second frame is given.
    const bool same = second->pixels && second->depth == target->depth &&
                      second->width == target->width && second->height >= target->height;
    if (same) other = reinterpret_cast<const uint16_t*>(second->pixels);
  }
  // Uses the requested number of bands, not activeBands_, so these effects run in bands even when
  // PrepareBands fell back to a single engine.
  if (bands > 1)
    raster::FinishFrame16InBands(worldFlags, t.pixels, other, t.pitchPixels, t.height, halfMask,
                                 bands, EnginePool());
  else
    raster::FinishFrame16(worldFlags, t.pixels, other, t.pitchPixels, t.height, halfMask);
}

void NRasterEngine16::DrawVertices(const NFace* face) {
  if (!face || !target || !Is16BitFormat(target->depth)) return;
  const uint16_t value = shade[kFullLevel][face->Colour()];
  // Goes through all vertices of the face, not just the first three, and passes over missing ones,
  // so a face with one or two vertices still shows its points.
  for (int i = 0; i < face->vertexCount; ++i) {
    const NVertex* v = face->vertices[i].vertex;
    if (!v || v->screenY < pointTop_ || v->screenY > pointBottom_) continue;
    // The column is 16.16 fixed point, so 0x000A8000 lands in column 10; the row is already a
    // whole number.
    target->PlotTested(v->screenX >> 16, v->screenY, 0, static_cast<uint32_t>(v->depth), value);
  }
}

void NRasterEngine16::DrawFilled(const NFace* face) {
  PixelTarget16 t;
  ScreenVertex v[3];
  // Triangle also rejects a null face, which is why face->Colour() needs no test of its own below.
  // The other triangle operations rely on this too.
  if (!Target16(&t) || !Triangle(face, v)) return;
  raster::FillFlat16(t, v[0], v[1], v[2], shade[kFullLevel][face->Colour()]);
}

void NRasterEngine16::DrawFilledLambert(const NFace* face) {
  PixelTarget16 t;
  ScreenVertex v[3];
  if (!Target16(&t) || !Triangle(face, v)) return;
  // One level for the whole face, from its first vertex: an intensity of 0x0C000000 gives level
  // 24.
  raster::FillFlat16(t, v[0], v[1], v[2], shade[Level(v[0].intensity)][face->Colour()]);
}

void NRasterEngine16::DrawFilledGouraud(const NFace* face) {
  PixelTarget16 t;
  ScreenVertex v[3];
  if (!Target16(&t) || !Triangle(face, v)) return;
  // Intensities are handed over as they are, without Level(); the padded ends of the column stand
  // in for that clamp.
  raster::FillGouraud16(t, v[0], v[1], v[2], levelColumns_[face->Colour()]);
}

// Format must match the depth of the target, because two packed pixels are mixed and the channel
// boundaries differ between 5-5-5 and 5-6-5. The callers choose it, and value is already a packed
// pixel.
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
  // With no target this takes the second branch, where Target16 fails and nothing is drawn.
  if (target && (target->depth & 0xFF) == 15)
    DrawFlatBlend<raster::Pixel555>(face, value);
  else
    DrawFlatBlend<raster::Pixel565>(face, value);
}

void NRasterEngine16::DrawFilledLambertTransparent(const NFace* face) {
  // The first vertex is read before Triangle has checked the face, so it is tested here. A face
  // with one or two vertices passes this line and is stopped in DrawFlatBlend.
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
  // The order matters: the face is asked for its texture number only after Triangle has found it
  // usable.
  if (!textureMaps || !Target16(&t) || !Triangle(face, v, true)) return;
  const NBitmap* map = textureMaps->Get(face->Texture());
  // Only a 256 x 256 picture of 8-bit indices can be addressed by the wrapped texel offsets.
  if (!map || !map->pixels || map->width != kTextureSize || map->height != kTextureSize ||
      map->depth != 8 || map->pitch != kTextureSize)
    return;
  raster::FillTexture16(t, v[0], v[1], v[2], map->pixels, shade[0]);
}

void NRasterEngine16::DrawOutline(const NFace* face, raster::WireStyle style) {
  PixelTarget16 t;
  if (IsClassicMode() || !face || face->vertexCount < 2 || !Target16(&t)) return;
  const uint16_t value = shade[kFullLevel][face->Colour()];
  const int n = face->vertexCount;
  // Two vertices are one edge, not a pair of opposite ones.
  const int edges = n == 2 ? 1 : n;
  const bool band = bandStamps_ != nullptr;
  // Only the blending style needs stamps. A band takes the shared set prepared by PrepareBands,
  // while an engine drawing alone asks for its own, sized for the whole frame.
  uint32_t* stamps = style != raster::WireStyle::kBlend ? nullptr
                     : band                             ? bandStamps_
                            : stamps_.For(int64_t(t.pitchPixels) * t.height, edges_.Frame());
  const uint32_t frame = band ? bandStampFrame_ : edges_.Frame();
  for (int i = 0; i < edges; ++i) {
    const NVertex* a = face->vertices[i].vertex;
    // The remainder closes the outline: a triangle gives the edges 0-1, 1-2 and 2-0.
    const NVertex* b = face->vertices[(i + 1) % n].vertex;
    if (!a || !b) continue;
    // Edges are recognised by the addresses of their two vertices, so faces share an edge only if
    // they refer to the same vertex objects. The face drawn first then decides the edge's colour,
    // whereas solid edges are drawn again and the last face wins.
    if (style != raster::WireStyle::kSolid && !edges_.FirstTime(a, b)) continue;
    raster::DrawEdge16(t, FromVertex(*a, false), FromVertex(*b, false), value, style, halfMask,
                       stamps, frame);
  }
}

void NRasterEngine16::DrawShaded(const NFace* face, int code) {
  if (IsClassicMode() || !face) return;
  const raster::ShadedFiller filler = raster::ShadedFillerForMode(code);
  const raster::RenderModeRow* row = raster::FindRenderMode(code);
  PixelTarget16 t;
  // The mode must be known to both lookups, and Target16 must succeed before halfMask is read
  // further down.
  if (!filler || !row || !Target16(&t) || face->vertexCount < 3) return;
  ScreenVertex v[3];
  for (int i = 0; i < 3; ++i) {
    const NVertex* p = face->vertices[i].vertex;
    if (!p) return;
    v[i] = FromVertexFull(*p);
  }
  const uint32_t features = row->features;
  raster::ShadeInputs in;
  // columns and rows hold the same pixels in two layouts, one ordered by colour and one by level.
  in.columns = &levelColumns_[0][0];
  in.rows = &shade[0][0];
  in.colour = face->Colour();
  // Clamped here because it is a single value for the whole face; modes without the Lambert
  // feature get full intensity.
  in.flatIntensity = (features & raster::kFeatureLambert)
                         ? raster::detail::ClampIntensity(v[0].intensity)
                         : raster::detail::kFullIntensity;
  in.phongExponent = face->phong;
  in.halfMask = halfMask;
  in.luminance = luminance_;
  const int number = face->Texture();
  // A missing texture ends the drawing, while the bump and light maps below may stay null and are
  // passed on like that.
  if (features & raster::kFeatureTexture) {
    in.texels = SquareMap(textureMaps, number);
    if (!in.texels) return;
  }
  if (features & raster::kFeatureBump) in.bump = SquareMap(bumpMaps, number);
  if (features & raster::kFeatureLightmap) in.lightMap = SquareMap(lightMaps, number);
  if (features & raster::kFeatureChrome) {
    // The environment is always map 0 of lightMaps, whatever number the face carries.
    // environmentLevels tells the filler that it has been given the built-in map instead.
    in.environment = SquareMap(lightMaps, 0);
    if (!in.environment) {
      in.environment = raster::detail::DefaultEnvironmentLevels();
      in.environmentLevels = true;
    }
  }
  filler(t, v[0], v[1], v[2], in);
}

void NRasterEngine16::DrawWireframe(const NFace* f) { DrawOutline(f, raster::WireStyle::kSolid); }
void NRasterEngine16::DrawWireframeTransparent(const NFace* f) {
  DrawOutline(f, raster::WireStyle::kBlend);
}
void NRasterEngine16::DrawWireframeSoft(const NFace* f) {
  DrawOutline(f, raster::WireStyle::kSoft);
}

// "Carva" has no drawing of its own: the other words of the mode decide.
void NRasterEngine16::DrawCarva(const NFace* f) {
  // The check belongs here because DrawFilled itself also draws in classic mode; the same holds
  // for the other forms that call a plain operation.
  if (!IsClassicMode()) DrawFilled(f);
}
void NRasterEngine16::DrawCarvaLambert(const NFace* f) {
  if (!IsClassicMode()) DrawFilledLambert(f);
}
void NRasterEngine16::DrawCarvaGouraud(const NFace* f) {
  if (!IsClassicMode()) DrawFilledGouraud(f);
}
// Needs no check of its own, since DrawShaded returns at once in classic mode. It shares code 8
// with DrawFilledPhong, so both draw alike.
void NRasterEngine16::DrawCarvaPhong(const NFace* f) { DrawShaded(f, 8); }
void NRasterEngine16::DrawCarvaTransparent(const NFace* f) {
  if (!IsClassicMode()) DrawFilledTransparent(f);
}
void NRasterEngine16::DrawCarvaLambertTransparent(const NFace* f) {
  if (!IsClassicMode()) DrawFilledLambertTransparent(f);
}
void NRasterEngine16::DrawCarvaGouraudTransparent(const NFace* f) {
  if (!IsClassicMode()) DrawFilledGouraudTransparent(f);
}
void NRasterEngine16::DrawCarvaPhongTransparent(const NFace* f) { DrawShaded(f, 12); }

// The rest: one shaded filler each, by the code of the operation (not the face's byte, so an
// operation called directly draws as itself).
void NRasterEngine16::DrawFilledPhong(const NFace* f) { DrawShaded(f, 8); }
void NRasterEngine16::DrawFilledPhongTransparent(const NFace* f) { DrawShaded(f, 12); }
void NRasterEngine16::DrawTextureLambert(const NFace* f) { DrawShaded(f, 14); }
void NRasterEngine16::DrawTextureGouraud(const NFace* f) { DrawShaded(f, 15); }
void NRasterEngine16::DrawTexturePhong(const NFace* f) { DrawShaded(f, 16); }
void NRasterEngine16::DrawTextureTransparent(const NFace* f) { DrawShaded(f, 17); }
void NRasterEngine16::DrawTextureLightmap(const NFace* f) { DrawShaded(f, 18); }
void NRasterEngine16::DrawTextureChrome(const NFace* f) { DrawShaded(f, 19); }
void NRasterEngine16::DrawTextureBumpLightmap(const NFace* f) { DrawShaded(f, 20); }
void NRasterEngine16::DrawTextureBumpChrome(const NFace* f) { DrawShaded(f, 21); }
// The codes from here to 30 repeat the order of 13 to 21, nine higher: Lambert is 14 and 23, bump
// with chrome 21 and 30. Unlike DrawTexture, code 22 goes through DrawShaded and so draws nothing
// in classic mode.
void NRasterEngine16::DrawTexturePers(const NFace* f) { DrawShaded(f, 22); }
void NRasterEngine16::DrawTexturePersLambert(const NFace* f) { DrawShaded(f, 23); }
void NRasterEngine16::DrawTexturePersGouraud(const NFace* f) { DrawShaded(f, 24); }
void NRasterEngine16::DrawTexturePersPhong(const NFace* f) { DrawShaded(f, 25); }
void NRasterEngine16::DrawTexturePersTransparent(const NFace* f) { DrawShaded(f, 26); }
void NRasterEngine16::DrawTexturePersLightmap(const NFace* f) { DrawShaded(f, 27); }
void NRasterEngine16::DrawTexturePersChrome(const NFace* f) { DrawShaded(f, 28); }
void NRasterEngine16::DrawTexturePersBumpLightmap(const NFace* f) { DrawShaded(f, 29); }
void NRasterEngine16::DrawTexturePersBumpChrome(const NFace* f) { DrawShaded(f, 30); }
void NRasterEngine16::DrawChrome(const NFace* f) { DrawShaded(f, 31); }
void NRasterEngine16::DrawChromeLambert(const NFace* f) { DrawShaded(f, 32); }
void NRasterEngine16::DrawChromeGouraud(const NFace* f) { DrawShaded(f, 33); }
void NRasterEngine16::DrawChromePhong(const NFace* f) { DrawShaded(f, 34); }
void NRasterEngine16::DrawChromeTransparent(const NFace* f) { DrawShaded(f, 35); }
void NRasterEngine16::DrawBump(const NFace* f) { DrawShaded(f, 36); }
void NRasterEngine16::DrawBumpLambert(const NFace* f) { DrawShaded(f, 37); }
void NRasterEngine16::DrawBumpGouraud(const NFace* f) { DrawShaded(f, 38); }
void NRasterEngine16::DrawBumpPhong(const NFace* f) { DrawShaded(f, 39); }
void NRasterEngine16::DrawBumpTransparent(const NFace* f) { DrawShaded(f, 40); }
// Chrome comes before the light map here, the reverse of the texture groups, where the light map
// has the lower code (18 before 19, 20 before 21).
void NRasterEngine16::DrawBumpChrome(const NFace* f) { DrawShaded(f, 41); }
void NRasterEngine16::DrawBumpLightmap(const NFace* f) { DrawShaded(f, 42); }
