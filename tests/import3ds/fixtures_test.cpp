// The importer against the real and generated 3DS files in the fixtures folder, compared with
// what independent readers recorded for them (oracle.json, generated/*.json).
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>

#include "import_helpers.h"
#include "mini_json.h"

using namespace test3ds;

namespace {

const std::string kDir = std::string(NERIX_FIXTURES_DIR) + "/3ds/";

bool FixturesPresent() { return std::filesystem::exists(kDir + "oracle.json"); }

const char* KindOf(const NVectorObject* o) {
  if (dynamic_cast<const NMeshObject*>(o)) return "mesh";
  if (dynamic_cast<const NLightObject*>(o)) return "light";
  if (dynamic_cast<const NCameraObject*>(o)) return "camera";
  return "other";
}

// The oracle rounds to 6 significant digits.
void ExpectNear6(double actual, double expected, const std::string& what) {
  EXPECT_NEAR(actual, expected, 1e-5 * std::max(1.0, std::fabs(expected))) << what;
}
void ExpectNear6(const NVector3& a, const minijson::Value& e, const std::string& what) {
  ExpectNear6(a.x, e[0].number, what + " x");
  ExpectNear6(a.y, e[1].number, what + " y");
  ExpectNear6(a.z, e[2].number, what + " z");
}

// Objects in file order, each of the recorded kind and name.
void ExpectObjects(const Imported& r, const minijson::Value& objects, const std::string& file) {
  auto kids = r.Children();
  ASSERT_EQ(kids.size(), objects.size()) << file;
  for (size_t i = 0; i < kids.size(); ++i) {
    EXPECT_STREQ(KindOf(kids[i]), objects[i][0].text.c_str()) << file << " object " << i;
    EXPECT_STREQ(kids[i]->name, objects[i][1].text.c_str()) << file << " object " << i;
  }
}

// A mesh with faces is in direct form and every reference lies inside its own vertex array.
void ExpectSoundReferences(const NMeshObject* m, const std::string& what) {
  if (!m->faceArray || m->faceArray->count == 0) return;
  ASSERT_TRUE(m->TestFlags(0x0010)) << what;
  const long n = VertexCount(m);
  const NFace* f = m->faceArray->First();
  for (uint32_t i = 0; i < m->faceArray->count; ++i, f = NextFace(f))
    for (int k = 0; k < f->vertexCount; ++k) {
      const long idx = RefIndex(m, f, k);
      ASSERT_TRUE(idx >= 0 && idx < n) << what << " face " << i;
    }
}

TEST(Import3DSFixtures, RealFilesMatchTheRecordedContents) {
  if (!FixturesPresent()) GTEST_SKIP() << "3DS fixtures not found in " << kDir;
  minijson::Value oracle;
  ASSERT_TRUE(minijson::ReadFile(kDir + "oracle.json", oracle));
  const minijson::Value& files = oracle["files"];
  ASSERT_GE(files.size(), 10u);
  for (const std::string& file : files.order) {
    SCOPED_TRACE(file);
    const minijson::Value& e = files[file];
    Imported r = ImportFile(kDir + file);
    ASSERT_TRUE(r.root);
    const std::string stem = std::filesystem::path(file).stem().string();
    EXPECT_EQ(std::string(r.root->name), stem);
    EXPECT_TRUE(r.state.complete);
    if (e.Has("refused_by")) {
      // Not a 3DS file at all (empty, or text): nothing is built.
      EXPECT_EQ(r.Children().size(), 0u);
      continue;
    }
    ExpectObjects(r, e["objects_in_file_order"], file);
    // Clean files raise none of the importer's notes about cut or unusual data.
    for (int n = 1; n < static_cast<int>(N3DSNote::Count); ++n)
      EXPECT_EQ(r.state.notes[n], 0u) << Describe3DSNote(static_cast<N3DSNote>(n));

    const minijson::Value& meshes = e["meshes"];
    for (size_t i = 0; i < meshes.size(); ++i) {
      const minijson::Value& em = meshes[i];
      NMeshObject* m = r.Mesh(i);
      ASSERT_TRUE(m);
      const std::string what = file + " " + em["name"].text;
      EXPECT_STREQ(m->name, em["name"].text.c_str());
      ASSERT_EQ(VertexCount(m), em["vertices"].number) << what;
      ASSERT_EQ(FaceCount(m), em["faces"].number) << what;
      ExpectSoundReferences(m, what);
      const NVertex* v = m->vertexArray->Vertices();
      ExpectNear6(v[0].position, em["first_vertex"], what + " first vertex");
      const NFace* f = FaceAt(m, 0);
      for (int k = 0; k < 3; ++k) EXPECT_EQ(RefIndex(m, f, k), em["first_face"][k].number) << what;
      EXPECT_EQ(f->mode, 5);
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
      EXPECT_EQ(anyUv, em["uvs"].number > 0) << what;
    }

    // Lights and cameras at their recorded positions, as world matrices after the import.
    for (const char* kind : {"lights", "cameras"}) {
      const minijson::Value& list = e[kind];
      size_t n = 0;
      for (NVectorObject* o : r.Children()) {
        if (std::string(KindOf(o)) + "s" != kind) continue;
        ASSERT_LT(n, list.size());
        EXPECT_STREQ(o->name, list[n]["name"].text.c_str());
        ExpectNear6(WorldPosition(o), list[n]["position"], file + " " + o->name);
        ++n;
      }
      EXPECT_EQ(n, list.size()) << kind;
    }
  }
}

TEST(Import3DSFixtures, WrongFileIsCutAtItsEnd) {
  if (!FixturesPresent()) GTEST_SKIP() << "3DS fixtures not found in " << kDir;
  Imported r = ImportFile(kDir + "wrong.3ds");
  ASSERT_TRUE(r.root);
  EXPECT_EQ(r.state.NoteCount(N3DSNote::PastFileEnd), 1u);
}

TEST(Import3DSFixtures, GeneratedFilesMatchEveryValue) {
  if (!FixturesPresent()) GTEST_SKIP() << "3DS fixtures not found in " << kDir;
  int checked = 0;
  for (const auto& entry : std::filesystem::directory_iterator(kDir + "generated")) {
    if (entry.path().extension() != ".json") continue;
    const std::filesystem::path model =
        std::filesystem::path(entry.path()).replace_extension(".3ds");
    const std::string file = model.filename().string();
    SCOPED_TRACE(file);
    minijson::Value e;
    ASSERT_TRUE(minijson::ReadFile(entry.path().string(), e));
    Imported r = ImportFile(model.string());
    ASSERT_TRUE(r.root);
    EXPECT_TRUE(r.state.complete);
    ExpectObjects(r, e["objects"], file);

    const minijson::Value& meshes = e["meshes"];
    for (size_t i = 0; i < meshes.size(); ++i) {
      const minijson::Value& em = meshes[i];
      NMeshObject* m = r.Mesh(i);
      ASSERT_TRUE(m);
      const std::string what = file + " " + em["name"].text;
      ASSERT_EQ(VertexCount(m), em["vertices"].size()) << what;
      ASSERT_EQ(FaceCount(m), em["faces"].size()) << what;
      ExpectSoundReferences(m, what);
      // Float32 values widen to double exactly: no tolerance.
      for (uint32_t k = 0; k < VertexCount(m); ++k) {
        const NVertex& v = m->vertexArray->Vertices()[k];
        const minijson::Value& ev = em["vertices"][k];
        ASSERT_EQ(v.position, NVector3(ev[0].number, ev[1].number, ev[2].number))
            << what << " v" << k;
        if (em["uvs"].size() > k) {
          EXPECT_EQ(v.textureU, static_cast<int32_t>(em["uvs"][k][0].number * 65536.0)) << what;
          EXPECT_EQ(v.textureV, static_cast<int32_t>(em["uvs"][k][1].number * 65536.0)) << what;
        }
      }
      const NFace* f = FaceCount(m) ? m->faceArray->First() : nullptr;
      for (uint32_t k = 0; k < FaceCount(m); ++k, f = NextFace(f)) {
        const minijson::Value& ef = em["faces"][k];
        for (int c = 0; c < 3; ++c) ASSERT_EQ(RefIndex(m, f, c), ef[c].number) << what << " f" << k;
        const int flags = static_cast<int>(ef[3].number);
        EXPECT_EQ(f->colourWord, (flags & 0x08 ? 0x4000 : 0) | (flags & 0x10 ? 0x8000 : 0));
      }
    }
    for (const char* kind : {"lights", "cameras"}) {
      const minijson::Value& list = e[kind];
      size_t n = 0;
      for (NVectorObject* o : r.Children()) {
        if (std::string(KindOf(o)) + "s" != kind) continue;
        ASSERT_LT(n, list.size());
        const minijson::Value& p = list[n]["position"];
        EXPECT_EQ(WorldPosition(o), NVector3(p[0].number, p[1].number, p[2].number)) << o->name;
        if (*kind == 'l') {
          EXPECT_EQ(o->tag, "PONT"_fourcc);
        }
        ++n;
      }
      EXPECT_EQ(n, list.size()) << kind;
    }
    ++checked;
  }
  EXPECT_GT(checked, 0);
}

}  // namespace
