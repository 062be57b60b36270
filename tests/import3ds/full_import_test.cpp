// The full import (outside classic mode): materials, smoothing, textures, the file's camera,
// framing, and hostile material data.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "imaging/frame.h"
#include "import3ds/import_world.h"
#include "import_helpers.h"
#include "raster/raster_engine16.h"
#include "support/pcx_header.h"
#include "vector/vector_system.h"
#include "vector/vector_world.h"

using namespace test3ds;

namespace {

struct FaceSpec {
  uint16_t a, b, c;
  const char* material;  // null: none
  uint32_t group;
};

// A material with a diffuse colour (RGB byte, or float gamma only when gammaOnly), an optional
// transparency percentage and texture map name.
void Material(Writer& w, const std::string& name, uint8_t r, uint8_t g, uint8_t b,
              int transparency = 0, const char* map = nullptr, bool gammaOnly = false) {
  w.Begin(0xAFFF);
  w.Begin(0xA000).Str(name).End();
  w.Begin(0xA020);
  if (gammaOnly)
    w.Begin(0x0013).F32(r / 255.0f).F32(g / 255.0f).F32(b / 255.0f).End();
  else
    w.Begin(0x0011).U8(r).U8(g).U8(b).End().Begin(0x0012).U8(1).U8(2).U8(3).End();
  w.End();
  w.Begin(0xA030).Begin(0x0011).U8(255).U8(255).U8(255).End().End();
  w.Begin(0xA040).Begin(0x0030).U16(20).End().End();
  if (transparency) w.Begin(0xA050).Begin(0x0030).U16(uint16_t(transparency)).End().End();
  if (map) w.Begin(0xA200).Begin(0x0030).U16(100).End().Begin(0xA300).Str(map).End().End();
  w.End();
}

// An object block with one mesh whose face list carries material and smoothing chunks.
void MeshWith(Writer& w, const std::string& name, const std::vector<Vertex>& v,
              const std::vector<FaceSpec>& faces, const std::vector<Uv>& uv = {},
              bool smoothing = true) {
  w.Begin(0x4000).Str(name).Begin(0x4100);
  w.Vertices(v);
  if (!uv.empty()) w.Mappings(uv);
  w.Begin(0x4120).U16(uint16_t(faces.size()));
  for (const FaceSpec& f : faces) w.U16(f.a).U16(f.b).U16(f.c).U16(0);
  std::set<std::string> names;
  for (const FaceSpec& f : faces)
    if (f.material) names.insert(f.material);
  for (const std::string& m : names) {
    std::vector<uint16_t> numbers;
    for (size_t i = 0; i < faces.size(); ++i)
      if (faces[i].material && m == faces[i].material) numbers.push_back(uint16_t(i));
    w.Begin(0x4130).Str(m).U16(uint16_t(numbers.size()));
    for (uint16_t n : numbers) w.U16(n);
    w.End();
  }
  if (smoothing) {
    w.Begin(0x4150);
    for (const FaceSpec& f : faces) w.U32(f.group);
    w.End();
  }
  w.End().End().End();
}

struct World {
  NVectorWorld world;
  NImport3DSState state;
  NVectorObject* sub = nullptr;
  NMeshObject* Mesh(size_t i = 0) {
    size_t n = 0;
    for (auto* k = sub ? sub->firstChild : nullptr; k; k = k->nextSibling)
      if (auto* m = NMeshObject::Exactly(k))
        if (n++ == i) return m;
    return nullptr;
  }
};

// Writes the file into its own folder (maps go beside it) and imports it as the viewer does.
void ImportWorld(World& r, const Writer& w, const std::string& dir,
                 const N3DSImportOptions& options = {}) {
  std::filesystem::create_directories(dir);
  const std::string path = dir + "/model.3ds";
  ASSERT_TRUE(w.Save(path));
  r.sub = Import3DSWorld(r.world, path.c_str(), r.state, 0, options);
  ASSERT_TRUE(r.sub);
}

const NFace* FaceAt(NMeshObject* m, uint32_t i) {
  const NFace* f = m->FirstFace();
  while (i--) f = NextFace(f);
  return f;
}

bool SameColour(const NColour& c, int r, int g, int b) {
  return c.red == r && c.green == g && c.blue == b;
}

// A 256 x 256 PCX picture: left half colour 1 (white), right half colour 2 (red).
std::vector<uint8_t> TwoColourPcx() {
  std::vector<uint8_t> f = nerix_test::PcxHeader8(256, 256);
  for (int y = 0; y < 256; ++y)
    for (int half = 0; half < 2; ++half)
      for (int run = 0; run < 128; run += 32) f.insert(f.end(), {0xE0, uint8_t(1 + half)});
  f.push_back(0x0C);
  std::vector<uint8_t> pal(768, 0);
  pal[3] = pal[4] = pal[5] = 255;
  pal[6] = 255;
  f.insert(f.end(), pal.begin(), pal.end());
  return f;
}

void WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

const std::vector<Vertex> kQuad = {{0, 0, 0}, {10, 0, 0}, {0, 10, 0}, {10, 10, 0}};

}  // namespace

