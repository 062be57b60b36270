/*
 * Supplies the base engine's shared behaviour: it stores the borrowed frames, lights and map
 * lists, keeps the size, format and clip in step with the target, and fills the dispatch table
 * that DrawFace looks modes up in. The constructor joins the mode table's codes to the operations
 * listed here in slot order. SetTarget and BeginFrame both read the target through ReadTarget, so
 * drawing relies on one of them having run for the current frame. The drawing operations and most
 * frame hooks are empty and virtual, and derived engines give them their effect.
 */
#include "raster/raster_engine.h"

#include "imaging/frame.h"

namespace {

using Op = NRasterEngine::DrawOperation;

// Slot order, 18..68.
constexpr Op kSlotOperations[raster::kRenderModeCount] = {
    &NRasterEngine::DrawNothing,
    &NRasterEngine::DrawVertices,
    &NRasterEngine::DrawWireframe,
    &NRasterEngine::DrawWireframeTransparent,
    &NRasterEngine::DrawWireframeSoft,
    &NRasterEngine::DrawFilled,
    &NRasterEngine::DrawFilledLambert,
    &NRasterEngine::DrawFilledGouraud,
    &NRasterEngine::DrawFilledPhong,
    &NRasterEngine::DrawFilledTransparent,
    &NRasterEngine::DrawFilledLambertTransparent,
    &NRasterEngine::DrawFilledGouraudTransparent,
    &NRasterEngine::DrawFilledPhongTransparent,
    &NRasterEngine::DrawCarva,
    &NRasterEngine::DrawCarvaLambert,
    &NRasterEngine::DrawCarvaGouraud,
    &NRasterEngine::DrawCarvaPhong,
    &NRasterEngine::DrawCarvaTransparent,
    &NRasterEngine::DrawCarvaLambertTransparent,
    &NRasterEngine::DrawCarvaGouraudTransparent,
    &NRasterEngine::DrawCarvaPhongTransparent,
    &NRasterEngine::DrawTexture,
    &NRasterEngine::DrawTextureLambert,
    &NRasterEngine::DrawTextureGouraud,
    &NRasterEngine::DrawTexturePhong,
    &NRasterEngine::DrawTextureTransparent,
    &NRasterEngine::DrawTextureLightmap,
    &NRasterEngine::DrawTextureChrome,
    &NRasterEngine::DrawTextureBumpLightmap,
    &NRasterEngine::DrawTextureBumpChrome,
    &NRasterEngine::DrawTexturePers,
    &NRasterEngine::DrawTexturePersLambert,
    &NRasterEngine::DrawTexturePersGouraud,
    &NRasterEngine::DrawTexturePersPhong,
    &NRasterEngine::DrawTexturePersTransparent,
    &NRasterEngine::DrawTexturePersLightmap,
    &NRasterEngine::DrawTexturePersChrome,
    &NRasterEngine::DrawTexturePersBumpLightmap,
    &NRasterEngine::DrawTexturePersBumpChrome,
    &NRasterEngine::DrawChrome,
    &NRasterEngine::DrawChromeLambert,
    &NRasterEngine::DrawChromeGouraud,
    &NRasterEngine::DrawChromePhong,
    &NRasterEngine::DrawChromeTransparent,
    &NRasterEngine::DrawBump,
    &NRasterEngine::DrawBumpLambert,
    &NRasterEngine::DrawBumpGouraud,
    &NRasterEngine::DrawBumpPhong,
    &NRasterEngine::DrawBumpTransparent,
    &NRasterEngine::DrawBumpChrome,
    &NRasterEngine::DrawBumpLightmap,
};

}  // namespace

// Points at a constant table shared by all engines; the caller frees nothing and may index 0 to
// kRenderModeCount - 1.
const NRasterEngine::DrawOperation* NRasterEngine::SlotOperations() { return kSlotOperations; }

