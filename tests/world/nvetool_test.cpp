#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "support/nvetool.h"
#include "support/test_files.h"
#include "vector/camera_object.h"
#include "vector/mesh_object.h"
#include "vector/vector_world.h"

namespace {

using nerix_test::CommandResult;
using nerix_test::Nvetool;
using nerix_test::TempPath;

TEST(Nvetool, NewWritesAWorldThatDumpAndInfoRead) {
  const std::string path = TempPath("tool");
  ASSERT_EQ(Nvetool("new " + path).code, 0);
  CommandResult dump = Nvetool("dump " + path);
  EXPECT_EQ(dump.code, 0) << dump.out << dump.err;
  CommandResult info = Nvetool("info " + path);
  EXPECT_EQ(info.code, 0) << info.out << info.err;
  EXPECT_NE(info.out.find("NCameraObject 'CAM '"), std::string::npos) << info.out;
  CommandResult json = Nvetool("info " + path + " --json");
  ASSERT_EQ(json.code, 0) << json.out << json.err;
  for (const char* key :
       {"\"name\": \"object\"", "\"flags\": 32", "\"options\": \"CLEAR_FRAME \"", "\"objects\": [",
        "\"textures\": []", "\"depth\": 0, \"class\": \"NVectorObject\", \"tag\": \"CONT\"",
        "\"class\": \"NLightObject\", \"tag\": \"AMBT\"", "\"position\": [0, 0, -100]",
        "\"rotation\": [10, 20, 30]", "\"faces\": 0, \"vertices\": 0"})
    EXPECT_NE(json.out.find(key), std::string::npos) << key << "\n" << json.out;
  NVectorWorld w;
  ASSERT_EQ(w.Load(path.c_str()), 1);
  EXPECT_NE(json.out.find("\"camera\": " + std::to_string(w.Camera()->id)), std::string::npos);
  std::remove(path.c_str());
}

TEST(Nvetool, InfoGeometryListsVerticesAndFacesExactly) {
  NVectorWorld w;
  w.NewWorld();
  w.SetName("quote\" and \x01");
  auto* m = new NMeshObject(w.Root(), MakeFourCC("MESH"));
  w.Root()->AddChild(m);
  NVertexArray* va = m->SetVertexCount(3);
  va->Vertices()[0].position = NVector3(0.1, 1.0 / 3, -2);
  va->Vertices()[2].textureU = 65536;
  NFaceArray* fa = m->SetTriangleCount(1);
  fa->First()->vertices[0].index = 2;
  fa->First()->vertices[1].index = 0;
  fa->First()->vertices[2].index = 1;
  fa->First()->mode = 7;
  fa->First()->colourWord = 0xC001;
  m->ToDirectReferences();
  auto* texture = new NBitmap("wood");
  ASSERT_EQ(texture->Create(16, 8, 8), 1);
  w.textureMaps.Set(5, texture);
  const std::string path = TempPath("geom");
  ASSERT_EQ(w.Save(path.c_str()), 1);
  CommandResult r = Nvetool("info " + path + " --json --geometry");
  ASSERT_EQ(r.code, 0) << r.out << r.err;
  for (const char* key :
       {"\"name\": \"quote\\\" and \\u0001\"", "\"faces\": 1, \"vertices\": 3",
        "\"vertex_list\": [{\"position\": [0.10000000000000001, 0.33333333333333331, -2], "
        "\"normal\": [0, 0, 0], "
        "\"textureU\": 0, \"textureV\": 0}",
        "\"textureU\": 65536",
        "\"face_list\": [{\"mode\": 7, \"colour\": 49153, \"vertices\": [2, 0, 1]}]",
        "\"textures\": [\n    {\"slot\": 5, \"name\": \"wood\", \"width\": 16, \"height\": 8, "
        "\"depth\": 8}]"})
    EXPECT_NE(r.out.find(key), std::string::npos) << key << "\n" << r.out;
  std::remove(path.c_str());
}

TEST(Nvetool, InfoRefusesDamagedWorldsAndLeavesOtherFiles) {
  const std::string path = TempPath("broken");
  FILE* f = std::fopen(path.c_str(), "wb");
  std::fputs("VECTFILE\1\0\0\0garbage", f);
  std::fclose(f);
  CommandResult r = Nvetool("info " + path);
  EXPECT_EQ(r.code, 1);
  EXPECT_NE(r.err.find(path), std::string::npos) << r.err;
  const std::string other = path + ".txt";
  f = std::fopen(other.c_str(), "wb");
  std::fputs("not a world", f);
  std::fclose(f);
  EXPECT_NE(Nvetool("info " + other).code, 0);
  EXPECT_EQ(Nvetool("new").code, 2);
  EXPECT_NE(Nvetool("new " + path + ".nodir/x.nve").code, 0);
  std::remove(path.c_str());
  std::remove(other.c_str());
}

}  // namespace