TEST(FullImport, MaterialColoursReachTheirFaces) {
  ClassicScope full(false);
  Writer w;
  w.Begin(0x4D4D).Begin(0x3D3D).Begin(0x3DAA);  // a library chunk as some exporters nest it
  w.End();
  Material(w, "red", 200, 10, 20);
  Material(w, "blue", 0, 0, 255, 0, nullptr, true);
  Material(w, "glass", 10, 200, 10, 50);
  MeshWith(
      w, "m", {{0, 0, 0}, {10, 0, 0}, {0, 10, 0}, {10, 10, 0}, {20, 0, 0}},
      {{0, 1, 2, "red", 0}, {1, 3, 2, "blue", 0}, {1, 4, 3, nullptr, 0}, {0, 2, 4, "glass", 0}}, {},
      false);
  w.End().End();
  World r;
  ImportWorld(r, w, TempPath("d", ""));
  NMeshObject* m = r.Mesh();
  ASSERT_TRUE(m);
  ASSERT_EQ(m->OwnFaceCount(), 4u);
  const NPalette& pal = r.world.Palette();
  struct Expect {
    int r, g, b, mode;
  } expect[] = {{200, 10, 20, 6}, {0, 0, 255, 6}, {192, 192, 192, 6}, {10, 200, 10, 10}};
  for (uint32_t i = 0; i < 4; ++i) {
    const NFace* f = FaceAt(m, i);
    EXPECT_NE(f->Colour(), 0) << i;  // never the background's black
    EXPECT_TRUE(SameColour(pal.colours[f->Colour()], expect[i].r, expect[i].g, expect[i].b))
        << i << ": " << int(pal.colours[f->Colour()].red);
    EXPECT_EQ(f->mode, expect[i].mode) << i;
  }
  EXPECT_TRUE(m->TestFlags(NVectorObject::kVertexShading));
  ASSERT_EQ(r.state.materials.size(), 3u);
  EXPECT_NEAR(r.state.materials[2].transparency, 0.5, 1e-9);
  EXPECT_NEAR(r.state.materials[0].shininess, 0.2, 1e-9);
  EXPECT_TRUE(r.state.messages.empty());
}

