// Real 3D-Studio models as a new user opens them: imported in full, framed or seen through the
// file's own camera, lit and coloured by their materials.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>

#include "imaging/frame.h"
#include "import3ds/import_world.h"
#include "raster/raster_engine16.h"
#include "support/classic_scope.h"
#include "support/nvetool.h"
#include "vector/mesh_object.h"
#include "vector/vector_system.h"
#include "vector/vector_world.h"
#include "vector/world_framing.h"
#include "support/test_files.h"

namespace {

// The trailing slash matters because each test appends a bare file name to it.
const std::string kDir = std::string(NERIX_FIXTURES_DIR) + "/3ds/";
// The import options, FrameWorld and the rendered frame share this one size, so a view is judged
// at the proportions it was fitted for.
constexpr int kW = 320, kH = 240;

// Both values stay 0 when every pixel is 0.
struct Picture {
  double share = 0;  // of pixels not background
  size_t colours = 0;
};

// Renders one frame into a private 16-bit buffer and measures it by reading the raw pixels. A
// pixel value of 0 counts as background, so a face shaded fully black adds to neither number.
Picture Render(NVectorWorld& world) {
  NFrame frame;
  EXPECT_EQ(frame.Create(kW, kH, 16), 1);
  NRasterEngine16 engine;
  NVectorSystem system;
  EXPECT_EQ(system.Init(&engine), 1);
  system.SetFrame(&frame);
  system.AttachWorld(&world);
  // Counting non-zero pixels measures coverage only if the frame starts out as zeros. The flag
  // stays set on the caller's world afterwards.
  world.flags |= NVectorWorld::kClearFrame;
  system.RenderFrame();
  const auto* px = reinterpret_cast<const uint16_t*>(frame.pixels);
  std::set<uint16_t> colours;
  int covered = 0;
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) {
      // Rows are stepped by the frame's own width, and the two bounds above keep the scan to kW by
      // kH.
      const uint16_t p = px[y * frame.width + x];
      covered += p != 0;
      // These are distinct 16-bit values, so two shades that round to the same pixel value count
      // as one colour.
      if (p) colours.insert(p);
    }
  return Picture{double(covered) / (kW * kH), colours.size()};
}

}  // namespace

TEST(RealModels, EveryFixtureShowsLitColouredAndFramed) {
  // Only jeep1.3ds decides whether to skip. If it is there and another model is not, the import
  // assertion below fails.
  if (!std::filesystem::exists(kDir + "jeep1.3ds")) GTEST_SKIP() << "3DS fixtures not in " << kDir;
  ClassicScope full(false);
  // The two camera files hold one box seen square-on: one to three flat sides.
  struct Model {
    const char* name;
    // The least number of distinct non-background pixel values accepted.
    size_t colours;
  } models[] = {{"jeep1.3ds", 3},
                {"cart_wheel.3DS", 3},
                {"mar_rifle.3ds", 3},
                {"fels.3ds", 3},
                {"test1.3ds", 3},
                {"cube_with_materials.3ds", 3},
                {"cubes_with_alpha.3DS", 3},
                {"CameraRollAnim.3ds", 1},
                {"TargetCameraAnim.3ds", 1}};
  for (const Model& model : models) {
    const char* name = model.name;
    // Each pass imports afresh into a new world, so the fitted view cannot carry over to the
    // unfitted one.
    for (bool fit : {false, true}) {
      NVectorWorld world;
      NImport3DSState state;
      N3DSImportOptions options;
      options.frameWidth = kW, options.frameHeight = kH;
      ASSERT_TRUE(Import3DSWorld(world, (kDir + name).c_str(), state, 0, options)) << name;
      if (fit) {
        ASSERT_EQ(FrameWorld(world, kW, kH), 1) << name;
      }
      const Picture p = Render(world);
      // Framed: a sensible share of the frame; through a file's camera, at least visible.
      const bool framed = fit || !state.fileCamera;
      // With 320 x 240 = 76800 pixels, a framed model must cover more than 3072 and fewer than
      // 69120. Through a file's camera, more than 768 is enough, as long as some background
      // remains. An unfitted import without a file camera is held to the framed limits too.
      EXPECT_GT(p.share, framed ? 0.04 : 0.01) << name << " fit " << fit;
      EXPECT_LT(p.share, framed ? 0.9 : 1.0) << name << " fit " << fit;
      EXPECT_GE(p.colours, model.colours) << name << " fit " << fit;  // lit, not one colour
    }
  }
}

