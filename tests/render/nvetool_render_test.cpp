// nvetool render run as a user runs it: a world file in, a PNG out, with the property-sheet
// options applied to every mesh.
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

// The engine's headers come before Qt's: Qt defines `slots` as a macro, a member name there.
#include "persist/test_util.h"
#include "support/nvetool.h"
#include "vector/mesh_object.h"
#include "vector/vector_world.h"

#include <QImage>
#include <QString>

using namespace nerix_test;

namespace {

// The exit code of nvetool render with `args`.
int Render(const std::string& args) { return Nvetool("render " + args).code; }

// A new world with one quad far larger than the view, facing the camera (clockwise on screen
// when reversed), saved to path.
void SaveQuadWorld(const char* path, bool reversed) {
  NVectorWorld world;
  world.NewWorld();
  NMeshObject* m = new NMeshObject(world.Root(), MakeFourCC("MESH"));
  world.Root()->AddChild(m);
  NVertexArray* va = m->SetVertexCount(4);
  const NVector3 corners[4] = {
      {-5000, -5000, 0}, {5000, -5000, 0}, {5000, 5000, 0}, {-5000, 5000, 0}};
  for (int i = 0; i < 4; ++i) va->Vertices()[i].position = corners[i];
  NFaceArray* fa = m->SetTriangleCount(2);
  const uint32_t tris[2][3] = {{0, 3, 2}, {0, 2, 1}};
  NFace* f = fa->First();
  for (const auto& t : tris) {
    for (int k = 0; k < 3; ++k) f->vertices[k].index = reversed ? t[2 - k] : t[k];
    f = NextFace(f);
  }
  ASSERT_EQ(m->ToDirectReferences(), 1);
  ASSERT_EQ(world.Save(path), 1);
}

// Every pixel of the picture, as 0xRRGGBB.
std::vector<uint32_t> Pixels(const char* path, int w, int h) {
  QImage image(QString::fromUtf8(path));
  EXPECT_EQ(image.width(), w);
  EXPECT_EQ(image.height(), h);
  std::vector<uint32_t> px;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) px.push_back(image.pixel(x, y) & 0xFFFFFF);
  return px;
}

}  // namespace

TEST(NvetoolRender, ScreenFillingQuadIsWrittenOncePerPixel) {
  TempFile world(".nve"), png(".png");
  SaveQuadWorld(world.path(), false);
  // Transparent mode over the cleared frame: a pixel written once holds half the face colour,
  // twice three quarters. New-world palette entry 100 is green 144, lit at level 32 to
  // (20 + 255) * 144 >> 8 = 154: 5-6-5 green 38, halved 19, shown as 77; 5-5-5 green 19,
  // halved (lowest bit cleared) 9, shown as 74. The table must be built for the frame's format.
  struct Case {
    int depth;
    uint32_t once;
  } cases[] = {{16, 0x004D00}, {15, 0x004A00}};
  for (const Case& c : cases) {
    const std::string args = std::string("'") + world.path() + "' '" + png.path() +
                             "' --size 64x48 --mode 9 --colour 100 --depth " +
                             std::to_string(c.depth);
    ASSERT_EQ(Render(args), 0);
    const std::vector<uint32_t> px = Pixels(png.path(), 64, 48);
    ASSERT_EQ(px.size(), 64u * 48u);
    for (uint32_t p : px) ASSERT_EQ(p, c.once) << std::hex << p << " depth " << c.depth;
  }
}