TEST(FullImport, ManyMaterialsShareThePaletteByNearestColour) {
  ClassicScope full(false);
  Writer w;
  w.Begin(0x4D4D).Begin(0x3D3D);
  std::vector<FaceSpec> faces;
  std::vector<std::string> names;
  for (int i = 0; i < 300; ++i) names.push_back("m" + std::to_string(i));
  for (int i = 0; i < 300; ++i) {
    Material(w, names[i], uint8_t(i % 256), uint8_t(i / 2), uint8_t(255 - i % 256));
    faces.push_back({0, 1, 2, names[i].c_str(), 0});
  }
  MeshWith(w, "m", {{0, 0, 0}, {10, 0, 0}, {0, 10, 0}}, faces, {}, false);
  w.End().End();
  World r;
  ImportWorld(r, w, TempPath("d", ""));
  NMeshObject* m = r.Mesh();
  ASSERT_TRUE(m);
  // The first 254 colours take entries of their own (after black and the neutral grey); the
  // rest share the nearest of those, and none takes black.
  for (uint32_t i = 0; i < m->OwnFaceCount(); ++i) {
    const NFace* f = FaceAt(m, i);
    EXPECT_GE(f->Colour(), 1);
    const NColour c = r.world.Palette().colours[f->Colour()];
    if (i < 254) {
      EXPECT_TRUE(SameColour(c, int(i % 256), int(i / 2), 255 - int(i % 256))) << i;
    }
  }
}

TEST(FullImport, SmoothingSplitsVerticesOnlyWhereGroupsDiffer) {
  ClassicScope full(false);
  // Two quads meeting at a crease along vertices 2 and 3.
  const std::vector<Vertex> v = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}, {0, 2, 1}, {1, 2, 1}};
  struct Case {
    uint32_t groups[4];
    uint32_t vertices;
    uint8_t modes[4];
  } cases[] = {
      {{1, 1, 1, 1}, 6, {7, 7, 7, 7}},   // one smooth surface: nothing split
      {{1, 1, 2, 2}, 8, {7, 7, 7, 7}},   // two smooth quads: the crease is split
      {{3, 3, 2, 6}, 6, {7, 7, 7, 7}},   // groups sharing a bit smooth across
      {{0, 0, 0, 0}, 12, {6, 6, 6, 6}},  // faceted: every face its own corners
      {{1, 1, 0, 0}, 10, {7, 7, 6, 6}},  // one smooth quad, one faceted
  };
  for (const Case& c : cases) {
    Writer w;
    w.Begin(0x4D4D).Begin(0x3D3D);
    MeshWith(w, "crease", v,
             {{0, 1, 3, nullptr, c.groups[0]},
              {0, 3, 2, nullptr, c.groups[1]},
              {2, 3, 5, nullptr, c.groups[2]},
              {2, 5, 4, nullptr, c.groups[3]}});
    w.End().End();
    World r;
    ImportWorld(r, w, TempPath("d", ""));
    NMeshObject* m = r.Mesh();
    ASSERT_TRUE(m);
    EXPECT_EQ(m->OwnVertexCount(), c.vertices) << c.groups[2];
    for (uint32_t i = 0; i < 4; ++i) {
      const NFace* f = FaceAt(m, i);
      EXPECT_EQ(f->mode, c.modes[i]) << c.groups[2] << " face " << i;
      // Corners keep their positions (the first face's corners are 0, 3, 1 after the turn).
      const NVector3 p = f->vertices[0].vertex->position;
      EXPECT_EQ(p, NVector3(v[i < 2 ? 0 : 2].x, v[i < 2 ? 0 : 2].y, v[i < 2 ? 0 : 2].z));
    }
    // Split corners take the normal of their own side of the crease.
    if (c.vertices == 8) {                                  // NOLINT
      const NVertex* a = FaceAt(m, 1)->vertices[1].vertex;  // vertex 2 or 3 on quad A
      const NVertex* b = FaceAt(m, 2)->vertices[0].vertex;  // vertex 2 on quad B
      EXPECT_GT(std::fabs(a->normal.z - b->normal.z), 0.2);
    }
  }
}

TEST(FullImport, FilesWithoutSmoothingRenderLambert) {
  ClassicScope full(false);
  Writer w;
  w.Begin(0x4D4D).Begin(0x3D3D);
  MeshWith(w, "q", kQuad, {{0, 1, 3, nullptr, 0}, {0, 3, 2, nullptr, 0}}, {}, false);
  w.End().End();
  World r;
  ImportWorld(r, w, TempPath("d", ""));
  EXPECT_EQ(r.Mesh()->FirstFaceMode(), 6);
  EXPECT_EQ(r.Mesh()->OwnVertexCount(), 6u);
}

