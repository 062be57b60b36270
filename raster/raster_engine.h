// NRasterEngine: the abstract raster engine. It receives faces that the 3D pipeline has
// transformed, lit and projected, and draws each with the drawing operation of the face's
// render mode (raster/render_mode.h). It knows nothing of 3D space.
//
// Contract
// - The world hands over its lights, map lists and palette through the setters; the engine
//   borrows the lists, lights and frames (never owns them) and keeps its own palette copy.
// - `dispatch` maps every code 0..63 to a drawing operation: codes 0..50 to their own, 51..63
//   to DrawNothing. DrawFace draws nothing for a face whose mode is 64 or more.
// - In this class every drawing operation draws nothing; NRasterEngine16 implements them all
//   (only the eight original ones in classic mode).
// - Calling order: Init once; per attached world SetLight(light, 0), SetAmbient, the three map
//   setters, SetPalette, UpdateTables; per frame SetTarget, then BeginFrame, PrepareFrame,
//   DrawFace for each face, FinishFrame, EndFrame; Exit at shutdown.
//
// - faceRows[code] tells the pipeline which pixel rows a face of that mode can write, so that
//   faces which draw nothing, or nothing in a band of rows, are never fetched: kRowsAll (any,
//   the safe default), kRowsTriangle (rows min y .. max y - 1 of the first three vertices, the
//   fill rule of the triangle fillers; nothing for a face of zero height) or kRowsNone. An
//   engine sets it only for modes whose operations honour it.
//
// Virtual slots, in this order (the declaration order below keeps it):
//   0-5 the NObject protocol; 6 Init, 7 Exit, 8 SetBumpMaps, 9 SetTextureMaps,
//   10 SetLightMaps, 11 SetLight, 12 SetAmbient, 13 UpdateTables, 14 BeginFrame, 15 EndFrame,
//   16 FinishFrame, 17 PrepareFrame; 18-68 the drawing operations in the slot order of the
//   mode table: wireframe codes 2, 4, 3 in slots 20-22, and the "Carva" family (codes 43-50)
//   in slots 31-38, between the filled and the texture families; 69 PrepareBands, 70 Band,
//   71 DrawCorners, 72 DrawCornerRun.
// - Bands: `bands` (1 by default) is how many horizontal bands of rows the engine may split a
//   frame into for the worker pool (core/worker_pool.h). PrepareBands, called after
//   BeginFrame, readies that many band engines and returns how many it has (1: this engine
//   draws alone, as the base class always does). firstRows, when given, holds bands + 1
//   increasing rows counted from the clip's top: band i draws rows firstRows[i] ..
//   firstRows[i + 1] - 1 (firstRows[bands] is the clip's height); without it the bands are of
//   equal height. Band(i) is the engine that draws band i, a
//   copy of this one's tables and settings whose clip rectangle holds only its rows. Each
//   band engine is used by one thread at a time; the tables are shared read-only.
// - Corners: for a code with drawsCorners[code] set (after BeginFrame; none in this class),
//   DrawCorners(code, colourWord, v) draws exactly what DrawFace draws for a face of that
//   mode and colour word whose first three vertices give v (screen position and intensity,
//   texture coordinates for the texture mode, the rest zero). The pipeline reads the corners
//   when it lists a face, while its vertices are in the cache, so that the draw loop, which
//   visits faces in depth order all over memory, reads one small record per face instead of
//   the face and three vertex records. DrawCornerRun(records, indices, n) draws
//   records[indices[0]], ..., records[indices[n - 1]] in that order, each as DrawCorners draws
//   it (every record's mode has drawsCorners set); this class calls DrawCorners for each, an
//   engine may draw a run of records without a call per face.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/geometry.h"
#include "core/object.h"
#include "imaging/palette.h"
#include "raster/corner_record.h"
#include "raster/pixel_target16.h"
#include "raster/render_mode.h"
#include "scene/mesh_records.h"

class NFrame;
class NBitmap;
struct NLightValues;  // a light object is one (scene/light_values.h)
template <class T, int N>
class NList;

using NBitmapList = NList<NBitmap, 2048>;

namespace raster {
// The three corners of a record as DrawCorners takes them; fields the record does not hold
// are left as they are (zero in a fresh ScreenVertex).
inline void ReadCornerVertices(const CornerRecord& c, ScreenVertex* v) {
  for (int k = 0; k < 3; ++k) {
    v[k].screenX = c.x[k];
    v[k].screenY = c.y[k];
    v[k].intensity = c.intensity[k];
  }
}
}  // namespace raster

class NRasterEngine : public NObject {
 public:
  using DrawOperation = void (NRasterEngine::*)(const NFace*);
  static constexpr int kLightSlots = 9;  // 0: light source, 8: ambient light, 1..7 free
  static constexpr int kAmbientSlot = 8;

  NFrame* target = nullptr;
  NFrame* second = nullptr;
  NBitmapList* textureMaps = nullptr;
  NBitmapList* bumpMaps = nullptr;
  NBitmapList* lightMaps = nullptr;
  NPalette palette;
  NLightValues* lights[kLightSlots] = {};
  int32_t width = 0;
  int32_t height = 0;
  int32_t pixelFormat = 0;
  NRect32 clip{0, 0, -1, -1};
  int32_t bands = 1;
  DrawOperation dispatch[raster::kDispatchEntries];
  enum FaceRows : uint8_t { kRowsAll, kRowsTriangle, kRowsNone };
  uint8_t faceRows[raster::kDispatchEntries] = {};
  uint8_t drawsCorners[raster::kDispatchEntries] = {};

