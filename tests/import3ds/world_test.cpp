// An imported file as a world: File > Import's shape, and a save and load that keeps it.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "imaging/frame.h"
#include "import3ds/import_world.h"
#include "import_helpers.h"
#include "raster/raster_engine16.h"
#include "vector/vector_system.h"
#include "vector/vector_world.h"

using namespace test3ds;

namespace {

std::vector<NVectorObject*> ChildrenOf(NKnot<NObject>* k) {
  std::vector<NVectorObject*> out;
  for (auto* c = k->firstChild; c; c = c->nextSibling)
    out.push_back(static_cast<NVectorObject*>(c));
  return out;
}

TEST(Import3DSWorld, ImportSavesAndLoadsBack) {
  ClassicScope classic(true);  // the described geometry-only import
  Writer w;
  w.Begin(0x4D4D).Begin(0x3D3D);
  w.Mesh("box", {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}}, {{0, 1, 2, 0x18}, {1, 3, 2, 0}},
         {{0, 0}, {1, 0}, {0, 1}, {1, 1}});
  w.Light("lamp", {1, 2, 3});
  w.Camera("eye", {4, 5, 6});
  w.End().End();
  const std::string in = TempPath("world_in", ".3ds"), out = TempPath("world_out");
  ASSERT_TRUE(w.Save(in));

  NVectorWorld world;
  NImport3DSState state;
  NVectorObject* sub = Import3DSWorld(world, in.c_str(), state, 0);
  ASSERT_TRUE(sub);
  // The default scene, then the import as the root's last child.
  auto top = ChildrenOf(world.Root());
  ASSERT_EQ(top.size(), 4u);
  EXPECT_EQ(top[3], sub);
  EXPECT_EQ(std::string(sub->name), std::filesystem::path(in).stem().string());
  ASSERT_TRUE(world.Save(out.c_str())) << world.LastError();

  NVectorWorld loaded;
  ASSERT_TRUE(loaded.Load(out.c_str())) << loaded.LastError();
  auto again = ChildrenOf(loaded.Root());
  ASSERT_EQ(again.size(), 4u);
  auto kids = ChildrenOf(again[3]);
  ASSERT_EQ(kids.size(), 3u);
  EXPECT_STREQ(kids[1]->name, "lamp");
  EXPECT_EQ(kids[1]->tag, "PONT"_fourcc);
  EXPECT_EQ(WorldPosition(kids[2]), NVector3(4, 5, 6));
  auto* mesh = dynamic_cast<NMeshObject*>(kids[0]);
  ASSERT_TRUE(mesh);
  ASSERT_EQ(mesh->OwnFaceCount(), 2u);
  ASSERT_EQ(mesh->OwnVertexCount(), 4u);
  EXPECT_TRUE(mesh->TestFlags(NVectorObject::kVertexAddress));
  const NFace* f = FaceAt(mesh, 1);
  EXPECT_EQ(RefIndex(mesh, f, 1), 3);
  EXPECT_EQ(FaceAt(mesh, 0)->colourWord, 0xC000);
  EXPECT_EQ(mesh->vertexArray->Vertices()[3].textureU, 65536);
}

// Draws one 16-bit frame of the world as the viewer does, every mesh's faces filled with
// palette entry 255 (white in the new world's palette; imported faces carry colour 0, which
// is black on the cleared frame). Returns the faces drawn; the pixels go to frame.
int Render(NVectorWorld& world, NFrame& frame) {
  world.ChooseMissingSelections();
  for (NKnot<NObject>* k = world.tree.first; k; k = world.tree.Next(k))
    if (NMeshObject* m = NMeshObject::Exactly(k)) m->SetColourOfAllFaces(255);
  EXPECT_EQ(frame.Create(64, 48, 16), 1);
  NRasterEngine16 engine;
  NVectorSystem system;
  EXPECT_EQ(system.Init(&engine), 1);
  system.SetFrame(&frame);
  system.AttachWorld(&world);
  system.RenderFrame();
  const int drawn = system.faceOrder.Count();
  system.Shutdown();
  return drawn;
}

