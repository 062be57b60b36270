// The full 3DS import in the viewer: real models show lit in their materials' colours, the
// file's camera is the one looked through, textures in any picture format load from beside
// the model, what could not be used is noted without stopping the import, and Object > Import
// maps a model's colours into the palette the world already has.
#include <gtest/gtest.h>

#include <QFileInfo>
#include <QImage>

#include <set>
#include <string>
#include <vector>

#include "frame_view.h"
#include "imaging/bitmap.h"
#include "import3ds/writer_3ds.h"
#include "menu.h"
#include "object_kind.h"
#include "raster/render_mode.h"
#include "support/classic_scope.h"
#include "test_support.h"

using namespace viewer;

namespace {

std::string Fixture(const char* name) { return std::string(NERIX_FIXTURES_DIR) + "/3ds/" + name; }

// Distinct colours of the picture other than the black background, and how many pixels show
// one of them.
struct Colours {
  size_t distinct = 0;
  long lit = 0;
};
Colours ColoursOf(const QImage& picture) {
  std::set<QRgb> seen;
  Colours c;
  for (int y = 0; y < picture.height(); ++y)
    for (int x = 0; x < picture.width(); ++x) {
      const QRgb p = picture.pixel(x, y) & 0xFFFFFF;
      if (p == 0) continue;
      seen.insert(p);
      ++c.lit;
    }
  c.distinct = seen.size();
  return c;
}

std::vector<NMeshObject*> Meshes(NKnot<NObject>* top) {
  std::vector<NMeshObject*> out;
  for (NKnot<NObject>* k = top; k;) {
    if (IsExactly<NMeshObject>(k)) out.push_back(static_cast<NMeshObject*>(k));
    if (k->firstChild) {
      k = k->firstChild;
      continue;
    }
    while (k && k != top && !k->nextSibling) k = k->parent;
    if (!k || k == top) break;
    k = k->nextSibling;
  }
  return out;
}

uint32_t Features(const NFace* f) { return raster::FindRenderMode(f->mode)->features; }

void WritePicture(const std::string& path, QRgb colour) {
  QImage image(64, 64, QImage::Format_RGB32);
  image.fill(colour);
  ASSERT_TRUE(image.save(QString::fromStdString(path), "PNG"));
}

// A quad of two faces in material "paint" (diffuse r, g, b), textured by `map` when given.
std::vector<uint8_t> PaintedQuad(uint8_t r, uint8_t g, uint8_t b, const char* map = nullptr) {
  test3ds::Writer w;
  w.Begin(0x4D4D).Begin(0x3D3D);
  w.Begin(0xAFFF).Begin(0xA000).Str("paint").End();
  w.Begin(0xA020).Begin(0x0011).U8(r).U8(g).U8(b).End().End();
  if (map) w.Begin(0xA200).Begin(0xA300).Str(map).End().End();
  w.End();
  w.Mesh("quad", {{0, 0, 0}, {10, 0, 0}, {10, 10, 0}, {0, 10, 0}}, {{0, 1, 2, 0}, {0, 2, 3, 0}},
         {{0, 0}, {1, 0}, {1, 1}, {0, 1}}, "paint");
  w.End().End();
  return w.bytes;
}

std::vector<uint8_t> Bytes(NViewerWindow& v) {
  std::vector<uint8_t> bytes;
  EXPECT_TRUE(v.Doc().SaveToBytes(bytes));
  return bytes;
}

}  // namespace

TEST(Import, RealModelsShowLitInTheirColours) {
  ClassicScope full(false);
  // The file's camera of CameraRollAnim looks square at one face of its box.
  const struct {
    const char* name;
    size_t colours;
  } cases[] = {{"jeep1.3ds", 8}, {"cube_with_materials.3ds", 3}, {"CameraRollAnim.3ds", 1}};
  for (const auto& [name, colours] : cases) {
    const std::string path = Fixture(name);
    if (!QFileInfo::exists(QString::fromStdString(path))) GTEST_SKIP() << "no fixture " << path;
    Viewer v;
    v->OpenFromCommandLine(path);
    ASSERT_TRUE(v.dialogs.messages.empty()) << name << ": " << v.dialogs.messages[0].text;
    v->Tick();
    const QImage picture = v->View()->Picture();
    const Colours c = ColoursOf(picture);
    // Lit faces in several shades, over a sensible share of the frame (not a black frame).
    EXPECT_GE(c.distinct, colours) << name;
    EXPECT_GT(c.lit, picture.width() * picture.height() / 50) << name;
  }
}

TEST(Import, TheFilesCameraIsLookedThrough) {
  ClassicScope full(false);
  const std::string path = Fixture("CameraRollAnim.3ds");
  if (!QFileInfo::exists(QString::fromStdString(path))) GTEST_SKIP() << "no fixture " << path;
  Viewer v;
  v.dialogs.files = {path};
  v->Command(kCmdImport);
  NVectorWorld& w = *v->Doc().world;
  ASSERT_NE(w.Camera(), nullptr);
  // The active camera is the file's, inside the imported container, and the panels follow it.
  EXPECT_NE(w.Camera()->parent, w.Root());
  EXPECT_EQ(v->Doc().currentCamera, w.Camera());
}