TEST(NvetoolRender, CullingShadingAndErrors) {
  TempFile world(".nve"), png(".png");
  SaveQuadWorld(world.path(), true);
  const std::string files =
      std::string("'") + world.path() + "' '" + png.path() + "' --size 32x24 --colour 255 ";
  // Reversed winding: drawn without --cull, gone with it.
  ASSERT_EQ(Render(files + "--mode 5"), 0);
  for (uint32_t p : Pixels(png.path(), 32, 24)) ASSERT_EQ(p, 0xFFFFFFu);
  ASSERT_EQ(Render(files + "--mode 5 --cull"), 0);
  for (uint32_t p : Pixels(png.path(), 32, 24)) ASSERT_EQ(p, 0u);
  // --shade gives the quad normals along -z, across the light: level 32 everywhere.
  ASSERT_EQ(Render(files + "--mode 7 --shade"), 0);
  for (uint32_t p : Pixels(png.path(), 32, 24)) ASSERT_EQ(p, 0xFFFFFFu);
  // In classic mode a mode without one of the eight original operations draws nothing.
  setenv("NERIX_CLASSIC", "1", 1);
  ASSERT_EQ(Render(files + "--mode 8"), 0);
  unsetenv("NERIX_CLASSIC");
  for (uint32_t p : Pixels(png.path(), 32, 24)) ASSERT_EQ(p, 0u);

  EXPECT_EQ(Render(files + "--depth 24"), 2);
  EXPECT_EQ(Render(files + "--size 0x5"), 2);
  EXPECT_EQ(Render(files + "--mode 64"), 2);
  EXPECT_EQ(Render(std::string("'") + world.path() + "'"), 2);
  EXPECT_EQ(Render(std::string("/nonexistent/world.nve '") + png.path() + "'"), 1);
}

// A 3DS file is imported as File > Import does and drawn like a world.
TEST(NvetoolRender, ThreeDsFileIsImportedAndDrawn) {
  const std::string cube = std::string(NERIX_FIXTURES_DIR) + "/3ds/RotatingCube.3DS";
  if (!std::filesystem::exists(cube)) GTEST_SKIP() << "sample files not found: " << cube;
  TempFile png(".png");
  const std::string files = "'" + cube + "' '" + png.path() + "' --size 160x120 --colour 255 ";
  auto lit = [&](const std::string& options) {
    EXPECT_EQ(Render(files + options), 0) << options;
    int white = 0;
    for (uint32_t p : Pixels(png.path(), 160, 120)) {
      EXPECT_TRUE(p == 0 || p == 0xFFFFFF) << std::hex << p;  // flat white faces over black
      white += p == 0xFFFFFF;
    }
    return white;
  };
  const int plain = lit("--mode 5");
  EXPECT_GT(plain, 0);
  // A closed cube drawn opaque far to near looks the same when its back faces are culled.
  EXPECT_EQ(lit("--mode 5 --cull"), plain);
  setenv("NERIX_CLASSIC", "1", 1);  // classic mode: no Phong operation
  EXPECT_EQ(lit("--mode 8"), 0);
  unsetenv("NERIX_CLASSIC");
}

// --threads and --frames: the same picture at any thread count, and the frame times printed.
TEST(NvetoolRender, ThreadsAndFramesOptions) {
  const std::string sample = std::string(NERIX_BINARY_DIR) + "/assets/sample.nve";
  if (!std::filesystem::exists(sample)) GTEST_SKIP() << "the sample world is not built";
  TempFile one(".png"), many(".png");
  const std::string base = "'" + sample + "' '";
  ASSERT_EQ(Render(base + one.path() + "' --size 200x150 --threads 1"), 0);
  const CommandResult r =
      Nvetool("render " + base + many.path() + "' --size 200x150 --threads 7 --frames 5");
  ASSERT_EQ(r.code, 0);
  EXPECT_NE(r.out.find("5 frames on 7 threads: minimum "), std::string::npos) << r.out;
  EXPECT_NE(r.out.find(" ms, median "), std::string::npos) << r.out;
  EXPECT_EQ(Pixels(one.path(), 200, 150), Pixels(many.path(), 200, 150));
  for (const char* bad : {"--threads 0", "--threads x", "--frames 0", "--frames", "--threads 257"})
    EXPECT_EQ(Render(base + one.path() + "' " + bad), 2) << bad;
}