TEST(FullImport, TexturesBesideTheFileAreFoundAndDrawn) {
  ClassicScope full(false);
  const std::string dir = TempPath("tex", "");
  std::filesystem::create_directories(dir);
  WriteFile(dir + "/tex.pcx", TwoColourPcx());
  Writer w;
  w.Begin(0x4D4D).Begin(0x3D3D);
  // The map is named in upper case and with a DOS folder, as old files name them.
  Material(w, "wood", 100, 50, 0, 0, "C:\\MAPS\\TEX.PCX");
  MeshWith(w, "q", {{-50, -50, 0}, {50, -50, 0}, {-50, 50, 0}, {50, 50, 0}},
           {{0, 1, 3, "wood", 0}, {0, 3, 2, "wood", 0}}, {{0, 0}, {1, 0}, {0, 1}, {1, 1}}, false);
  w.End().End();
  World r;
  ImportWorld(r, w, dir);
  EXPECT_TRUE(r.state.messages.empty()) << r.state.messages.front();
  ASSERT_TRUE(r.world.TextureMaps().Get(0));
  EXPECT_FALSE(r.world.TextureMaps().Get(1));
  const NBitmap* map = r.world.TextureMaps().Get(0);
  ASSERT_TRUE(map);
  EXPECT_EQ(map->width, 256);
  EXPECT_EQ(map->depth, 8);
  NMeshObject* m = r.Mesh();
  const NFace* f = m->FirstFace();
  EXPECT_EQ(f->mode, 14);  // Texture Lambert
  EXPECT_EQ(f->Texture(), 0);
  // Texel units: u = 1 is 256 texels.
  EXPECT_EQ(m->Vertices()[1].textureU, 256 << 16);

  // Drawn with the affine texture the 16-bit engine has: both texture colours show.
  m->SetModeOfAllFaces(13);
  NFrame frame;
  ASSERT_EQ(frame.Create(320, 240, 16), 1);
  NRasterEngine16 engine;
  NVectorSystem system;
  ASSERT_EQ(system.Init(&engine), 1);
  system.SetFrame(&frame);
  system.AttachWorld(&r.world);
  r.world.flags |= NVectorWorld::kClearFrame;
  system.RenderFrame();
  std::set<uint16_t> colours;
  const auto* px = reinterpret_cast<const uint16_t*>(frame.pixels);
  for (int i = 0; i < frame.width * frame.height; ++i) colours.insert(px[i]);
  EXPECT_GE(colours.size(), 3u);  // background and the two halves
}

TEST(FullImport, MapsThatCannotBeUsedAreReportedAndNotFatal) {
  ClassicScope full(false);
  struct Case {
    const char* map;
    const char* reason;
  } cases[] = {
      {"missing.pcx", "not found"}, {"folder.pcx", "not a regular file"},
      {"huge.pcx", "picture size"}, {"bad.pcx", "not a PCX picture"},
      {"photo.png", "cannot read"},  // no picture loader given
      {"..", "no file name"},
  };
  for (const Case& c : cases) {
    const std::string dir = TempPath(std::string("maps_") + c.reason, "");
    std::filesystem::create_directories(dir + "/folder.pcx");
    std::vector<uint8_t> huge = nerix_test::PcxHeader8(60000, 60000);
    WriteFile(dir + "/huge.pcx", huge);
    WriteFile(dir + "/bad.pcx", {1, 2, 3});
    WriteFile(dir + "/photo.png", {0x89, 'P', 'N', 'G'});
    Writer w;
    w.Begin(0x4D4D).Begin(0x3D3D);
    Material(w, "mat", 10, 20, 30, 0, c.map);
    MeshWith(w, "q", kQuad, {{0, 1, 3, "mat", 0}}, {}, false);
    w.End().End();
    World r;
    ImportWorld(r, w, dir);
    ASSERT_EQ(r.state.messages.size(), 1u) << c.map;
    EXPECT_NE(r.state.messages[0].find(c.reason), std::string::npos) << r.state.messages[0];
    ASSERT_EQ(r.state.missingMaps.size(), 1u);
    EXPECT_EQ(r.state.missingMaps[0], c.map);
    EXPECT_FALSE(r.world.TextureMaps().Get(0));
    const NFace* f = r.Mesh()->FirstFace();
    EXPECT_EQ(f->mode, 6) << c.map;  // the material's colour, lit
    EXPECT_TRUE(SameColour(r.world.Palette().colours[f->Colour()], 10, 20, 30));
  }
}