TEST(Import, TexturesBesideTheModelLoadInAnyFormatAndMissingOnesAreNoted) {
  ClassicScope full(false);
  Viewer v;
  WritePicture(v.folder.Path("paint.png"), qRgb(240, 200, 30));
  // The file names its map in upper case, as DOS names are.
  v.dialogs.files = {WriteFile(v.folder, "tex.3ds", PaintedQuad(10, 200, 10, "PAINT.PNG"))};
  v->Command(kCmdImport);
  ASSERT_TRUE(v.dialogs.messages.empty());
  NVectorWorld& w = *v->Doc().world;
  ASSERT_NE(w.TextureMaps().Get(0), nullptr);
  std::vector<NMeshObject*> meshes = Meshes(w.Root());
  ASSERT_EQ(meshes.size(), 1u);
  EXPECT_TRUE(Features(meshes[0]->FirstFace()) & raster::kFeatureTexture);
  EXPECT_TRUE(v->Doc().importNotes.empty());

  // A map that is not there: the import goes on, the faces keep their colour, and the note
  // reaches Object Info (with the described lines above it).
  v.dialogs.answers = {NMessageAnswer::Discard};
  v.dialogs.files = {WriteFile(v.folder, "gone.3ds", PaintedQuad(10, 200, 10, "GONE.PNG"))};
  v->Command(kCmdImport);
  ASSERT_EQ(v.dialogs.messages.size(), 0u);
  ASSERT_EQ(v->Doc().importNotes.size(), 1u);
  EXPECT_NE(v->Doc().importNotes[0].find("gone.3ds: texture map \"GONE.PNG\""), std::string::npos)
      << v->Doc().importNotes[0];
  meshes = Meshes(v->Doc().world->Root());
  ASSERT_EQ(meshes.size(), 1u);
  EXPECT_FALSE(Features(meshes[0]->FirstFace()) & raster::kFeatureTexture);
  v->Command(kCmdObjectInfo);
  ASSERT_EQ(v.dialogs.messages.size(), 1u);
  const std::string& info = v.dialogs.messages[0].text;
  EXPECT_EQ(info.rfind("Object Name\t:", 0), 0u) << info;
  EXPECT_NE(info.find("Import notes:\n" + v->Doc().importNotes[0]), std::string::npos) << info;
}

TEST(Import, ObjectImportMapsColoursIntoThePaletteThatIsThere) {
  ClassicScope full(false);
  Viewer v;
  NVectorWorld& w = *v->Doc().world;
  AddTriangles(w.Root(), {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, 5, 64, "uses 64");
  NPalette before;
  before.Assign(w.palette);
  const std::vector<uint8_t> original = Bytes(*v);
  WritePicture(v.folder.Path("paint.png"), qRgb(240, 200, 30));
  v.dialogs.files = {WriteFile(v.folder, "part.3ds", PaintedQuad(200, 40, 40, "paint.png"))};
  v->Command(kCmdObjectImport);
  ASSERT_TRUE(v.dialogs.messages.empty()) << v.dialogs.messages[0].text;

  // Only entries that nothing used and that repeated another entry's colour were given new
  // colours: of the default ramps, the black ends 128 and 192 (64 is used by a face).
  for (int e = 0; e < 256; ++e) {
    const NColour a = before.colours[e], b = w.palette.colours[e];
    const bool same = a.red == b.red && a.green == b.green && a.blue == b.blue;
    EXPECT_TRUE(same || e == 128 || e == 192) << "entry " << e;
  }
  std::vector<NMeshObject*> meshes = Meshes(w.Root());
  ASSERT_EQ(meshes.size(), 2u);
  NMeshObject* quad = meshes[1];
  const NFace* face = quad->FirstFace();
  ASSERT_TRUE(Features(face) & raster::kFeatureTexture);
  const NBitmap* map = w.TextureMaps().Get(face->Texture());
  ASSERT_NE(map, nullptr);
  // The texture's pixels show its colour in the world's palette (as near as the importer's
  // colour cube came to it).
  const NColour texel = w.palette.colours[map->pixels[10 * map->pitch + 10]];
  EXPECT_NEAR(texel.red, 240, 32);
  EXPECT_NEAR(texel.green, 200, 32);
  EXPECT_NEAR(texel.blue, 30, 32);
  v->Command(kCmdFrameWorld);
  v->Tick();
  EXPECT_GT(ColoursOf(v->View()->Picture()).lit, 0);

  // Undoing the framing and then the import's one step gives the world back byte for byte,
  // palette and textures included.
  v->Command(kCmdUndo);
  v->Command(kCmdUndo);
  EXPECT_EQ(Bytes(*v), original);
}

TEST(Import, ObjectImportWithoutTexturesTakesNearestColoursWhenNothingIsFree) {
  ClassicScope full(false);
  Viewer v;
  NVectorWorld& w = *v->Doc().world;
  // Every entry distinct: nothing is free, so the model's colour becomes the nearest entry.
  for (int e = 0; e < 256; ++e)
    w.palette.colours[e] = NColour{uint8_t(e), uint8_t(255 - e), uint8_t(e / 2), 0};
  NPalette before;
  before.Assign(w.palette);
  v.dialogs.files = {WriteFile(v.folder, "part.3ds", PaintedQuad(100, 160, 50))};
  v->Command(kCmdObjectImport);
  ASSERT_TRUE(v.dialogs.messages.empty());
  for (int e = 0; e < 256; ++e) EXPECT_EQ(before.colours[e].red, w.palette.colours[e].red);
  const NFace* face = Meshes(w.Root()).back()->FirstFace();
  EXPECT_EQ(face->Colour(), 98);  // (98, 157, 49) is the closest
  EXPECT_TRUE(Features(face) & (raster::kFeatureLambert | raster::kFeatureGouraud));
}
