/*
 * Imports a 3DS file into a scratch world, detaches the resulting container and rewrites its faces
 * and texture pixels to fit the target world. PaletteMapper first surveys which palette entries
 * the target uses, then turns each scratch colour into a target index. Untextured faces are mapped
 * before textured ones, so they get first claim on the free entries. The container itself is not
 * linked into the target; that is left to the caller.
 */
#include "import_merge.h"

#include <array>

#include "import3ds/face_mode.h"
#include "import3ds/import_world.h"
#include "imaging/bitmap.h"
#include "raster/render_mode.h"
#include "vector/mesh_object.h"
#include "vector/vector_world.h"

namespace {

using Knot = NKnot<NObject>;

// A mode without a row in the table counts as untextured.
bool Textured(const NFace* f) {
  const raster::RenderModeRow* row = raster::FindRenderMode(f->mode);
  return row && (row->features & raster::kFeatureTexture);
}

// Calls visit(face) for every face of every mesh in the subtree of top (top included).
template <class Visit>
void ForEachFace(Knot* top, Visit visit) {
  for (Knot* k = top; k; k = NextInSubtree(k, top)) {
    if (auto* mesh = dynamic_cast<NMeshObject*>(k); mesh && mesh->faceArray) {
      NFace* f = mesh->FirstFace();
      for (uint32_t i = 0; i < mesh->faceArray->count; ++i, f = NextFace(f)) visit(f);
    }
  }
}

// Passes each pixel by reference, so a visitor can rewrite it. Rows are stepped by pitch, which
// may exceed the width; a null bitmap or one that is not 8 bits deep is passed over.
void ForEachPixel(NBitmap* b, auto visit) {
  if (!b || !b->pixels || b->depth != 8) return;
  for (int32_t y = 0; y < b->height; ++y) {
    uint8_t* row = b->pixels + static_cast<size_t>(y) * b->pitch;
    for (int32_t x = 0; x < b->width; ++x) visit(row[x]);
  }
}

bool Same(const NColour& a, const NColour& b) {
  return a.red == b.red && a.green == b.green && a.blue == b.blue;
}

// Colours into the world's palette: exact, then free entries, then nearest.
class PaletteMapper {
 public:
  explicit PaletteMapper(NVectorWorld& world) : palette_(world.palette) {
    std::array<bool, 256> used{};
    used[0] = true;  // the background
    // A textured face is skipped because its colour word holds a texture number, not a palette
    // index.
    ForEachFace(world.Root(), [&](NFace* f) {
      if (!Textured(f)) used[f->Colour()] = true;
    });
    for (uint32_t t = 0; t < NVectorWorld::BitmapList::kSlots; ++t)
      ForEachPixel(world.textureMaps.Get(t), [&](uint8_t& p) { used[p] = true; });
    // An unused entry is free only while another entry still shows its colour.
    for (int e = 1; e < 256; ++e) {
      if (used[e]) continue;
      int twins = 0;
      // Entries already freed do not count as twins, so the last copy of a colour stays. If 5, 9
      // and 12 are unused and alone share a colour, 5 and 9 become free and 12 is kept.
      for (int o = 0; o < 256; ++o)
        if (o != e && !free_[o] && Same(palette_.colours[o], palette_.colours[e])) ++twins;
      if (twins > 0) free_[e] = true;
    }
  }

  uint8_t Map(const NColour& c) {
    for (int e = 0; e < 256; ++e)
      if (!free_[e] && Same(palette_.colours[e], c)) return static_cast<uint8_t>(e);
    for (int e = 1; e < 256; ++e)
      if (free_[e]) {
        // Once claimed, the entry takes part in the exact search, so the same colour finds it next
        // time.
        free_[e] = false;
        palette_.SetColour(e, NColour{c.red, c.green, c.blue, 0});
        changed = true;
        return static_cast<uint8_t>(e);
      }
    int best = 0;
    long bestDistance = -1;
    for (int e = 0; e < 256; ++e) {
      if (free_[e]) continue;
      const long dr = c.red - palette_.colours[e].red, dg = c.green - palette_.colours[e].green,
                 db = c.blue - palette_.colours[e].blue;
      // Squared distance in RGB: differences of 3, 4 and 0 give 25. On a tie the lower index wins.
      const long d = dr * dr + dg * dg + db * db;
      if (bestDistance < 0 || d < bestDistance) bestDistance = d, best = e;
    }
    return static_cast<uint8_t>(best);
  }