NRasterEngine::NRasterEngine()
    : NObject(nullptr, MakeFourCC("EMTY")), palette(nullptr, MakeFourCC("PAL ")) {
  // Every entry is filled first, because codes without a row in the mode table would otherwise
  // hold an uninitialized member pointer that DrawFace would call.
  for (Op& op : dispatch) op = &NRasterEngine::DrawNothing;
  const raster::RenderModeRow* rows = raster::RenderModeTable();
  // Codes and slots run in different orders, so each row is placed by its code: code 4 has slot 21
  // and gets kSlotOperations[3], DrawWireframeTransparent. Pointers to virtual members are
  // resolved at the call, so a derived engine's overrides are reached although the table is filled
  // in this constructor.
  for (int i = 0; i < raster::kRenderModeCount; ++i)
    dispatch[rows[i].code] = kSlotOperations[rows[i].slot - raster::kFirstDrawingSlot];
}

// Frames, lights and map lists are plain borrowed pointers, so nothing is released for them here.
NRasterEngine::~NRasterEngine() = default;

char* NRasterEngine::DefaultName() {
  SetName("raster engine");
  return name;
}

int NRasterEngine::Init() { return 1; }
int NRasterEngine::Exit() { return 1; }

// Only the pointer is kept: the list must outlive its use here, and later changes to it are seen
// without another call. The other two map setters work the same way.
int NRasterEngine::SetBumpMaps(NBitmapList* list) {
  bumpMaps = list;
  return 1;
}

int NRasterEngine::SetTextureMaps(NBitmapList* list) {
  textureMaps = list;
  return 1;
}

int NRasterEngine::SetLightMaps(NBitmapList* list) {
  lightMaps = list;
  return 1;
}

// A rejected index leaves the slots unchanged. Index 8 is accepted and replaces the same entry as
// SetAmbient.
int NRasterEngine::SetLight(NLightValues* light, int index) {
  if (index < 0 || index >= kLightSlots) return 0;
  lights[index] = light;
  return 1;
}

int NRasterEngine::SetAmbient(NLightValues* light) {
  lights[kAmbientSlot] = light;
  return 1;
}

// The base class derives nothing from lights or palette, so there is nothing to rebuild.
int NRasterEngine::UpdateTables() { return 1; }

void NRasterEngine::ReadTarget() {
  // Without a target the clip's right and bottom lie before its left and top, which makes it
  // empty. pixelFormat keeps its last value.
  if (!target) {
    width = height = 0;
    clip = NRect32(0, 0, -1, -1);
    return;
  }
  width = target->width;
  height = target->height;
  pixelFormat = target->depth;
  // The clip is inclusive: a 640 x 480 frame gives 0, 0, 639, 479. Any narrower clip set earlier
  // is lost.
  clip = NRect32(0, 0, width - 1, height - 1);
}

// Reading again picks up a frame whose size or depth has changed since SetTarget.
void NRasterEngine::BeginFrame() { ReadTarget(); }
// Ignores both `bands` and the given rows: the answer of 1 tells the caller that this engine draws
// the whole frame.
int NRasterEngine::PrepareBands(const int32_t*) { return 1; }
// Matches PrepareBands: the single band is this engine itself, whatever the index.
NRasterEngine* NRasterEngine::Band(int) { return this; }
void NRasterEngine::DrawCorners(int, uint16_t, const raster::ScreenVertex*) {}

void NRasterEngine::DrawCornerRun(const raster::CornerRecord* records, const uint32_t* indices,
                                  size_t n) {
  // Only the corners change from face to face: the other fields stay zero.
  raster::ScreenVertex v[3];
  // The order of indices is the drawing order, and the records stay where they are: indices {2, 0}
  // draw records[2], then records[0]. With n = 0 nothing is read.
  for (size_t i = 0; i < n; ++i) {
    const raster::CornerRecord& c = records[indices[i]];
    raster::ReadCornerVertices(c, v);
    // A virtual call, so an engine that overrides only DrawCorners gets working runs as well.
    DrawCorners(c.mode, c.colour, v);
  }
}
void NRasterEngine::EndFrame() {}
void NRasterEngine::FinishFrame(uint32_t) {}
void NRasterEngine::PrepareFrame(uint32_t) {}

int NRasterEngine::SetTarget(NFrame* targetFrame, NFrame* secondFrame) {
  target = targetFrame;
  // second is null only when both arguments are, so code with a target needs no separate test for
  // it.
  second = secondFrame ? secondFrame : targetFrame;
  ReadTarget();
  return 1;
}