TEST(RealModels, MaterialColoursArriveInTheRightFacesFacingOutwards) {
  const std::string path = kDir + "cube_with_materials.3ds";
  if (!std::filesystem::exists(path)) GTEST_SKIP() << "3DS fixtures not in " << kDir;
  ClassicScope full(false);
  NVectorWorld world;
  NImport3DSState state;
  NVectorObject* sub = Import3DSWorld(world, path.c_str(), state, 0);
  ASSERT_TRUE(sub);
  NMeshObject* m = NMeshObject::Exactly(sub->firstChild);
  ASSERT_TRUE(m);
  // Six sides of two triangles each; the face loop below relies on this count.
  ASSERT_EQ(m->OwnFaceCount(), 12u);
  // The mean of the vertices. It need not be the exact middle: any point inside the cube serves
  // the outward test below.
  double centre[3] = {};
  for (uint32_t i = 0; i < m->OwnVertexCount(); ++i) {
    centre[0] += m->Vertices()[i].position.x / m->OwnVertexCount();
    centre[1] += m->Vertices()[i].position.y / m->OwnVertexCount();
    centre[2] += m->Vertices()[i].position.z / m->OwnVertexCount();
  }
  // The side facing -y is red, +x green, +y blue, -x and -z white, +z the textured material's
  // grey (its map is not beside the file).
  struct Side {
    int nx, ny, nz, r, g, b;
  } sides[] = {{0, -1, 0, 204, 0, 0},     {1, 0, 0, 0, 204, 0},      {0, 1, 0, 0, 0, 204},
               {-1, 0, 0, 204, 204, 204}, {0, 0, -1, 204, 204, 204}, {0, 0, 1, 150, 150, 150}};
  const NFace* f = m->FirstFace();
  for (uint32_t i = 0; i < 12; ++i, f = NextFace(f)) {
    // Not inside out: every normal points away from the cube's centre.
    double out = 0;
    for (int k = 0; k < 3; ++k) {
      const NVector3& p = f->vertices[k].vertex->position;
      // Sums the normal's dot product with the vector from the centre to each corner. On the +x
      // side of a cube of half-width h each corner adds 16384 * h, giving 49152 * h; a flipped
      // normal gives the same amount negative.
      out += f->normalX * (p.x - centre[0]) + f->normalY * (p.y - centre[1]) +
             f->normalZ * (p.z - centre[2]);
    }
    EXPECT_GT(out, 0) << "face " << i;
    bool matched = false;
    for (const Side& s : sides) {
      // Normals are integers with 16384 standing for 1.0, so the -y side must read exactly 0,
      // -16384, 0.
      if (f->normalX == s.nx * 16384 && f->normalY == s.ny * 16384 && f->normalZ == s.nz * 16384) {
        // The face holds a palette index, so the colour is compared after looking it up in the
        // world's palette.
        const NColour c = world.Palette().colours[f->Colour()];
        EXPECT_EQ(c.red, s.r) << "face " << i;
        EXPECT_EQ(c.green, s.g) << "face " << i;
        EXPECT_EQ(c.blue, s.b) << "face " << i;
        matched = true;
      }
    }
    // Without this, a face whose normal fits no side would pass with its colour never compared.
    EXPECT_TRUE(matched) << "face " << i;
  }
  // The size is asserted first because the next line indexes the list.
  ASSERT_EQ(state.missingMaps.size(), 1u);
  EXPECT_EQ(state.missingMaps[0], "texture.png");
}

TEST(RealModels, NvetoolRendersFitsReportsAndKeepsClassic) {
  const std::string cube = kDir + "cube_with_materials.3ds";
  if (!std::filesystem::exists(cube)) GTEST_SKIP() << "3DS fixtures not in " << kDir;
  // Output names are appended to dir with no separator, so it has to end in a slash.
  const std::string dir = nerix_test::TempPath("real_models", "/");
  std::filesystem::create_directories(dir);
  auto r = nerix_test::Nvetool("render '" + cube + "' '" + dir + "full.png' --fit --size 64x48");
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_NE(r.err.find("texture.png"), std::string::npos) << r.err;  // reported, not fatal
  // Classic: the described picture, the same whether asked by option or by environment.
  r = nerix_test::Nvetool("render '" + cube + "' '" + dir + "a.png' --classic --size 64x48");
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.err.find("texture.png"), std::string::npos) << r.err;
  // Setting the variable in front of the command limits it to that one process, so nothing has to
  // be unset afterwards.
  r = nerix_test::RunCommand("NERIX_CLASSIC=1 " + nerix_test::NvetoolPath() + " render '" + cube +
                             "' '" + dir + "b.png' --size 64x48");
  EXPECT_EQ(r.code, 0) << r.err;
  // Reads a whole file as bytes. A file that cannot be opened yields an empty string, so the exit
  // codes checked above matter to the comparisons below.
  auto bytes = [](const std::string& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  };
  EXPECT_EQ(bytes(dir + "a.png"), bytes(dir + "b.png"));
  EXPECT_NE(bytes(dir + "a.png"), bytes(dir + "full.png"));

  r = nerix_test::Nvetool("info '" + cube + "' --materials");
  EXPECT_EQ(r.code, 0) << r.err;
  // The same 204 0 0 that the previous test expects on the cube's -y side.
  EXPECT_NE(r.out.find("\"red\": diffuse 204 0 0"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("texture map \"texture.png\" (missing)"), std::string::npos) << r.out;
  // Only the exit code is checked here; the written world is not read back.
  r = nerix_test::Nvetool("import '" + cube + "' '" + dir + "c.nve' --classic");
  EXPECT_EQ(r.code, 0) << r.err;
}