TEST(FullImport, TheFileCameraLooksAtItsTarget) {
  ClassicScope full(false);
  const NVector3 eye(5, -80, 30), target(20, 40, -5);
  for (float bank : {0.0f, 30.0f}) {
    Writer w;
    w.Begin(0x4D4D).Begin(0x3D3D);
    // A small box at the target.
    std::vector<Vertex> v;
    for (int i = 0; i < 8; ++i)
      v.push_back({float(target.x + (i & 1 ? 3 : -3)), float(target.y + (i & 2 ? 3 : -3)),
                   float(target.z + (i & 4 ? 3 : -3))});
    w.Mesh("box", v,
           {{0, 1, 3, 0},
            {0, 3, 2, 0},
            {4, 7, 5, 0},
            {4, 6, 7, 0},
            {0, 5, 1, 0},
            {0, 4, 5, 0},
            {2, 3, 7, 0},
            {2, 7, 6, 0},
            {0, 2, 6, 0},
            {0, 6, 4, 0},
            {1, 5, 7, 0},
            {1, 7, 3, 0}});
    w.Begin(0x4000).Str("cam").Begin(0x4700);
    w.F32(float(eye.x)).F32(float(eye.y)).F32(float(eye.z));
    w.F32(float(target.x)).F32(float(target.y)).F32(float(target.z)).F32(bank).F32(35);
    w.End().End();
    w.End().End();
    World r;
    ImportWorld(r, w, TempPath("cam", ""));
    ASSERT_TRUE(r.state.fileCamera);
    EXPECT_EQ(r.world.Camera(), r.state.fileCamera);
    NCameraObject* cam = r.world.Camera();
    cam->Update(true);
    const NVector3 forward = cam->worldMatrix.RotateDirection(NVector3(0, 0, 1));
    const NVector3 want = (target - eye).Normalized();
    EXPECT_NEAR(Dot(forward, want), 1.0, 1e-9) << bank;
    // Bank 0 keeps the picture's x axis level (3DS z is up); a bank tilts it.
    const NVector3 right = cam->worldMatrix.RotateDirection(NVector3(1, 0, 0));
    const NVector3 level = Cross(forward, NVector3(0, 0, 1)).Normalized();
    EXPECT_NEAR(Dot(right, level), std::cos(bank * 3.141592653589793 / 180), 1e-9) << bank;

    // The target shows in the middle of the frame.
    NFrame frame;
    ASSERT_EQ(frame.Create(320, 240, 16), 1);
    NRasterEngine16 engine;
    NVectorSystem system;
    ASSERT_EQ(system.Init(&engine), 1);
    system.SetFrame(&frame);
    system.AttachWorld(&r.world);
    r.world.flags |= NVectorWorld::kClearFrame;
    system.RenderFrame();
    const auto* px = reinterpret_cast<const uint16_t*>(frame.pixels);
    EXPECT_NE(px[120 * frame.width + 160], 0);
    EXPECT_EQ(px[5 * frame.width + 5], 0);
  }
}