void NRasterEngine::SetPalette(const NPalette& source) {
  palette.Assign(source);
  // Marked after the copy, since Assign also takes over the source's flags. The source itself is
  // const and stays unmarked.
  palette.MarkStale();
}

// The base engine draws nothing in any mode.
void NRasterEngine::DrawNothing(const NFace*) {}
// A derived engine overrides the modes it supports; a face in any other mode ends in one of these
// bodies and is skipped without an error.
void NRasterEngine::DrawVertices(const NFace*) {}
void NRasterEngine::DrawWireframe(const NFace*) {}
void NRasterEngine::DrawWireframeTransparent(const NFace*) {}
void NRasterEngine::DrawWireframeSoft(const NFace*) {}
void NRasterEngine::DrawFilled(const NFace*) {}
void NRasterEngine::DrawFilledLambert(const NFace*) {}
void NRasterEngine::DrawFilledGouraud(const NFace*) {}
void NRasterEngine::DrawFilledPhong(const NFace*) {}
void NRasterEngine::DrawFilledTransparent(const NFace*) {}
void NRasterEngine::DrawFilledLambertTransparent(const NFace*) {}
void NRasterEngine::DrawFilledGouraudTransparent(const NFace*) {}
void NRasterEngine::DrawFilledPhongTransparent(const NFace*) {}
// The order of these definitions has no effect: the class declaration fixes the virtual slots, and
// kSlotOperations must be kept in step with that.
void NRasterEngine::DrawCarva(const NFace*) {}
void NRasterEngine::DrawCarvaLambert(const NFace*) {}
void NRasterEngine::DrawCarvaGouraud(const NFace*) {}
void NRasterEngine::DrawCarvaPhong(const NFace*) {}
void NRasterEngine::DrawCarvaTransparent(const NFace*) {}
void NRasterEngine::DrawCarvaLambertTransparent(const NFace*) {}
void NRasterEngine::DrawCarvaGouraudTransparent(const NFace*) {}
void NRasterEngine::DrawCarvaPhongTransparent(const NFace*) {}
void NRasterEngine::DrawTexture(const NFace*) {}
void NRasterEngine::DrawTextureLambert(const NFace*) {}
void NRasterEngine::DrawTextureGouraud(const NFace*) {}
void NRasterEngine::DrawTexturePhong(const NFace*) {}
void NRasterEngine::DrawTextureTransparent(const NFace*) {}
void NRasterEngine::DrawTextureLightmap(const NFace*) {}
void NRasterEngine::DrawTextureChrome(const NFace*) {}
void NRasterEngine::DrawTextureBumpLightmap(const NFace*) {}
void NRasterEngine::DrawTextureBumpChrome(const NFace*) {}
void NRasterEngine::DrawTexturePers(const NFace*) {}
void NRasterEngine::DrawTexturePersLambert(const NFace*) {}
void NRasterEngine::DrawTexturePersGouraud(const NFace*) {}
void NRasterEngine::DrawTexturePersPhong(const NFace*) {}
void NRasterEngine::DrawTexturePersTransparent(const NFace*) {}
void NRasterEngine::DrawTexturePersLightmap(const NFace*) {}
void NRasterEngine::DrawTexturePersChrome(const NFace*) {}
void NRasterEngine::DrawTexturePersBumpLightmap(const NFace*) {}
void NRasterEngine::DrawTexturePersBumpChrome(const NFace*) {}
void NRasterEngine::DrawChrome(const NFace*) {}
void NRasterEngine::DrawChromeLambert(const NFace*) {}
void NRasterEngine::DrawChromeGouraud(const NFace*) {}
void NRasterEngine::DrawChromePhong(const NFace*) {}
void NRasterEngine::DrawChromeTransparent(const NFace*) {}
void NRasterEngine::DrawBump(const NFace*) {}
void NRasterEngine::DrawBumpLambert(const NFace*) {}
void NRasterEngine::DrawBumpGouraud(const NFace*) {}
void NRasterEngine::DrawBumpPhong(const NFace*) {}
void NRasterEngine::DrawBumpTransparent(const NFace*) {}
void NRasterEngine::DrawBumpChrome(const NFace*) {}
void NRasterEngine::DrawBumpLightmap(const NFace*) {}
