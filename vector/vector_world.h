// NVectorWorld: one complete scene. It owns the object tree (every knot an NVectorObject or a
// subclass), three bitmap lists (texture maps, bump maps, light maps; a mapped face's colour
// word selects a texture-list entry), the palette and an information record. Camera, light and
// ambient light are plain references into the tree, changed only through the Select checks.
//
// World file ("*.NVE"): a chunk stream with signature "VECTFILE" and header value 0x10000,
// holding one container "MAIN":
//   "OBJ "  the tree: each object under the chunk tag of its class ("CONT", "LIGH", "CAM ",
//           "MESH"), followed by a "SONS" container of its children when it has any
//   "INFO", "PAL ", "TMAP", "LMAP", "BMAP"  as those objects write themselves
//   "STAT"  88 bytes: name[64], flags (without 0x80 and 0x100), tag, id, and the ids of the
//           camera, light and ambient (0 for an empty selection)
// Save writes a temporary file beside the target and renames it over the target only when
// everything was written and closed, so a failed save leaves the previous file as it was.
// A failed Load leaves a partly read but consistent world (selections none or valid) that
// Clear and NewWorld rebuild.
#pragma once

#include <cstdint>
#include <string>

#include "core/info_object.h"
#include "core/knot.h"
#include "core/list.h"
#include "core/object.h"
#include "core/tree.h"
#include "imaging/bitmap.h"
#include "imaging/palette.h"
#include "vector/camera_object.h"
#include "vector/light_object.h"
#include "vector/vector_object.h"

class NChunkStream;

class NVectorWorld : public NObject {
 public:
  using Knot = NKnot<NObject>;
  using Tree = NTree<NKnot<NObject>>;
  using BitmapList = NList<NBitmap, 2048>;

  // World flags.
  static constexpr uint32_t kMotionBlurr = 0x01;
  static constexpr uint32_t kNoSort = 0x02;
  static constexpr uint32_t kSoftenHorizontal = 0x04;
  static constexpr uint32_t kSoftenVertical = 0x08;
  static constexpr uint32_t kMotionTrace = 0x10;
  static constexpr uint32_t kClearFrame = 0x20;
  static constexpr uint32_t kFeedBack = 0x40;
  static constexpr uint32_t kDrawing = 0x80;  // a frame of this world is being drawn
  static constexpr uint32_t kUnused = 0x100;  // never set; cleared in the saved copy

  static constexpr FourCC kTagWorld = MakeFourCC("WRLD");
  static constexpr int kStatSize = 88;

  Tree tree;
  BitmapList textureMaps;
  BitmapList bumpMaps;
  BitmapList lightMaps;
  NPalette palette;
  NInfoObject info;

  explicit NVectorWorld(const char* name = nullptr, FourCC tag = kTagWorld);
  ~NVectorWorld() override;
  NVectorWorld(const NVectorWorld&) = delete;
  NVectorWorld& operator=(const NVectorWorld&) = delete;

  char* DefaultName() override;
  char* OptionString(char* buffer) override;
  int Write(NChunkStream& stream, FourCC chunkTag) override;
  int Read(NChunkStream& stream) override;

  int Clear();
  int NewWorld();
  Knot* Root() { return tree.first; }
  Knot* Contains(Knot* object) { return tree.Contains(object); }
  Knot* FindById(uint32_t value) { return tree.FindById(value); }

  NCameraObject* SelectCamera(Knot* object);
  NLightObject* SelectLight(Knot* object);
  NLightObject* SelectAmbient(Knot* object);
  NCameraObject* Camera() const { return camera_; }
  NLightObject* Light() const { return light_; }
  NLightObject* Ambient() const { return ambient_; }
  NPalette& Palette() { return palette; }
  BitmapList& TextureMaps() { return textureMaps; }
  BitmapList& BumpMaps() { return bumpMaps; }
  BitmapList& LightMaps() { return lightMaps; }

  // Fills every empty selection with the first object in pre-order that passes its check
  // (for a loaded world whose file named none); returns 1 when camera and light are set.
  int ChooseMissingSelections();

  void UpdateAll(bool forced);

  int Save(const char* path);
  int Load(const char* path);
  // Why the last Save or Load failed ("" after success).
  const std::string& LastError() const { return error_; }

 private:
  int WriteChain(NChunkStream& stream, Knot* first);
  int ReadTree(NChunkStream& stream, Knot* anchor, int depth);
  int FailRead(const char* why);

  NCameraObject* camera_ = nullptr;
  NLightObject* light_ = nullptr;
  NLightObject* ambient_ = nullptr;
  std::string error_;
};
