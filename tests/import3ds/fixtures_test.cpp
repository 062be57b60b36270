// The importer against the real and generated 3DS files in the fixtures folder, compared with
// what independent readers recorded for them (oracle.json, generated/*.json).
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>

#include "import_helpers.h"
#include "support/json.h"

using namespace test3ds;

namespace {

// The trailing slash matters, because file and folder names are appended to this string directly.
const std::string kDir = std::string(NERIX_FIXTURES_DIR) + "/3ds/";

// The oracle file alone stands for the whole folder: without it the tests skip instead of failing.
bool FixturesPresent() { return std::filesystem::exists(kDir + "oracle.json"); }

// The first cast that succeeds decides the kind, and a null pointer gives "other". The words must
// match those recorded in the JSON, and with an "s" added they must equal the keys "lights" and
// "cameras" used below.
const char* KindOf(const NVectorObject* o) {
  if (dynamic_cast<const NMeshObject*>(o)) return "mesh";
  if (dynamic_cast<const NLightObject*>(o)) return "light";
  if (dynamic_cast<const NCameraObject*>(o)) return "camera";
  return "other";
}

// The oracle rounds to 6 significant digits.
void ExpectNear6(double actual, double expected, const std::string& what) {
  // The tolerance is relative above 1 and absolute below it: an expected 2500 allows 0.025, an
  // expected 0.001 allows 0.00001.
  EXPECT_NEAR(actual, expected, 1e-5 * std::max(1.0, std::fabs(expected))) << what;
}
void ExpectNear6(const NVector3& a, const QJsonValue e, const std::string& what) {
  ExpectNear6(a.x, e[0].toDouble(), what + " x");
  ExpectNear6(a.y, e[1].toDouble(), what + " y");
  ExpectNear6(a.z, e[2].toDouble(), what + " z");
}

// Objects in file order, each of the recorded kind and name.
void ExpectObjects(const Imported& r, const QJsonValue objects, const std::string& file) {
  auto kids = r.Children();
  // The count is checked first so that the loop cannot index past the recorded list. A failed
  // ASSERT leaves only this helper; the calling test carries on.
  ASSERT_EQ(kids.size(), nerix_test::Size(objects)) << file;
  for (size_t i = 0; i < kids.size(); ++i) {
    EXPECT_STREQ(KindOf(kids[i]), nerix_test::Str(objects[i][0]).c_str())
        << file << " object " << i;
    EXPECT_STREQ(kids[i]->name, nerix_test::Str(objects[i][1]).c_str()) << file << " object " << i;
  }
}

// A mesh with faces is in direct form and every reference lies inside its own vertex array.
void ExpectSoundReferences(const NMeshObject* m, const std::string& what) {
  // Meshes without faces pass, as they have no references to check.
  if (!m->faceArray || m->faceArray->count == 0) return;
  ASSERT_TRUE(m->TestFlags(0x0010)) << what;
  const long n = VertexCount(m);
  const NFace* f = m->faceArray->First();
  for (uint32_t i = 0; i < m->faceArray->count; ++i, f = NextFace(f))
    for (int k = 0; k < f->vertexCount; ++k) {
      // The index is kept signed so that a reference before the start of the vertex array shows up
      // as negative.
      const long idx = RefIndex(m, f, k);
      ASSERT_TRUE(idx >= 0 && idx < n) << what << " face " << i;
    }
}

TEST(Import3DSFixtures, RealFilesMatchTheRecordedContents) {
  if (!FixturesPresent()) GTEST_SKIP() << "3DS fixtures not found in " << kDir;
  std::string why;
  const QJsonValue oracle = nerix_test::ReadJsonFile(kDir + "oracle.json", &why);
  ASSERT_TRUE(oracle.isObject()) << why;
  const QJsonValue files = oracle["files"];
  // A minimum number of entries keeps an empty or shortened oracle from passing with nothing
  // compared.
  ASSERT_GE(nerix_test::Size(files), 10u);
  for (const QString& key : files.toObject().keys()) {
    const std::string file = key.toStdString();
    SCOPED_TRACE(file);
    const QJsonValue e = files[key];
    Imported r = ImportFile(kDir + file);
    ASSERT_TRUE(r.root);
    const std::string stem = std::filesystem::path(file).stem().string();
    // The root takes the file's name without folder or extension, so "wrong.3ds" would give
    // "wrong".
    EXPECT_EQ(std::string(r.root->name), stem);
    EXPECT_TRUE(r.state.complete);
    // Even a refused file has a named root and a complete state. The entry is done after the child
    // count, since there are no objects to compare.
    if (e.toObject().contains("refused_by")) {
      // Not a 3DS file at all (empty, or text): nothing is built.
      EXPECT_EQ(r.Children().size(), 0u);
      continue;
    }
    ExpectObjects(r, e["objects_in_file_order"], file);
    // Clean files raise none of the importer's notes about cut or unusual data.
    for (int n = 1; n < static_cast<int>(N3DSNote::Count); ++n)
      EXPECT_EQ(r.state.notes[n], 0u) << Describe3DSNote(static_cast<N3DSNote>(n));

    const QJsonValue meshes = e["meshes"];
    for (size_t i = 0; i < nerix_test::Size(meshes); ++i) {
      const QJsonValue em = meshes[i];
      NMeshObject* m = r.Mesh(i);
      ASSERT_TRUE(m);
      const std::string what = file + " " + nerix_test::Str(em["name"]);
      EXPECT_STREQ(m->name, nerix_test::Str(em["name"]).c_str());
      ASSERT_EQ(VertexCount(m), em["vertices"].toDouble()) << what;
      ASSERT_EQ(FaceCount(m), em["faces"].toDouble()) << what;
      ExpectSoundReferences(m, what);
      // Vertex 0 and face 0 are read below without a check, so each mesh listed in the oracle
      // needs at least one vertex and one face.
      const NVertex* v = m->vertexArray->Vertices();
      ExpectNear6(v[0].position, em["first_vertex"], what + " first vertex");
      const NFace* f = FaceAt(m, 0);
      for (int k = 0; k < 3; ++k)
        EXPECT_EQ(RefIndex(m, f, k), em["first_face"][k].toDouble()) << what;
      // Only the first face is checked. The classic mode test in full_import_test.cpp expects the
      // same mode 5, while its full imports give modes such as 6 and 7.
      EXPECT_EQ(f->mode, 5);
      // The box starts from the first vertex and not from zero; otherwise a mesh spanning x 10 to
      // 20 would measure 0 to 20.
      NVector3 lo = v[0].position, hi = v[0].position;
      bool anyUv = false;
      for (uint32_t k = 0; k < VertexCount(m); ++k) {
        const NVector3& p = v[k].position;
        lo = NVector3(std::min(lo.x, p.x), std::min(lo.y, p.y), std::min(lo.z, p.z));
        hi = NVector3(std::max(hi.x, p.x), std::max(hi.y, p.y), std::max(hi.z, p.z));
        anyUv = anyUv || v[k].textureU || v[k].textureV;
      }
      ExpectNear6(lo, em["bbox_min"], what + " box min");
      ExpectNear6(hi, em["bbox_max"], what + " box max");
      // A mesh whose coordinates are all zero counts as having none, so a recorded mesh with uvs
      // must hold at least one nonzero value.
      EXPECT_EQ(anyUv, em["uvs"].toDouble() > 0) << what;
    }

    // Lights and cameras at their recorded positions, as world matrices after the import.
    for (const char* kind : {"lights", "cameras"}) {
      const QJsonValue list = e[kind];
      size_t n = 0;
      for (NVectorObject* o : r.Children()) {
        // Objects of other kinds are passed over without advancing n, so n indexes the recorded
        // list of this kind alone.
        if (std::string(KindOf(o)) + "s" != kind) continue;
        ASSERT_LT(n, nerix_test::Size(list));
        EXPECT_STREQ(o->name, nerix_test::Str(list[n]["name"]).c_str());
        ExpectNear6(WorldPosition(o), list[n]["position"], file + " " + o->name);
        ++n;
      }
      // The assertion in the loop catches surplus objects; this one catches missing ones.
      EXPECT_EQ(n, nerix_test::Size(list)) << kind;
    }
  }
}

TEST(Import3DSFixtures, WrongFileIsCutAtItsEnd) {
  if (!FixturesPresent()) GTEST_SKIP() << "3DS fixtures not found in " << kDir;
  Imported r = ImportFile(kDir + "wrong.3ds");
  ASSERT_TRUE(r.root);
  // Running past the end is noted exactly once, and the import still returns a root.
  EXPECT_EQ(r.state.NoteCount(N3DSNote::PastFileEnd), 1u);
}

TEST(Import3DSFixtures, GeneratedFilesMatchEveryValue) {
  if (!FixturesPresent()) GTEST_SKIP() << "3DS fixtures not found in " << kDir;
  int checked = 0;
  for (const auto& entry : std::filesystem::directory_iterator(kDir + "generated")) {
    if (entry.path().extension() != ".json") continue;
    // The path is copied because replace_extension changes it in place; "a.json" leads to "a.3ds"
    // beside it.
    const std::filesystem::path model =
        std::filesystem::path(entry.path()).replace_extension(".3ds");
    const std::string file = model.filename().string();
    SCOPED_TRACE(file);
    std::string why;
    const QJsonValue e = nerix_test::ReadJsonFile(entry.path().string(), &why);
    ASSERT_TRUE(e.isObject()) << why;
    Imported r = ImportFile(model.string());
    ASSERT_TRUE(r.root);
    EXPECT_TRUE(r.state.complete);
    ExpectObjects(r, e["objects"], file);

    const QJsonValue meshes = e["meshes"];
    for (size_t i = 0; i < nerix_test::Size(meshes); ++i) {
      const QJsonValue em = meshes[i];
      NMeshObject* m = r.Mesh(i);
      ASSERT_TRUE(m);
      const std::string what = file + " " + nerix_test::Str(em["name"]);
      // Here the JSON holds the vertices and faces themselves, where oracle.json holds only their
      // counts.
      ASSERT_EQ(VertexCount(m), nerix_test::Size(em["vertices"])) << what;
      ASSERT_EQ(FaceCount(m), nerix_test::Size(em["faces"])) << what;
      ExpectSoundReferences(m, what);
      // Float32 values widen to double exactly: no tolerance.
      for (uint32_t k = 0; k < VertexCount(m); ++k) {
        const NVertex& v = m->vertexArray->Vertices()[k];
        const QJsonValue ev = em["vertices"][k];
        ASSERT_EQ(v.position, NVector3(ev[0].toDouble(), ev[1].toDouble(), ev[2].toDouble()))
            << what << " v" << k;
        // The uv list may be shorter than the vertex list; vertices beyond its end are not checked
        // for coordinates.
        if (nerix_test::Size(em["uvs"]) > k) {
          // Coordinates are stored as 16.16 fixed point, truncated toward zero: 0.25 becomes 16384
          // and 1.0 becomes 65536.
          EXPECT_EQ(v.textureU, static_cast<int32_t>(em["uvs"][k][0].toDouble() * 65536.0)) << what;
          EXPECT_EQ(v.textureV, static_cast<int32_t>(em["uvs"][k][1].toDouble() * 65536.0)) << what;
        }
      }
      const NFace* f = FaceCount(m) ? m->faceArray->First() : nullptr;
      for (uint32_t k = 0; k < FaceCount(m); ++k, f = NextFace(f)) {
        const QJsonValue ef = em["faces"][k];
        // Corners must stand in the order the file gives them, not merely name the same three
        // vertices.
        for (int c = 0; c < 3; ++c)
          ASSERT_EQ(RefIndex(m, f, c), ef[c].toDouble()) << what << " f" << k;
        const int flags = static_cast<int>(ef[3].toDouble());
        // File flag 0x08 moves to 0x4000 and 0x10 to 0x8000, so 0x18 gives 0xC000 and 0x07 gives
        // 0. The whole word is compared, so its other bits must be zero.
        EXPECT_EQ(f->colourWord, (flags & 0x08 ? 0x4000 : 0) | (flags & 0x10 ? 0x8000 : 0));
      }
    }
    for (const char* kind : {"lights", "cameras"}) {
      const QJsonValue list = e[kind];
      size_t n = 0;
      for (NVectorObject* o : r.Children()) {
        if (std::string(KindOf(o)) + "s" != kind) continue;
        ASSERT_LT(n, nerix_test::Size(list));
        const QJsonValue p = list[n]["position"];
        // Positions are compared exactly, without the tolerance used for the rounded oracle.
        EXPECT_EQ(WorldPosition(o), NVector3(p[0].toDouble(), p[1].toDouble(), p[2].toDouble()))
            << o->name;
        if (*kind == 'l') {
          EXPECT_EQ(o->tag, "PONT"_fourcc);
        }
        ++n;
      }
      EXPECT_EQ(n, nerix_test::Size(list)) << kind;
    }
    ++checked;
  }
  // A generated folder without JSON files must fail here instead of passing with nothing compared.
  EXPECT_GT(checked, 0);
}

}  // namespace