TEST(FullImport, HostileMaterialChunksAreHarmless) {
  ClassicScope full(false);
  // Material-library bodies and face-list sub-chunks that lie about their contents.
  std::vector<std::vector<uint8_t>> libraries;
  {
    Writer w;  // a name without terminator
    w.Begin(0xAFFF).Begin(0xA000).Str("noend", false).End().End();
    libraries.push_back(w.bytes);
  }
  {
    Writer w;  // a huge map name
    w.Begin(0xAFFF).Begin(0xA000).Str("m").End();
    w.Begin(0xA200).Begin(0xA300).Str(std::string(5000, 'x')).End().End().End();
    libraries.push_back(w.bytes);
  }
  {
    Writer w;  // colour and percentage chunks cut short, a material inside a material
    w.Begin(0xAFFF).Begin(0xA020).Begin(0x0011).U8(1).End().Begin(0x0010).F32(1).End().End();
    w.Begin(0xA050).Begin(0x0030).End().Begin(0x0031).U8(1).End().End();
    w.Begin(0xAFFF).Begin(0xA000).Str("inner").End().End();
    w.Begin(0xA020).Begin(0x0013).F32(NAN).F32(-5).F32(1e30f).End().End().End();
    libraries.push_back(w.bytes);
  }
  {
    Writer w;  // a percentage or map name with no material around it
    w.Begin(0xA300).Str("x.pcx").End().Begin(0x0030).U16(50).End();
    libraries.push_back(w.bytes);
  }
  for (size_t i = 0; i < libraries.size(); ++i) {
    Writer w;
    w.Begin(0x4D4D).Begin(0x3D3D);
    w.Begin(0x4000).Str("m").Begin(0x4100).Vertices({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}});
    w.Begin(0x4120).U16(1).U16(0).U16(1).U16(2).U16(0);
    // Face numbers past the face list, a count past the chunk, smoothing words past the faces.
    w.Begin(0x4130).Str("m").U16(3).U16(0).U16(7).U16(65535).End();
    w.Begin(0x4150).U32(1).U32(2).U32(3).U8(9).End();
    w.End().End().End();
    w.Raw(libraries[i]);  // after the mesh: a library cut short stops the walk there
    // Last, a face material count running past its chunk.
    w.Begin(0x4000).Str("n").Begin(0x4100).Vertices({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}});
    w.Begin(0x4120).U16(1).U16(0).U16(1).U16(2).U16(0);
    w.Begin(0x4130).Str("noend").U16(5000).U16(0).End();
    w.End().End().End();
    w.End().End();
    World r;
    ImportWorld(r, w, TempPath("hostile", ""));
    NMeshObject* m = r.Mesh();
    ASSERT_TRUE(m) << i;
    EXPECT_EQ(r.state.NoteCount(N3DSNote::BadMaterialFace), 2u) << i;
    EXPECT_LE(m->OwnFaceCount(), 1u);
    EXPECT_FALSE(r.state.complete) << i;  // a count past its chunk stops the walk, as always
    for (const N3DSMaterial& mat : r.state.materials) EXPECT_LE(mat.textureFile.size(), 63u);
  }
}

TEST(FullImport, ClassicModeImportsGeometryOnly) {
  ClassicScope classic(true);
  Writer w;
  w.Begin(0x4D4D).Begin(0x3D3D);
  Material(w, "red", 200, 10, 20);
  MeshWith(w, "q", kQuad, {{0, 1, 3, "red", 1}, {0, 3, 2, "red", 1}});
  w.End().End();
  World r;
  ImportWorld(r, w, TempPath("classic", ""));
  NMeshObject* m = r.Mesh();
  EXPECT_EQ(m->FirstFaceMode(), 5);
  EXPECT_EQ(m->FirstFaceColour(), 0);
  EXPECT_EQ(m->OwnVertexCount(), 4u);
  EXPECT_FALSE(m->TestFlags(NVectorObject::kVertexShading));
  EXPECT_TRUE(r.state.materials.empty());
  EXPECT_FALSE(r.state.fileCamera);
  // The new world's palette and camera as NewWorld made them.
  NVectorWorld fresh;
  fresh.NewWorld();
  EXPECT_EQ(std::memcmp(fresh.Palette().colours, r.world.Palette().colours, 1024), 0);
  EXPECT_EQ(r.world.Camera()->Position(), fresh.Camera()->Position());
}
