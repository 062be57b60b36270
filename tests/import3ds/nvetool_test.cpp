// nvetool's 3DS commands end to end: import to a world file, and info of a 3DS file.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "import_helpers.h"
#include "support/json.h"
#include "support/nvetool.h"
#include "vector/vector_world.h"

using namespace test3ds;
using nerix_test::CommandResult;
using nerix_test::Nvetool;
using nerix_test::NvetoolPath;

namespace {

class Nvetool3DS : public testing::Test {
 protected:
  void SetUp() override {
    if (!std::filesystem::exists(NvetoolPath()))
      GTEST_SKIP() << "nvetool not built at " << NvetoolPath();
    Writer w;
    w.Begin(0x4D4D).Begin(0x3D3D);
    w.Mesh("hull", {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 1, 2, 0}});
    w.Light("lamp", {1, 2, 3});
    w.End().End();
    in_ = TempPath("ship", ".3ds");
    ASSERT_TRUE(w.Save(in_));
  }
  std::string in_;
};

TEST_F(Nvetool3DS, ImportWritesALoadableWorld) {
  const std::string out = TempPath("ship");
  ASSERT_EQ(Nvetool("import " + in_ + " " + out).code, 0);
  NVectorWorld world;
  ASSERT_TRUE(world.Load(out.c_str())) << world.LastError();
  EXPECT_EQ(NMeshObject::FaceCount(world.Root(), true), 1u);

  const CommandResult trace = Nvetool("import " + in_ + " " + out + " --trace");
  ASSERT_EQ(trace.code, 0);
  EXPECT_NE(trace.out.find("Chunk type \"Tri-Mesh\""), std::string::npos) << trace.out;
  EXPECT_EQ(Nvetool("import " + TempPath("absent", ".3ds") + " " + out).code, 1);

  // render takes the 3DS file itself, imported the same way.
  const std::string png = TempPath("ship", ".png");
  const CommandResult render = Nvetool("render " + in_ + " " + png + " --size 32x24");
  ASSERT_EQ(render.code, 0);
  EXPECT_NE(render.out.find(" 1 faces"), std::string::npos) << render.out;  // the one triangle
  EXPECT_TRUE(std::filesystem::exists(png));
}

TEST_F(Nvetool3DS, InfoShowsTheImportedWorld) {
  const CommandResult info = Nvetool("info " + in_);
  ASSERT_EQ(info.code, 0);
  EXPECT_NE(info.out.find("\"hull\""), std::string::npos) << info.out;
  EXPECT_NE(info.out.find("\"lamp\""), std::string::npos) << info.out;

  // As JSON with the geometry: the imported mesh under the container named after the file,
  // its vertices and its face in direct form.
  const CommandResult json = Nvetool("info " + in_ + " --json --geometry");
  ASSERT_EQ(json.code, 0);
  std::string why;
  const QJsonValue world = nerix_test::ParseJson(json.out, &why);
  ASSERT_TRUE(world.isObject()) << why << "\n" << json.out;
  const QJsonValue objects = world["objects"];
  ASSERT_EQ(nerix_test::Size(objects),
            7u);  // root, default camera, light, ambient; container, mesh, lamp
  EXPECT_EQ(nerix_test::Str(objects[4]["name"]), std::filesystem::path(in_).stem().string());
  const QJsonValue hull = objects[5];
  EXPECT_EQ(nerix_test::Str(hull["name"]), "hull");
  EXPECT_EQ(nerix_test::Str(hull["options"]), "VERTEX_ADDRESS ");
  ASSERT_EQ(nerix_test::Size(hull["vertex_list"]), 3u);
  EXPECT_EQ(hull["vertex_list"][1]["position"][0].toDouble(), 1.0);
  ASSERT_EQ(nerix_test::Size(hull["face_list"]), 1u);
  EXPECT_EQ(hull["face_list"][0]["mode"].toDouble(), 5.0);
  EXPECT_EQ(hull["face_list"][0]["vertices"][2].toDouble(), 2.0);
  EXPECT_EQ(nerix_test::Str(objects[6]["tag"]), "PONT");
}

// Names in a 3DS file reach the terminal escaped in every listing, the materials one too.
TEST_F(Nvetool3DS, TerminalEscapesInNamesPrintEscaped) {
  Writer w;
  w.Begin(0x4D4D).Begin(0x3D3D);
  w.Mesh("\x1b]0;owned\x07", {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 1, 2, 0}});
  w.Light("\x1b[2J\x9b", {1, 2, 3});
  w.End().End();
  const std::string in = TempPath("escapes", ".3ds");
  ASSERT_TRUE(w.Save(in));
  for (const char* options : {"", " --materials"}) {
    SCOPED_TRACE(options);
    const CommandResult r = Nvetool("info " + in + options);
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_NE(r.out.find("\"\\x1b]0;owned\\x07\""), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("\"\\x1b[2J\\x9b\""), std::string::npos) << r.out;
    for (const std::string* text : {&r.out, &r.err})
      EXPECT_EQ(text->find_first_of("\x1b\x07\x9b"), std::string::npos) << *text;
  }
}

}  // namespace
