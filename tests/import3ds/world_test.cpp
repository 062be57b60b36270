// An imported file as a world: File > Import's shape, and a save and load that keeps it.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "import3ds/import_world.h"
#include "import_helpers.h"
#include "vector/vector_world.h"

using namespace test3ds;

namespace {

std::vector<NVectorObject*> ChildrenOf(NKnot<NObject>* k) {
  std::vector<NVectorObject*> out;
  for (auto* c = k->firstChild; c; c = c->nextSibling) out.push_back(static_cast<NVectorObject*>(c));
  return out;
}

TEST(Import3DSWorld, ImportSavesAndLoadsBack) {
  Writer w;
  w.Begin(0x4D4D).Begin(0x3D3D);
  w.Mesh("box", {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}}, {{0, 1, 2, 0x18}, {1, 3, 2, 0}},
         {{0, 0}, {1, 0}, {0, 1}, {1, 1}});
  w.Light("lamp", {1, 2, 3});
  w.Camera("eye", {4, 5, 6});
  w.End().End();
  const std::string in = TempPath("world_in.3ds"), out = TempPath("world_out.nve");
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

TEST(Import3DSWorld, MissingFileLeavesTheWorld) {
  NVectorWorld world;
  world.Clear();
  world.NewWorld();
  NKnot<NObject>* root = world.Root();
  NImport3DSState state;
  EXPECT_EQ(Import3DSWorld(world, TempPath("absent.3ds").c_str(), state, 0), nullptr);
  EXPECT_EQ(world.Root(), root);
  EXPECT_EQ(ChildrenOf(root).size(), 3u);
}

}  // namespace
