#include "import3ds/import_finish.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <memory>

#include "bytes/fourcc.h"
#include "import3ds/face_mode.h"
#include "import3ds/smoothing_split.h"
#include "imaging/bitmap.h"
#include "vector/camera_object.h"
#include "vector/light_object.h"
#include "vector/mesh_object.h"
#include "vector/vector_world.h"
#include "vector/world_framing.h"

namespace {

constexpr double kPi = 3.141592653589793;
// Faces without a material: a light grey that shows under the default lights.
constexpr N3DSColour kNeutralGrey{192, 192, 192};
constexpr int kFirstMaterialEntry = 2;  // 0 stays black (the background), 1 the neutral grey
// Entries kept for the colour cube textures are mapped into when the model has textures.
constexpr int kTextureReserve = 125;
// The eye distance of a file's camera: its plane lies this far in front of the 3DS eye point,
// so that the pipeline's divide by (z + distance) is a pinhole at the eye itself.
constexpr double kFileCameraDistance = 1.0;
constexpr int kDefaultSpecularity = 32;
constexpr double kDefaultLens = 50.0;    // millimetres, when the file gives none
constexpr double kFilmHalfWidth = 18.0;  // 35 mm film: 36 mm wide

bool Finite(const NVector3& v) {
  return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

NColour ToColour(const N3DSColour& c) { return NColour{c.r, c.g, c.b, 0}; }

// The model's palette. Entry 0 black, entry 1 the neutral grey, then every distinct material
// colour while there is room; when the model has textures a colour cube keeps room for them.
// A material colour that finds no room takes the nearest entry already given out.
void BuildPalette(NPalette& palette, NImport3DSState& state, bool textures,
                  std::vector<uint8_t>& entryOfMaterial) {
  palette.colours[0] = NColour{0, 0, 0, 0};
  palette.colours[1] = ToColour(kNeutralGrey);
  int used = kFirstMaterialEntry;
  const int limit = textures ? 256 - kTextureReserve : 256;
  entryOfMaterial.assign(state.materials.size(), 1);
  for (size_t i = 0; i < state.materials.size(); ++i) {
    const NColour c = ToColour(state.materials[i].diffuse);
    int found = -1;
    for (int e = 1; e < used && found < 0; ++e)
      if (palette.colours[e].red == c.red && palette.colours[e].green == c.green &&
          palette.colours[e].blue == c.blue)
        found = e;
    if (found < 0 && used < limit) {
      palette.colours[used] = c;
      found = used++;
    }
    if (found < 0) {  // the palette is full: the nearest colour given out so far
      long best = -1;
      for (int e = 1; e < used; ++e) {
        const long dr = c.red - palette.colours[e].red, dg = c.green - palette.colours[e].green,
                   db = c.blue - palette.colours[e].blue;
        const long d = dr * dr + dg * dg + db * db;
        if (best < 0 || d < best) best = d, found = e;
      }
    }
    entryOfMaterial[i] = static_cast<uint8_t>(found);
  }
  // The rest: a colour cube as large as fits (textures are mapped into it), then a grey ramp.
  int side = 1;
  while ((side + 1) * (side + 1) * (side + 1) <= 256 - used && side < 6) ++side;
  if (side >= 2)
    for (int r = 0; r < side; ++r)
      for (int g = 0; g < side; ++g)
        for (int b = 0; b < side; ++b)
          palette.colours[used++] = NColour{static_cast<uint8_t>(255 * r / (side - 1)),
                                            static_cast<uint8_t>(255 * g / (side - 1)),
                                            static_cast<uint8_t>(255 * b / (side - 1)), 0};
  const int rest = 256 - used;
  for (int i = 0; used < 256; ++i, ++used) {
    const auto v = static_cast<uint8_t>(rest > 1 ? 255 * i / (rest - 1) : 128);
    palette.colours[used] = NColour{v, v, v, 0};
  }
  palette.MarkStale();
}

// Loads each material's texture map once; -1 where there is none or it failed.
std::vector<int> LoadTextures(NVectorWorld& world, NImport3DSState& state, const char* path,
                              const N3DSImportOptions& options) {
  std::vector<int> texture(state.materials.size(), -1);
  const std::string directory = std::filesystem::path(path).parent_path().string();
  for (size_t i = 0; i < state.materials.size(); ++i) {
    const N3DSMaterial& m = state.materials[i];
    if (m.textureFile.empty()) continue;
    std::string error;
    const std::string file = FindMapFile(directory, m.textureFile, error);
    auto bitmap = std::make_unique<NBitmap>(m.textureFile.c_str(), MakeFourCC("BMP "));
    if (!file.empty() && LoadMapFile(file, world.Palette(), options.pictures, *bitmap, error)) {
      bitmap->SetName(m.textureFile.c_str());
      if (NBitmap* added = world.TextureMaps().Add(bitmap.get())) {
        bitmap.release();
        texture[i] = world.TextureMaps().IndexOf(added);
        continue;
      }
      error = "finds the world's texture list full";
    }
    state.missingMaps.push_back(m.textureFile);
    state.messages.push_back("texture map \"" + m.textureFile + "\" of material \"" + m.name +
                             "\" " + error + "; its faces keep the material's colour");
  }
  return texture;
}

int32_t Saturate(double v) {
  if (!(v == v)) return 0;
  return v >= 2147483647.0 ? INT32_MAX : v <= -2147483648.0 ? INT32_MIN : static_cast<int32_t>(v);
}

void FinishMesh(NImport3DSState& state, N3DSMeshExtra& extra,
                const std::vector<uint8_t>& entryOfMaterial, const std::vector<int>& texture) {
  NMeshObject* mesh = extra.mesh;
  if (!mesh->vertexArray) return;
  // 3DS texture coordinates run 0..1 with v upwards; the engine's are texels of a 256-texel
  // map with rows downwards.
  NVertex* v = mesh->vertexArray->Vertices();
  for (uint32_t i = 0; i < mesh->vertexArray->count; ++i) {
    v[i].textureU = Saturate(double(v[i].textureU) * 256.0);
    v[i].textureV = Saturate((65536.0 - double(v[i].textureV)) * 256.0);
  }
  if (!mesh->faceArray || !(mesh->flags & NVectorObject::kVertexAddress)) return;
  const uint32_t faceCount = mesh->faceArray->count;
  NFace* f = mesh->faceArray->First();
  for (uint32_t i = 0; i < faceCount; ++i, f = NextFace(f)) {
    // 3DS faces turn counter-clockwise seen from outside; the engine's normals and back-face
    // test take the other turn.
    if (f->vertexCount >= 3) std::swap(f->vertices[1], f->vertices[2]);
    const uint16_t slot = i < extra.faceMaterial.size() ? extra.faceMaterial[i] : 0;
    const uint32_t group = i < extra.smoothing.size() ? extra.smoothing[i] : 0;
    N3DSFaceLook look;
    look.smoothed = group != 0;
    uint16_t colour = 1;
    if (slot) {
      const N3DSMaterial& m = state.materials[slot - 1u];
      colour = entryOfMaterial[slot - 1u];
      look.transparent = m.transparency > 0;
      if (texture[slot - 1u] >= 0) {
        look.textured = true;
        colour = static_cast<uint16_t>(texture[slot - 1u]);
      }
    }
    f->mode = Choose3DSFaceMode(look);
    f->colourWord = static_cast<uint16_t>((f->colourWord & 0xC000) | (colour & 0x3FFF));
  }
  SplitBySmoothing(mesh, extra.smoothing);  // on failure the mesh shades as one smooth surface
  mesh->InitNormals();
  mesh->SetFlags(NVectorObject::kVertexShading);
}

NVector3 Vec(const float p[3]) { return NVector3(p[0], p[1], p[2]); }

// Any orthonormal basis whose first axis is `x`.
void TurnXAxisTo(NVectorObject* object, NVector3 x) {
  x = Normalized(x);
  if (!Finite(x)) return;
  NVector3 helper = std::fabs(x.z) < 0.9 ? NVector3(0, 0, 1) : NVector3(0, 1, 0);
  NVector3 y = Normalized(Cross(helper, x));
  NVector3 z = Cross(x, y);
  object->SetRotation(RotationFromAxes(x, y, z));
}

}  // namespace

NVector3 RotationFromAxes(const NVector3& x, const NVector3& y, const NVector3& z) {
  // With R = Rz(g) Rx(a) Ry(b): R21 = sin a, R20 = -sin b cos a, R22 = cos b cos a,
  // R01 = -cos a sin g, R11 = cos a cos g (see NMatrix4::Local). Columns are x, y, z.
  const double r21 = std::clamp(y.z, -1.0, 1.0);
  const double a = std::asin(r21);
  double b, g;
  if (std::fabs(r21) < 1.0 - 1e-12) {
    b = std::atan2(-x.z, z.z);
    g = std::atan2(-y.x, y.y);
  } else {  // looking straight along z: only b + g matters
    b = 0;
    g = std::atan2(x.y, x.x);
  }
  return NVector3(a / kPi, b / kPi, g / kPi);
}

void AimCamera(NCameraObject* camera, const NVector3& eye, const NVector3& target,
               double bankDegrees) {
  NVector3 f = Normalized(target - eye);
  if (!Finite(f)) f = NVector3(0, 1, 0);
  NVector3 up(0, 0, 1);
  if (std::fabs(Dot(f, up)) > 0.999) up = NVector3(0, 1, 0);
  // Camera space: x to the right, y down the screen, z forward.
  NVector3 down = Normalized(f * Dot(up, f) - up);
  NVector3 right = Cross(down, f);
  if (std::isfinite(bankDegrees) && bankDegrees != 0) {
    const double t = bankDegrees * kPi / 180.0, c = std::cos(t), s = std::sin(t);
    const NVector3 r2 = right * c + down * s;
    down = down * c - right * s;
    right = r2;
  }
  camera->SetRotation(RotationFromAxes(right, down, f));
}

void Finish3DSImport(NVectorWorld& world, NVectorObject* container, NImport3DSState& state,
                     const char* path, const N3DSImportOptions& options) {
  bool anyTexture = false;
  for (const N3DSMaterial& m : state.materials) anyTexture |= !m.textureFile.empty();
  std::vector<uint8_t> entryOfMaterial;
  BuildPalette(world.Palette(), state, anyTexture, entryOfMaterial);
  const std::vector<int> texture = LoadTextures(world, state, path, options);
  for (N3DSMeshExtra& extra : state.meshes) FinishMesh(state, extra, entryOfMaterial, texture);
  for (size_t i = 0; i < state.materials.size(); ++i)
    if (!state.materials[i].defined)
      state.messages.push_back("material \"" + state.materials[i].name +
                               "\" is named by faces but not defined; they are light grey");

  const int w = std::max(options.frameWidth, 1), h = std::max(options.frameHeight, 1);
  const double aspect = options.aspect > 0 ? options.aspect : 1.0;
  for (const N3DSCameraExtra& c : state.cameras) {
    const NVector3 eye = c.camera->Position(), target = Vec(c.target);
    AimCamera(c.camera, eye, target, c.bank);
    NVector3 f = Normalized(target - eye);
    if (!Finite(f)) f = NVector3(0, 1, 0);
    c.camera->SetPosition(eye + f * kFileCameraDistance);
    c.camera->SetDistance(kFileCameraDistance, kFileCameraDistance);
    const double lens = std::isfinite(c.lens) && c.lens > 1 ? c.lens : kDefaultLens;
    const double tanHalf = kFilmHalfWidth / lens;
    // Half the frame's width is reached at that tangent (see the pipeline's projection).
    c.camera->SetZoom(0.5 * w * 256.0 / (double(h) * kFileCameraDistance * aspect * tanHalf));
  }
  container->Update(true);
  const NBounds3 box = MeshBounds(container);
  const NVector3 centre = box.empty ? NVector3(0, 0, 0) : box.Centre();
  for (const N3DSLightExtra& l : state.lights) {
    if (l.hasColour) l.light->SetColour(NLightColour{l.colour.r, l.colour.g, l.colour.b, 0});
    // The engine lights by direction: the light's x axis points towards the light.
    const NVector3 from = l.spot ? Vec(l.target) : centre;
    TurnXAxisTo(l.light, l.light->Position() - from);
  }
  container->Update(true);

  if (!state.cameras.empty() && world.SelectCamera(state.cameras.front().camera)) {
    state.fileCamera = state.cameras.front().camera;
  } else if (NCameraObject* cam = world.Camera()) {
    // A three-quarter view from the front, right and above (3DS z up), then framed.
    const NVector3 eye = centre + NVector3(0.6, -1.0, 0.5);
    AimCamera(cam, eye, centre, 0);
    cam->Update(true);
    FrameWorld(world, w, h, aspect);
  }
  // The engine's highlight strength is one value for the whole world, the ambient light's
  // specularity: the strongest highlight of the materials (shininess times the brightness of
  // the specular colour) sets it, scaled by a quarter: the engine's highlight grows linearly over
  // the whole half of a surface turned towards the light, so at full strength it washes every lit
  // face out to white. A model without materials gets a soft one.
  if (NLightObject* ambient = world.Ambient()) {
    double highlight = -1;
    for (const N3DSMaterial& m : state.materials)
      if (m.defined)
        highlight =
            std::max(highlight, m.shininess * std::max({m.specular.r, m.specular.g, m.specular.b}));
    ambient->SetSpecularity(highlight < 0 ? kDefaultSpecularity
                                          : std::clamp(int(highlight * 0.25 + 0.5), 1, 64));
  }
  if (!state.lights.empty()) {
    world.SelectLight(state.lights.front().light);
  } else if (NLightObject* light = world.Light()) {
    // From the upper left, a little in front of the model. The engine's shade levels spend the
    // diffuse ramp on faces turned up to a right angle away from the light (a face square to it
    // is fully lit), so a light from the side shades the faces the camera sees; one from behind
    // the viewer would light all of them alike.
    if (NCameraObject* cam = world.Camera()) {
      cam->Update(true);
      const NMatrix4& m = cam->worldMatrix;
      const NVector3 right = m.RotateDirection(NVector3(1, 0, 0));
      const NVector3 down = m.RotateDirection(NVector3(0, 1, 0));
      const NVector3 forward = m.RotateDirection(NVector3(0, 0, 1));
      TurnXAxisTo(light, right * -1.0 - down * 0.7 - forward * 0.3);
      light->Update(true);
    }
  }
}
