// The material library of the full import: names, colours, shininess, transparency and map
// file names. In classic mode every handler here does what the plain table entry did (skip or
// descend) and keeps nothing, so the described import and its trace stay exactly as they were.
#include <cmath>

#include <utility>

#include "import3ds/walker.h"

uint16_t NImport3DSState::MaterialSlot(const char* materialName) {
  auto it = materialIndex.find(materialName);
  if (it != materialIndex.end()) return it->second;
  if (materials.size() >= kMaxMaterials) {
    import3ds::Note(*this, N3DSNote::TooManyMaterials);
    return 0;
  }
  materials.emplace_back();
  materials.back().name = materialName;
  const auto slot = static_cast<uint16_t>(materials.size());
  materialIndex.emplace(materialName, slot);
  return slot;
}

namespace import3ds {

namespace {

// Colour slots 0..2 are a material's ambient, diffuse and specular colour; 3 is the light's.
constexpr int kAmbient = 0, kDiffuse = 1, kSpecular = 2, kLight = 3;
constexpr int kShininess = 0, kTransparency = 1;

uint8_t Channel(float v) {
  if (!(v > 0)) return 0;  // negative and NaN
  if (v >= 255.0f) return 255;
  return static_cast<uint8_t>(v + 0.5f);
}

// Runs a sub-walk with `slot` set to `value`, restoring it afterwards (nested chunks of a
// damaged file must not leave a slot pointing at the wrong target).
bool WalkWith(NImport3DSState& s, le::ByteReader& body, int depth, int& slot, int value) {
  const int outer = slot;
  slot = value;
  const bool ok = Walk(s, body, body.Limit(), depth + 1);
  slot = outer;
  return ok;
}

}  // namespace

void StoreColour(NImport3DSState& s, float r, float g, float b, bool gamma) {
  if (s.classic || s.colourSlot < 0) return;
  const N3DSColour c{Channel(r), Channel(g), Channel(b)};
  if (s.colourSlot == kLight) {
    if (s.lightExtra < 0) return;
    N3DSLightExtra& light = s.lights[static_cast<size_t>(s.lightExtra)];
    light.colour = c;
    light.hasColour = true;
    return;
  }
  N3DSMaterial* m = s.currentMaterial;
  if (!m) return;
  // A file may give both the plain and the gamma-corrected form; the plain one is the colour
  // the author picked, so a gamma form never replaces it.
  bool& linear = m->linearColour[s.colourSlot];
  if (gamma && linear) return;
  if (!gamma) linear = true;
  switch (s.colourSlot) {
    case kAmbient:
      m->ambient = c;
      break;
    case kDiffuse:
      m->diffuse = c;
      m->hasDiffuse = true;
      break;
    case kSpecular:
      m->specular = c;
      m->hasSpecular = true;
      break;
  }
}

bool HandleMaterial(NImport3DSState& s, le::ByteReader& body, int depth) {
  if (s.classic) return Walk(s, body, body.Limit(), depth + 1);
  // The material is read into a local record and stored under its name at the end: faces may
  // name it before or after the library defines it.
  N3DSMaterial material;
  N3DSMaterial* outer = s.currentMaterial;
  const int outerColour = s.colourSlot, outerPercent = s.percentSlot, outerMap = s.mapSlot;
  s.currentMaterial = &material;
  s.colourSlot = s.percentSlot = s.mapSlot = -1;
  const bool ok = Walk(s, body, body.Limit(), depth + 1);
  s.currentMaterial = outer;
  s.colourSlot = outerColour, s.percentSlot = outerPercent, s.mapSlot = outerMap;
  if (const uint16_t slot = s.MaterialSlot(material.name.c_str())) {
    material.defined = true;
    s.materials[slot - 1u] = std::move(material);
  }
  return ok;
}

bool HandleMaterialName(NImport3DSState& s, le::ByteReader& body) {
  if (s.classic || !s.currentMaterial) return true;
  char name[64];
  ReadName(s, body, name);
  s.currentMaterial->name = name;
  return true;
}

bool HandleMaterialColour(NImport3DSState& s, le::ByteReader& body, uint16_t id, int depth) {
  if (s.classic || !s.currentMaterial) return Walk(s, body, body.Limit(), depth + 1);
  const int slot = id == 0xA010 ? kAmbient : id == 0xA020 ? kDiffuse : kSpecular;
  return WalkWith(s, body, depth, s.colourSlot, slot);
}

bool HandleMapBlock(NImport3DSState& s, le::ByteReader& body, uint16_t id, int depth) {
  if (s.classic || !s.currentMaterial) return Walk(s, body, body.Limit(), depth + 1);
  // A percentage inside a map block is the map's strength, not the material's.
  const int outerPercent = s.percentSlot;
  s.percentSlot = -1;
  const bool ok = WalkWith(s, body, depth, s.mapSlot, id == 0xA200 ? 0 : 1);
  s.percentSlot = outerPercent;
  return ok;
}

bool HandleMapName(NImport3DSState& s, le::ByteReader& body) {
  if (s.classic || !s.currentMaterial || s.mapSlot < 0) return true;
  char name[64];
  ReadName(s, body, name);
  (s.mapSlot == 0 ? s.currentMaterial->textureFile : s.currentMaterial->bumpFile) = name;
  return true;
}

bool HandleMaterialPercent(NImport3DSState& s, le::ByteReader& body, uint16_t id, int depth) {
  if (!s.currentMaterial) return true;
  return WalkWith(s, body, depth, s.percentSlot, id == 0xA040 ? kShininess : kTransparency);
}

bool HandlePercent(NImport3DSState& s, le::ByteReader& body, bool isFloat) {
  if (!s.currentMaterial || s.percentSlot < 0) return true;
  double value;
  if (isFloat) {
    float f;
    if (!body.F32(f)) return true;
    value = f;
  } else {
    uint16_t v;
    if (!body.U16(v)) return true;
    value = static_cast<int16_t>(v);
  }
  if (!(value > 0)) value = 0;  // negative and NaN
  if (value > 100) value = 100;
  (s.percentSlot == kShininess ? s.currentMaterial->shininess : s.currentMaterial->transparency) =
      value / 100.0;
  return true;
}

}  // namespace import3ds
