/*
 * Runs the nvetool command line on temporary files and checks its exit codes, its JSON and text
 * reports and its help. World files come either from the tool's own `new` command or from an
 * NVectorWorld built in memory and saved first, so a report can be compared with values the test
 * knows. JSON output goes through ParseJson, whose reason for a failure is kept in `why` for the
 * assertion message. A fatal ASSERT returns before the std::remove at the end of its test and
 * leaves the temporary file behind.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>
#include <string>

#include "support/json.h"
#include "support/nvetool.h"
#include "support/test_files.h"
#include "vector/camera_object.h"
#include "vector/mesh_object.h"
#include "vector/vector_world.h"

namespace {

using nerix_test::CommandResult;
using nerix_test::Nvetool;
using nerix_test::ParseJson;
using nerix_test::ReportBytes;
using nerix_test::Size;
using nerix_test::Str;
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
  std::string why;
  const QJsonValue r = ParseJson(json.out, &why);
  ASSERT_TRUE(r.isObject()) << why << "\n" << json.out;
  EXPECT_EQ(Str(r["name"]), "object");
  EXPECT_EQ(r["flags"].toInteger(), 32);
  // The trailing space belongs to the expected string, since the comparison is exact.
  EXPECT_EQ(Str(r["options"]), "CLEAR_FRAME ");
  EXPECT_TRUE(r["textures"].isArray());
  EXPECT_EQ(Size(r["textures"]), 0u);
  const QJsonValue objects = r["objects"];
  ASSERT_GE(Size(objects), 4u);
  EXPECT_EQ(objects[0]["depth"].toInteger(), 0);
  EXPECT_EQ(Str(objects[0]["class"]), "NVectorObject");
  EXPECT_EQ(Str(objects[0]["tag"]), "CONT");
  // Collected with |= over the whole list, so the light, the position and the rotation may turn up
  // in any order and on any objects.
  bool ambient = false, position = false, rotation = false;
  for (const QJsonValue o : objects.toArray()) {
    ambient |= Str(o["class"]) == "NLightObject" && Str(o["tag"]) == "AMBT";
    position |= o["position"].toArray() == QJsonArray{0, 0, -100};
    rotation |= o["rotation"].toArray() == QJsonArray{10, 20, 30};
    EXPECT_EQ(o["faces"].toInteger(), 0);
    EXPECT_EQ(o["vertices"].toInteger(), 0);
  }
  EXPECT_TRUE(ambient && position && rotation) << json.out;
  NVectorWorld w;
  // Loading the same file through the library gives a camera id that does not depend on the
  // report.
  ASSERT_EQ(w.Load(path.c_str()), 1);
  EXPECT_EQ(r["camera"].toInteger(), w.Camera()->id);
  std::remove(path.c_str());
}

TEST(Nvetool, InfoGeometryListsVerticesAndFacesExactly) {
  NVectorWorld w;
  w.NewWorld();
  w.SetName("quote\" and \x01");
  auto* m = new NMeshObject(w.Root(), MakeFourCC("MESH"));
  w.Root()->AddChild(m);
  NVertexArray* va = m->SetVertexCount(3);
  // Neither 0.1 nor 1/3 is exact in binary, so the report must carry enough digits (17 significant
  // ones always suffice) for the equality below to hold.
  va->Vertices()[0].position = NVector3(0.1, 1.0 / 3, -2);
  va->Vertices()[2].textureU = 65536;
  NFaceArray* fa = m->SetTriangleCount(1);
  // References are set as indices before ToDirectReferences turns them into direct ones; the
  // report must still give them as 2, 0, 1, in this order and not sorted.
  fa->First()->vertices[0].index = 2;
  fa->First()->vertices[1].index = 0;
  fa->First()->vertices[2].index = 1;
  fa->First()->mode = 7;
  fa->First()->colourWord = 0xC001;
  m->ToDirectReferences();
  auto* texture = new NBitmap("wood");
  ASSERT_EQ(texture->Create(16, 8, 8), 1);
  // Slots 0 to 4 stay empty, so the texture list has one entry at position 0 that must report slot
  // 5.
  w.textureMaps.Set(5, texture);
  const std::string path = TempPath("geom");
  ASSERT_EQ(w.Save(path.c_str()), 1);
  CommandResult r = Nvetool("info " + path + " --json --geometry");
  ASSERT_EQ(r.code, 0) << r.out << r.err;
  std::string why;
  const QJsonValue info = ParseJson(r.out, &why);
  ASSERT_TRUE(info.isObject()) << why << "\n" << r.out;
  EXPECT_EQ(ReportBytes(info["name"]), "quote\" and \x01");
  const QJsonValue objects = info["objects"];
  // The mesh was the last child added to the root, and the test relies on the report listing it
  // last.
  const QJsonValue mesh = objects[Size(objects) - 1];
  EXPECT_EQ(mesh["faces"].toInteger(), 1);
  EXPECT_EQ(mesh["vertices"].toInteger(), 3);
  const QJsonValue v0 = mesh["vertex_list"][0];
  // Doubles read back exactly.
  EXPECT_EQ(v0["position"].toArray(), (QJsonArray{0.1, 1.0 / 3, -2}));
  EXPECT_EQ(v0["normal"].toArray(), (QJsonArray{0, 0, 0}));
  EXPECT_EQ(v0["textureU"].toInteger(), 0);
  EXPECT_EQ(v0["textureV"].toInteger(), 0);
  EXPECT_EQ(mesh["vertex_list"][2]["textureU"].toInteger(), 65536);
  ASSERT_EQ(Size(mesh["face_list"]), 1u);
  const QJsonValue face = mesh["face_list"][0];
  EXPECT_EQ(face["mode"].toInteger(), 7);
  // 0xC001 is 49153: the colour word is reported unsigned, not as a negative 16-bit number.
  EXPECT_EQ(face["colour"].toInteger(), 49153);
  EXPECT_EQ(face["vertices"].toArray(), (QJsonArray{2, 0, 1}));
  ASSERT_EQ(Size(info["textures"]), 1u);
  EXPECT_EQ(
      info["textures"][0].toObject(),
      (QJsonObject{{"slot", 5}, {"name", "wood"}, {"width", 16}, {"height", 8}, {"depth", 8}}));
  std::remove(path.c_str());
}

// Names are bytes from files: whatever they hold, the JSON parses back to exactly those bytes,
// and neither form puts a control byte, DEL or a byte above 0x7F on the terminal.
TEST(Nvetool, HostileNamesGiveValidJsonAndEscapedText) {
  struct Case {
    const char* what;
    // Names pass through c_str() below, so they must hold no NUL byte. The "terminal escapes"
    // literal is split after \x9b because a hex escape would otherwise take in the following 1.
    std::string name;
    const char* text;  // the name as the text listing shows it, in its quotes
  } cases[] = {
      {"quotes and backslashes", "say \"hi\" \\n", "\"say \\\"hi\\\" \\\\n\""},
      {"control bytes", std::string("a\x01\tb\x7f", 5), "\"a\\x01\\x09b\\x7f\""},
      {"terminal escapes",
       "\x1b]0;owned\x07\x1b[2J\x9b"
       "1m",
       "\"\\x1b]0;owned\\x07\\x1b[2J\\x9b1m\""},
      {"not UTF-8", "\xff\xfe\xc3(\x80", "\"\\xff\\xfe\\xc3(\\x80\""},
      {"UTF-8", "caf\xc3\xa9", "\"caf\\xc3\\xa9\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    NVectorWorld w;
    w.NewWorld();
    w.SetName(c.name.c_str());
    auto* m = new NMeshObject(w.Root(), MakeFourCC("MESH"));
    m->SetName(c.name.c_str());
    w.Root()->AddChild(m);
    auto* texture = new NBitmap(c.name.c_str());
    ASSERT_EQ(texture->Create(4, 4, 8), 1);
    w.textureMaps.Set(0, texture);
    const std::string path = TempPath("names");
    ASSERT_EQ(w.Save(path.c_str()), 1);

    const CommandResult json = Nvetool("info " + path + " --json");
    ASSERT_EQ(json.code, 0) << json.err;
    std::string why;
    const QJsonValue r = ParseJson(json.out, &why);
    ASSERT_TRUE(r.isObject()) << why << "\n" << json.out;
    // ReportBytes is used instead of Str because these names need not be valid UTF-8, and the
    // comparison is byte for byte.
    EXPECT_EQ(ReportBytes(r["name"]), c.name);
    EXPECT_EQ(ReportBytes(r["objects"][Size(r["objects"]) - 1]["name"]), c.name);
    EXPECT_EQ(ReportBytes(r["textures"][0]["name"]), c.name);

    const CommandResult text = Nvetool("info " + path);
    ASSERT_EQ(text.code, 0) << text.err;
    // The newline right after the closing quote shows that nothing follows the name on the world
    // line.
    EXPECT_NE(text.out.find("world " + std::string(c.text) + "\n"), std::string::npos) << text.out;
    EXPECT_NE(text.out.find("  0 " + std::string(c.text) + " 4x4"), std::string::npos) << text.out;
    // Newline is the one control byte allowed. Reading as unsigned char makes the failure message
    // print high bytes as 128 to 255.
    for (const std::string* out : {&json.out, &text.out})
      for (const unsigned char b : *out)
        ASSERT_TRUE(b == '\n' || (b >= 0x20 && b < 0x7F)) << "raw byte " << int(b) << " in\n"
                                                          << *out;
    std::remove(path.c_str());
  }
}

// The help lists every form of every command sorted by name, the summaries in one column
// (a synopsis too long for it keeps two spaces), one "  nvetool SYNOPSIS  SUMMARY" per line as
// the man page generator reads them.
TEST(Nvetool, HelpIsSortedAndAligned) {
  const CommandResult r = Nvetool("--help");
  ASSERT_EQ(r.code, 0);
  std::istringstream lines(r.out);
  std::string line, previous;
  size_t column = 0;
  int commands = 0;
  while (std::getline(lines, line)) {
    // rfind with position 0 is a prefix test; other help lines are skipped. The prefix is 10
    // characters long, which is where the 10 in the searches below comes from.
    if (line.rfind("  nvetool ", 0) != 0) continue;
    ++commands;
    const std::string name = line.substr(10, line.find(' ', 10) - 10);
    // Equal neighbours pass, because a command with several forms has a line for each.
    EXPECT_LE(previous, name) << r.out;
    previous = name;
    // A synopsis uses single spaces only, so the first double space ends it.
    const size_t gap = line.find("  ", 10);
    ASSERT_NE(gap, std::string::npos) << line;
    const size_t summary = line.find_first_not_of(' ', gap);
    ASSERT_NE(summary, std::string::npos) << line;
    // A second double space would make the split between synopsis and summary ambiguous.
    EXPECT_EQ(line.find("  ", summary), std::string::npos) << line;
    if (!column) column = summary;  // the first command's synopsis is a short one
    if (summary != column) {        // too long for the column: two spaces after it
      // With the column at 40, a synopsis ending at 38 still fits, as 38 + 2 = 40, and must align.
      // One ending at 39 does not, and its summary starts at 41.
      EXPECT_GT(gap + 2, column) << line;
      EXPECT_EQ(summary, gap + 2) << line;
    }
  }
  // Without a minimum count, help whose lines lost the expected prefix would skip the whole loop
  // and pass.
  EXPECT_GE(commands, 12) << r.out;
  EXPECT_NE(r.out.find("  nvetool pcx IN.pcx --dump "), std::string::npos) << r.out;
}

TEST(Nvetool, InfoRefusesDamagedWorldsAndLeavesOtherFiles) {
  const std::string path = TempPath("broken");
  FILE* f = std::fopen(path.c_str(), "wb");
  std::fputs("VECTFILE\1\0\0\0garbage", f);
  std::fclose(f);
  CommandResult r = Nvetool("info " + path);
  EXPECT_EQ(r.code, 1);
  // The message must name the file, and on the error stream rather than in the report.
  EXPECT_NE(r.err.find(path), std::string::npos) << r.err;
  const std::string other = path + ".txt";
  f = std::fopen(other.c_str(), "wb");
  std::fputs("not a world", f);
  std::fclose(f);
  EXPECT_NE(Nvetool("info " + other).code, 0);
  // A missing argument gives 2, distinct from the 1 for a world that cannot be read.
  EXPECT_EQ(Nvetool("new").code, 2);
  // The directory in this path is never created, so the file cannot be written and `new` must
  // report failure.
  EXPECT_NE(Nvetool("new " + path + ".nodir/x.nve").code, 0);
  std::remove(path.c_str());
  std::remove(other.c_str());
}

}  // namespace
