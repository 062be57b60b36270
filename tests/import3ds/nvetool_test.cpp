// nvetool's 3DS commands end to end: import to a world file, and info of a 3DS file.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "import_helpers.h"
#include "mini_json.h"
#include "vector/vector_world.h"

using namespace test3ds;

namespace {

const std::string kTool = std::string(NERIX_BINARY_DIR) + "/apps/nvetool/nvetool";

// Runs a command; returns its exit code and puts its standard output in out.
int RunTool(const std::string& command, std::string& out) {
  out.clear();
  std::FILE* p = popen((command + " 2>/dev/null").c_str(), "r");
  if (!p) return -1;
  char buffer[4096];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, p)) > 0) out.append(buffer, n);
  const int status = pclose(p);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

class Nvetool3DS : public testing::Test {
protected:
  void SetUp() override {
    if (!std::filesystem::exists(kTool)) GTEST_SKIP() << "nvetool not built at " << kTool;
    Writer w;
    w.Begin(0x4D4D).Begin(0x3D3D);
    w.Mesh("hull", {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 1, 2, 0}});
    w.Light("lamp", {1, 2, 3});
    w.End().End();
    in_ = TempPath("ship.3ds");
    ASSERT_TRUE(w.Save(in_));
  }
  std::string in_;
};

TEST_F(Nvetool3DS, ImportWritesALoadableWorld) {
  const std::string out = TempPath("ship.nve");
  std::string text;
  ASSERT_EQ(RunTool(kTool + " import " + in_ + " " + out, text), 0);
  NVectorWorld world;
  ASSERT_TRUE(world.Load(out.c_str())) << world.LastError();
  EXPECT_EQ(NMeshObject::FaceCount(world.Root(), true), 1u);

  ASSERT_EQ(RunTool(kTool + " import " + in_ + " " + out + " --trace", text), 0);
  EXPECT_NE(text.find("Chunk type \"Tri-Mesh\""), std::string::npos) << text;
  EXPECT_EQ(RunTool(kTool + " import " + TempPath("absent.3ds") + " " + out, text), 1);

  // render takes the 3DS file itself, imported the same way.
  const std::string png = TempPath("ship.png");
  ASSERT_EQ(RunTool(kTool + " render " + in_ + " " + png + " --size 32x24", text), 0);
  EXPECT_NE(text.find(" 1 faces"), std::string::npos) << text;  // the one triangle
  EXPECT_TRUE(std::filesystem::exists(png));
}

TEST_F(Nvetool3DS, InfoShowsTheImportedWorld) {
  std::string text;
  ASSERT_EQ(RunTool(kTool + " info " + in_, text), 0);
  EXPECT_NE(text.find("\"hull\""), std::string::npos) << text;
  EXPECT_NE(text.find("\"lamp\""), std::string::npos) << text;

  // As JSON with the geometry: the imported mesh under the container named after the file,
  // its vertices and its face in direct form.
  ASSERT_EQ(RunTool(kTool + " info " + in_ + " --json --geometry", text), 0);
  minijson::Value world;
  ASSERT_TRUE(minijson::Parser(text).Parse(world)) << text;
  const minijson::Value& objects = world["objects"];
  ASSERT_EQ(objects.size(), 7u);  // root, default camera, light, ambient; container, mesh, lamp
  EXPECT_EQ(objects[4]["name"].text, std::filesystem::path(in_).stem().string());
  const minijson::Value& hull = objects[5];
  EXPECT_EQ(hull["name"].text, "hull");
  EXPECT_EQ(hull["options"].text, "VERTEX_ADDRESS ");
  ASSERT_EQ(hull["vertex_list"].size(), 3u);
  EXPECT_EQ(hull["vertex_list"][1]["position"][0].number, 1.0);
  ASSERT_EQ(hull["face_list"].size(), 1u);
  EXPECT_EQ(hull["face_list"][0]["mode"].number, 5.0);
  EXPECT_EQ(hull["face_list"][0]["vertices"][2].number, 2.0);
  EXPECT_EQ(objects[6]["tag"].text, "PONT");
}

}  // namespace