uint16_t PixelAt(const NFrame& frame, int x, int y) {
  return reinterpret_cast<const uint16_t*>(frame.pixels)[y * frame.width + x];
}

// Import, save, load, render: a quad in front of the default camera covers the picture's
// centre and leaves its corner to the cleared background.
TEST(Import3DSWorld, ImportedWorldRendersAfterSaveAndLoad) {
  Writer w;
  w.Begin(0x4D4D).Begin(0x3D3D);
  w.Mesh("quad", {{-20, -20, 0}, {20, -20, 0}, {20, 20, 0}, {-20, 20, 0}},
         {{0, 1, 2, 0}, {0, 2, 3, 0}});
  w.End().End();
  const std::string in = TempPath("quad", ".3ds"), out = TempPath("quad");
  ASSERT_TRUE(w.Save(in));
  {
    NVectorWorld world;
    NImport3DSState state;
    ASSERT_TRUE(Import3DSWorld(world, in.c_str(), state, 0));
    NFrame frame;
    EXPECT_EQ(Render(world, frame), 2);  // straight from the import, as nvetool render does
    EXPECT_EQ(PixelAt(frame, 32, 24), 0xFFFF);
    ASSERT_TRUE(world.Save(out.c_str())) << world.LastError();
  }
  NVectorWorld loaded;
  ASSERT_TRUE(loaded.Load(out.c_str())) << loaded.LastError();
  NFrame frame;
  EXPECT_EQ(Render(loaded, frame), 2);
  EXPECT_EQ(PixelAt(frame, 32, 24), 0xFFFF);
  EXPECT_EQ(PixelAt(frame, 0, 0), 0);
}

// Every real file goes the same way and keeps its objects and counts through the world file.
TEST(Import3DSWorld, RealFilesSaveLoadAndRender) {
  const std::filesystem::path dir = std::filesystem::path(NERIX_FIXTURES_DIR) / "3ds";
  if (!std::filesystem::exists(dir / "oracle.json"))
    GTEST_SKIP() << "3DS fixtures not found in " << dir;
  int files = 0;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(dir)) {
    const std::string ext = entry.path().extension().string();
    if (!entry.is_regular_file() || (!ext.empty() && ext != ".3ds" && ext != ".3DS")) continue;
    const std::string in = entry.path().string();
    SCOPED_TRACE(in);
    NVectorWorld world;
    NImport3DSState state;
    NVectorObject* sub = Import3DSWorld(world, in.c_str(), state, 0);
    ASSERT_TRUE(sub);
    const int objects = sub->CountObjects(true);
    const uint64_t faces = NMeshObject::FaceCount(sub, true);
    const std::string out = TempPath(entry.path().stem().string());
    ASSERT_TRUE(world.Save(out.c_str())) << world.LastError();
    NVectorWorld loaded;
    ASSERT_TRUE(loaded.Load(out.c_str())) << loaded.LastError();
    auto top = ChildrenOf(loaded.Root());
    ASSERT_EQ(top.size(), 4u);
    EXPECT_EQ(top[3]->CountObjects(true), objects);
    EXPECT_EQ(NMeshObject::FaceCount(top[3], true), faces);
    NFrame frame;
    Render(loaded, frame);
    ++files;
  }
  EXPECT_GE(files, 15);
}

TEST(Import3DSWorld, MissingFileLeavesTheWorld) {
  NVectorWorld world;
  world.Clear();
  world.NewWorld();
  NKnot<NObject>* root = world.Root();
  NImport3DSState state;
  EXPECT_EQ(Import3DSWorld(world, TempPath("absent", ".3ds").c_str(), state, 0), nullptr);
  EXPECT_EQ(world.Root(), root);
  EXPECT_EQ(ChildrenOf(root).size(), 3u);
}

}  // namespace