  NRasterEngine();
  ~NRasterEngine() override;
  NRasterEngine(const NRasterEngine&) = delete;
  NRasterEngine& operator=(const NRasterEngine&) = delete;
  char* DefaultName() override;  // "raster engine"

  virtual int Init();                                    // 6: 1 = ready
  virtual int Exit();                                    // 7
  virtual int SetBumpMaps(NBitmapList* list);            // 8
  virtual int SetTextureMaps(NBitmapList* list);         // 9
  virtual int SetLightMaps(NBitmapList* list);           // 10
  virtual int SetLight(NLightValues* light, int index);  // 11: 0 for an index outside 0..8
  virtual int SetAmbient(NLightValues* light);           // 12: lights[8]
  virtual int UpdateTables();                            // 13
  virtual void BeginFrame();                             // 14: size, format and clip again
  virtual void EndFrame();                               // 15
  virtual void FinishFrame(uint32_t worldFlags);         // 16
  virtual void PrepareFrame(uint32_t worldFlags);        // 17

  // 18..68, the drawing operations in slot order (code in the comment).
  virtual void DrawNothing(const NFace* face);                   // 0
  virtual void DrawVertices(const NFace* face);                  // 1
  virtual void DrawWireframe(const NFace* face);                 // 2
  virtual void DrawWireframeTransparent(const NFace* face);      // 4
  virtual void DrawWireframeSoft(const NFace* face);             // 3
  virtual void DrawFilled(const NFace* face);                    // 5
  virtual void DrawFilledLambert(const NFace* face);             // 6
  virtual void DrawFilledGouraud(const NFace* face);             // 7
  virtual void DrawFilledPhong(const NFace* face);               // 8
  virtual void DrawFilledTransparent(const NFace* face);         // 9
  virtual void DrawFilledLambertTransparent(const NFace* face);  // 10
  virtual void DrawFilledGouraudTransparent(const NFace* face);  // 11
  virtual void DrawFilledPhongTransparent(const NFace* face);    // 12
  virtual void DrawCarva(const NFace* face);                     // 43
  virtual void DrawCarvaLambert(const NFace* face);              // 44
  virtual void DrawCarvaGouraud(const NFace* face);              // 45
  virtual void DrawCarvaPhong(const NFace* face);                // 46
  virtual void DrawCarvaTransparent(const NFace* face);          // 47
  virtual void DrawCarvaLambertTransparent(const NFace* face);   // 48
  virtual void DrawCarvaGouraudTransparent(const NFace* face);   // 49
  virtual void DrawCarvaPhongTransparent(const NFace* face);     // 50
  virtual void DrawTexture(const NFace* face);                   // 13
  virtual void DrawTextureLambert(const NFace* face);            // 14
  virtual void DrawTextureGouraud(const NFace* face);            // 15
  virtual void DrawTexturePhong(const NFace* face);              // 16
  virtual void DrawTextureTransparent(const NFace* face);        // 17
  virtual void DrawTextureLightmap(const NFace* face);           // 18
  virtual void DrawTextureChrome(const NFace* face);             // 19
  virtual void DrawTextureBumpLightmap(const NFace* face);       // 20
  virtual void DrawTextureBumpChrome(const NFace* face);         // 21
  virtual void DrawTexturePers(const NFace* face);               // 22
  virtual void DrawTexturePersLambert(const NFace* face);        // 23
  virtual void DrawTexturePersGouraud(const NFace* face);        // 24
  virtual void DrawTexturePersPhong(const NFace* face);          // 25
  virtual void DrawTexturePersTransparent(const NFace* face);    // 26
  virtual void DrawTexturePersLightmap(const NFace* face);       // 27
  virtual void DrawTexturePersChrome(const NFace* face);         // 28
  virtual void DrawTexturePersBumpLightmap(const NFace* face);   // 29
  virtual void DrawTexturePersBumpChrome(const NFace* face);     // 30
  virtual void DrawChrome(const NFace* face);                    // 31
  virtual void DrawChromeLambert(const NFace* face);             // 32
  virtual void DrawChromeGouraud(const NFace* face);             // 33
  virtual void DrawChromePhong(const NFace* face);               // 34
  virtual void DrawChromeTransparent(const NFace* face);         // 35
  virtual void DrawBump(const NFace* face);                      // 36
  virtual void DrawBumpLambert(const NFace* face);               // 37
  virtual void DrawBumpGouraud(const NFace* face);               // 38
  virtual void DrawBumpPhong(const NFace* face);                 // 39
  virtual void DrawBumpTransparent(const NFace* face);           // 40
  virtual void DrawBumpChrome(const NFace* face);                // 41
  virtual void DrawBumpLightmap(const NFace* face);              // 42

  virtual int PrepareBands(const int32_t* firstRows = nullptr);  // 69
  virtual NRasterEngine* Band(int index);                        // 70
  virtual void DrawCorners(int code, uint16_t colourWord,        // 71
                           const raster::ScreenVertex* v);
  virtual void DrawCornerRun(const raster::CornerRecord* records,  // 72
                             const uint32_t* indices, size_t n);

  // Stores both frames (second = target when null) and reads size, format and clip from
  // target. Returns 1.
  int SetTarget(NFrame* targetFrame, NFrame* secondFrame);
  // Copies the palette (name, tag, flags, colours) and marks the copy stale.
  void SetPalette(const NPalette& source);
  // One table lookup: the drawing operation of the face's mode.
  void DrawFace(const NFace* face) {
    if (face && face->mode < raster::kDispatchEntries) (this->*dispatch[face->mode])(face);
  }

  // The drawing operations in slot order (index = slot - 18).
  static const DrawOperation* SlotOperations();

 private:
  void ReadTarget();
};