  bool changed = false;

 private:
  NPalette& palette_;
  std::array<bool, 256> free_{};
};

}  // namespace

NImportMerge ImportIntoWorld(NVectorWorld& world, const char* path,
                             const N3DSImportOptions& options) {
  NImportMerge result;
  NVectorWorld scratch(nullptr, NVectorWorld::kTagWorld);
  NImport3DSState state;
  NVectorObject* sub = Import3DSWorld(scratch, path, state, 0, options);
  // The target world has not been touched yet, so a failed import leaves it as it was.
  if (!sub) return result;
  result.readable = true;
  result.messages = state.messages;
  // The container must leave the scratch tree before scratch is destroyed at the end of this
  // function, since the caller goes on using it.
  scratch.tree.Unlink(sub);
  sub->parent = nullptr;
  sub->nextSibling = nullptr;
  result.subtree = sub;

  // The model's colours first (they matter most), then its textures' pixels.
  PaletteMapper mapper(world);
  // Both tables are indexed by the scratch world's numbers and remember each answer, so a colour
  // or texture is mapped once however many faces share it.
  std::array<int, 256> colourOf;
  colourOf.fill(-1);
  std::vector<int> textureOf(NVectorWorld::BitmapList::kSlots, -2);  // -2: not seen yet
  ForEachFace(sub, [&](NFace* f) {
    if (Textured(f)) return;
    int& mapped = colourOf[f->Colour()];
    if (mapped < 0) mapped = mapper.Map(scratch.palette.colours[f->Colour()]);
    // Only the low byte changes: 0x1205 mapped to entry 40 becomes 0x1228.
    f->colourWord = static_cast<uint16_t>((f->colourWord & 0xFF00) | mapped);
  });
  int grey = -1;
  // This pass must follow the colour pass: a face that loses its texture here becomes untextured
  // with a world index already in place, and would otherwise be mapped a second time.
  ForEachFace(sub, [&](NFace* f) {
    if (!Textured(f)) return;
    const uint16_t t = f->Texture();
    int none = -1;  // a number past the list names no texture
    int& mapped = t < textureOf.size() ? textureOf[t] : none;
    if (mapped == -2) {
      mapped = -1;
      NBitmap* bitmap = scratch.textureMaps.Get(t);
      if (bitmap) {
        std::array<int, 256> pixelOf;
        pixelOf.fill(-1);
        ForEachPixel(bitmap, [&](uint8_t& p) {
          if (pixelOf[p] < 0) pixelOf[p] = mapper.Map(scratch.palette.colours[p]);
          p = static_cast<uint8_t>(pixelOf[p]);
        });
        // The bitmap moves from one list to the other; if the world refuses it, neither list holds
        // it and it is deleted here, after its name has gone into the message.
        scratch.textureMaps.Remove(bitmap);
        if (world.textureMaps.Add(bitmap)) {
          mapped = world.textureMaps.IndexOf(bitmap);
        } else {
          result.messages.push_back("texture map \"" + std::string(bitmap->name) +
                                    "\" finds the world's texture list full; its faces are "
                                    "light grey");
          delete bitmap;
        }
      }
    }
    if (mapped >= 0) {
      // The top two bits stay and the low 14 take the new texture number: 0xC003 with number 17
      // becomes 0xC011.
      f->colourWord = static_cast<uint16_t>((f->colourWord & 0xC000) | (mapped & 0x3FFF));
    } else {
      // Without its texture the face keeps its shading in the model's light grey.
      const uint32_t features = raster::FindRenderMode(f->mode)->features;
      N3DSFaceLook look;
      look.smoothed = (features & raster::kFeatureGouraud) != 0;
      look.transparent = (features & raster::kFeatureTransparent) != 0;
      f->mode = Choose3DSFaceMode(look);
      // Mapped on first need, so an import whose textures all arrive claims no palette entry for
      // the grey.
      if (grey < 0) grey = mapper.Map(NColour{192, 192, 192, 0});
      // The low 14 bits held a texture number, so all of them are cleared: 0xC123 with grey at 7
      // becomes 0xC007.
      f->colourWord = static_cast<uint16_t>((f->colourWord & 0xC000) | grey);
    }
  });
  result.paletteChanged = mapper.changed;
  return result;
}
