// The importer on small files written by the test writer: the objects it builds, the trace,
// and damaged or unusual files.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>

#include "import_helpers.h"

using namespace test3ds;

namespace {

constexpr uint32_t kVertexIndex = 0x0008, kVertexAddress = 0x0010, kStale = 0x0C00;

TEST(Import3DS, UnreadablePathGivesNull) {
  for (const std::string& path : {TempPath("no-such-file", ".3ds"), testing::TempDir()}) {
    NImport3DSState state;
    EXPECT_EQ(Import3DS(state, path.c_str(), 0), nullptr) << path;
    EXPECT_EQ(state.container, nullptr);
  }
}

TEST(Import3DS, EmptyFileGivesEmptyContainerNamedAfterFile) {
  Imported r = ImportBytes({}, "Nothing.Here.3DS");
  ASSERT_TRUE(r.root);
  EXPECT_STREQ(r.root->name, "Nothing.Here");
  EXPECT_EQ(r.root->tag, "CONT"_fourcc);
  EXPECT_EQ(r.root->firstChild, nullptr);
  EXPECT_TRUE(r.state.complete);
}

TEST(Import3DS, OneTriangleMesh) {
  Imported r = ImportBytes(OneTriangle("Block"));
  ASSERT_TRUE(r.root);
  EXPECT_TRUE(r.state.complete);
  auto kids = r.Children();
  ASSERT_EQ(kids.size(), 1u);
  auto* mesh = dynamic_cast<NMeshObject*>(kids[0]);
  ASSERT_TRUE(mesh);
  EXPECT_STREQ(mesh->name, "Block");
  EXPECT_EQ(mesh->tag, "MESH"_fourcc);
  // Direct references after the walk, stale bits cleared by the final update.
  EXPECT_TRUE(mesh->TestFlags(kVertexAddress));
  EXPECT_FALSE(mesh->TestFlags(kVertexIndex));
  EXPECT_EQ(mesh->flags & kStale, 0u);
  ASSERT_EQ(VertexCount(mesh), 3u);
  ASSERT_EQ(FaceCount(mesh), 1u);
  const NVertex* v = mesh->vertexArray->Vertices();
  EXPECT_EQ(v[1].position, NVector3(1, 0, 0));
  const NFace* f = FaceAt(mesh, 0);
  EXPECT_EQ(f->mode, 5);
  EXPECT_EQ(f->vertexCount, 3);
  EXPECT_EQ(f->reserved, 0);
  EXPECT_EQ(f->phong, 0);
  EXPECT_EQ(f->colourWord, 0);
  for (int k = 0; k < 3; ++k) EXPECT_EQ(f->vertices[k].vertex, &v[k]);
}

TEST(Import3DS, FaceWrapFlagsGoToColourWord) {
  // 0x08 -> 0x4000, 0x10 -> 0x8000; the low bits (edge visibility) are not kept.
  const struct {
    uint16_t flags, word;
  } cases[] = {{0x18, 0xC000}, {0x08, 0x4000}, {0x10, 0x8000}, {0x07, 0}};
  for (const auto& c : cases) {
    Imported r = ImportBytes(OneTriangle("t", c.flags));
    ASSERT_TRUE(r.Mesh(0));
    EXPECT_EQ(FaceAt(r.Mesh(0), 0)->colourWord, c.word) << "flags " << c.flags;
  }
}

TEST(Import3DS, MappingsBecome16Dot16) {
  Writer w;
  w.Begin(0x4D4D).Begin(0x3D3D);
  w.Mesh("m", {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 1, 2, 0}},
         {{0.5f, -0.25f}, {1.0f, 2.0f}, {-0.3f, 0.7f}});
  w.End().End();
  Imported r = ImportBytes(w.bytes);
  ASSERT_TRUE(r.Mesh(0));
  const NVertex* v = r.Mesh(0)->vertexArray->Vertices();
  EXPECT_EQ(v[0].textureU, 32768);
  EXPECT_EQ(v[0].textureV, -16384);
  EXPECT_EQ(v[1].textureV, 131072);
  // Truncation toward zero of the float times 65536.
  EXPECT_EQ(v[2].textureU, static_cast<int32_t>(static_cast<double>(-0.3f) * 65536.0));
  EXPECT_EQ(v[2].textureV, static_cast<int32_t>(static_cast<double>(0.7f) * 65536.0));
}

TEST(Import3DS, LightsAndCamerasInFileOrderAtTheirPositions) {
  Writer w;
  w.Begin(0x4D4D).Begin(0x3D3D);
  w.Mesh("first", {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 1, 2, 0}});
  w.Light("lamp", {10, 20, 30}, true);
  w.Camera("eye", {-5, 6, -7}, {1, 2, 3});
  w.Mesh("second", {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 1, 2, 0}});
  w.End().End();
  Imported r = ImportBytes(w.bytes);
  ASSERT_TRUE(r.root);
  auto kids = r.Children();
  ASSERT_EQ(kids.size(), 4u);
  EXPECT_STREQ(kids[0]->name, "first");
  EXPECT_STREQ(kids[3]->name, "second");

  auto* light = dynamic_cast<NLightObject*>(kids[1]);
  ASSERT_TRUE(light);
  EXPECT_STREQ(light->name, "lamp");
  EXPECT_EQ(light->tag, "PONT"_fourcc);  // spotlights too: their parameters are not used
  const NLightColour c = light->Colour();
  EXPECT_EQ(c.red, 255);
  EXPECT_EQ(c.green, 255);
  EXPECT_EQ(c.blue, 255);
  EXPECT_EQ(light->Specularity(), 255);
  EXPECT_EQ(WorldPosition(light), NVector3(10, 20, 30));

  auto* camera = dynamic_cast<NCameraObject*>(kids[2]);
  ASSERT_TRUE(camera);
  EXPECT_STREQ(camera->name, "eye");
  EXPECT_EQ(camera->tag, "CAM "_fourcc);
  EXPECT_EQ(camera->Zoom(), 1.0);
  EXPECT_EQ(WorldPosition(camera), NVector3(-5, 6, -7));
  EXPECT_EQ(r.state.light, light);
  EXPECT_EQ(r.state.camera, camera);
}

TEST(Import3DS, TraceLines) {
  Writer w;
  w.Begin(0x4D4D);
  w.Begin(0x0011).U8(1).U8(2).U8(3).End();
  w.Begin(0x0010).F32(0.5f).F32(1).F32(0).End();
  w.Chunk(0x1234, {9, 9});
  w.End();
  const std::string path = TempPath("trace", ".3ds");
  ASSERT_TRUE(w.Save(path));
  testing::internal::CaptureStdout();
  Imported r = ImportFile(path, 1);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(out,
            "Chunk type \"Main\", offset 0x0, size 41 bytes\n"
            "Chunk type \"RGB byte\", offset 0x6, size 9 bytes\n"
            "    Red: 1, Green: 2, Blue: 3\n"
            "Chunk type \"RGB float\", offset 0xF, size 18 bytes\n"
            "    Red: 0.500000, Green: 1.000000, Blue: 0.000000\n"
            "Unknown chunk: 0x1234, offset 0x21, size: 8 bytes.\n");
  // Without verbose nothing is printed.
  testing::internal::CaptureStdout();
  ImportFile(path, 0);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

TEST(Import3DS, LengthZeroEndsItsLevel) {
  Writer w;
  w.Begin(0x4D4D).Begin(0x3D3D);
  w.Mesh("kept", {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 1, 2, 0}});
  w.U16(0x4000).U32(0);  // ends "Object Mesh" early
  w.Mesh("unseen", {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 1, 2, 0}});
  w.End();
  w.Light("after", {1, 2, 3});  // still read: only the inner level ended
  w.End();
  Imported r = ImportBytes(w.bytes);
  auto kids = r.Children();
  ASSERT_EQ(kids.size(), 2u);
  EXPECT_STREQ(kids[0]->name, "kept");
  EXPECT_STREQ(kids[1]->name, "after");
  EXPECT_TRUE(r.state.complete);
}

// Damaged files: the import keeps what was built before the damage, never reads outside the
// data, and says what happened.
TEST(Import3DS, TruncatedFileKeepsWhatCameBefore) {
  Writer w;
  w.Begin(0x4D4D).Begin(0x3D3D);
  w.Mesh("whole", {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 1, 2, 0}});
  w.Mesh("cut", {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 1, 2, 0}});
  w.End().End();
  // Cut inside the second mesh's vertex list: its chunks now run past the file's end.
  std::vector<uint8_t> bytes = w.bytes;
  const size_t firstMeshEnd = 12 + (bytes.size() - 12) / 2;
  bytes.resize(firstMeshEnd + 30);
  Imported r = ImportBytes(bytes);
  ASSERT_TRUE(r.root);
  EXPECT_FALSE(r.state.complete);
  EXPECT_EQ(r.state.failure, N3DSNote::ShortData);
  EXPECT_GT(r.state.NoteCount(N3DSNote::PastFileEnd), 0u);
  ASSERT_TRUE(r.Mesh(0));
  EXPECT_EQ(FaceCount(r.Mesh(0)), 1u);
  EXPECT_TRUE(r.Mesh(0)->TestFlags(kVertexAddress));
  // The cut mesh exists, without data it could not read, and stays in index form.
  ASSERT_TRUE(r.Mesh(1));
  EXPECT_STREQ(r.Mesh(1)->name, "cut");
  EXPECT_EQ(VertexCount(r.Mesh(1)), 0u);
  EXPECT_FALSE(r.Mesh(1)->TestFlags(kVertexAddress));
}

TEST(Import3DS, HugeLengthIsCutAtFileEnd) {
  Writer w;
  w.Begin(0x4D4D).Begin(0x3D3D);
  w.Mesh("m", {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 1, 2, 0}});
  w.End().End();
  w.PatchU32(2, 0xFFFFFFF0u);
  Imported r = ImportBytes(w.bytes);
  EXPECT_TRUE(r.state.complete);
  EXPECT_EQ(r.state.NoteCount(N3DSNote::PastFileEnd), 1u);
  ASSERT_TRUE(r.Mesh(0));
  EXPECT_EQ(FaceCount(r.Mesh(0)), 1u);
}

TEST(Import3DS, ChildPastItsParentIsCutAtTheParent) {
  // An unknown chunk inside "Object Mesh" claims 1000 bytes: it must not swallow the light
  // that follows "Object Mesh".
  Writer w;
  w.Begin(0x4D4D);
  w.Begin(0x3D3D).U16(0x7777).U32(1000).U32(0).End();
  w.Begin(0x3D3D).Light("lamp", {1, 2, 3}).End();
  w.End();
  Imported r = ImportBytes(w.bytes);
  EXPECT_TRUE(r.state.complete);
  EXPECT_EQ(r.state.NoteCount(N3DSNote::PastParentEnd), 1u);
  ASSERT_EQ(r.Children().size(), 1u);
  EXPECT_STREQ(r.Children()[0]->name, "lamp");
}

TEST(Import3DS, WalkFailures) {
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    N3DSNote failure;
  };
  auto header = [](uint16_t id, uint32_t length) {
    Writer w;
    w.U16(id).U32(length);
    return w;
  };
  std::vector<Case> cases;
  cases.push_back(
      {"length below the header", header(0x4D4D, 5).U32(0).bytes, N3DSNote::ShortLength});
  cases.push_back({"header cut", {0x4D, 0x4D, 0x10}, N3DSNote::ShortHeader});
  {
    Writer w;  // vertex count larger than the chunk holds
    w.Begin(0x4100).Begin(0x4110).U16(1000).F32(1).F32(2).F32(3).End().End();
    cases.push_back({"vertex count past its chunk", w.bytes, N3DSNote::ShortData});
  }
  {
    Writer w;  // face count larger than the chunk holds, followed by a valid chunk
    w.Begin(0x4100).Begin(0x4120).U16(3).U16(0).U16(1).U16(2).U16(0).End();
    w.Vertices({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}).End();
    cases.push_back({"face count past its chunk", w.bytes, N3DSNote::ShortData});
  }
  {
    Writer w;  // a camera needs 32 bytes
    w.Begin(0x4700).F32(1).F32(2).F32(3).End();
    cases.push_back({"short camera", w.bytes, N3DSNote::ShortData});
  }
  {
    Writer w;  // 1000 nested "Main" chunks
    for (int i = 0; i < 1000; ++i) w.Begin(0x4D4D);
    for (int i = 0; i < 1000; ++i) w.End();
    cases.push_back({"deep nesting", w.bytes, N3DSNote::TooDeep});
  }
  for (const Case& c : cases) {
    Imported r = ImportBytes(c.bytes);
    ASSERT_TRUE(r.root) << c.what;
    EXPECT_FALSE(r.state.complete) << c.what;
    EXPECT_EQ(r.state.failure, c.failure) << c.what;
  }
}

TEST(Import3DS, NamesAreCutSafely) {
  const std::string longName(80, 'n');
  Writer w;
  w.Begin(0x4D4D).Begin(0x3D3D);
  w.Mesh(longName, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 1, 2, 0}});
  w.Begin(0x4000).Str("noterminator", false).End();  // no zero inside the chunk
  w.Light("next", {0, 0, 0});
  w.End().End();
  Imported r = ImportBytes(w.bytes);
  EXPECT_TRUE(r.state.complete);
  auto kids = r.Children();
  ASSERT_EQ(kids.size(), 2u);
  EXPECT_EQ(std::string(kids[0]->name), longName.substr(0, 63));
  EXPECT_STREQ(kids[1]->name, "next");  // the unterminated name did not run into it
  EXPECT_EQ(r.state.NoteCount(N3DSNote::LongName), 1u);
  EXPECT_EQ(r.state.NoteCount(N3DSNote::UnterminatedName), 1u);
}

TEST(Import3DS, MappingsThatDoNotFitTheVertices) {
  Writer w;
  w.Begin(0x4D4D).Begin(0x3D3D);
  // Mappings before any mesh, and before the mesh's vertex list: read over.
  w.Mappings({{1, 1}});
  w.Begin(0x4000).Str("early").Begin(0x4100).Matrix().Mappings({{1, 1}, {1, 1}, {1, 1}});
  w.Vertices({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}).Faces({{0, 1, 2, 0}}).End().End();
  // More mappings than vertices: only the first ones are kept; values past 16.16 clamp.
  w.Begin(0x4000).Str("extra").Begin(0x4100).Vertices({{0, 0, 0}, {1, 0, 0}});
  w.Mappings({{1e10f, -1e10f}, {NAN, 0.5f}, {9, 9}, {9, 9}}).End().End();
  w.End().End();
  Imported r = ImportBytes(w.bytes);
  EXPECT_TRUE(r.state.complete);
  EXPECT_EQ(r.state.NoteCount(N3DSNote::NoMesh), 1u);
  EXPECT_EQ(r.state.NoteCount(N3DSNote::NoVertices), 1u);
  EXPECT_EQ(r.state.NoteCount(N3DSNote::ExtraMappings), 1u);
  EXPECT_EQ(r.state.NoteCount(N3DSNote::MappingRange), 3u);
  ASSERT_TRUE(r.Mesh(0));
  EXPECT_EQ(r.Mesh(0)->vertexArray->Vertices()[0].textureU, 0);
  const NVertex* v = r.Mesh(1)->vertexArray->Vertices();
  EXPECT_EQ(v[0].textureU, INT32_MAX);
  EXPECT_EQ(v[0].textureV, INT32_MIN);
  EXPECT_EQ(v[1].textureU, 0);
  EXPECT_EQ(v[1].textureV, 32768);
}

TEST(Import3DS, FaceIndexPastVerticesDropsThatMeshsFaces) {
  Writer w;
  w.Begin(0x4D4D).Begin(0x3D3D);
  w.Mesh("bad", {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 1, 2, 0}, {0, 1, 3, 0}});
  // Faces before vertices are fine when the indices fit.
  w.Begin(0x4000).Str("late").Begin(0x4100).Faces({{0, 1, 2, 0}});
  w.Vertices({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}).End().End();
  // Faces and no vertices at all.
  w.Begin(0x4000).Str("none").Begin(0x4100).Faces({{0, 0, 0, 0}}).End().End();
  w.End().End();
  Imported r = ImportBytes(w.bytes);
  EXPECT_TRUE(r.state.complete);
  EXPECT_EQ(r.state.NoteCount(N3DSNote::BadFaceIndex), 2u);
  NMeshObject* bad = r.Mesh(0);
  ASSERT_TRUE(bad);
  EXPECT_EQ(VertexCount(bad), 3u);
  EXPECT_EQ(bad->faceArray, nullptr);
  NMeshObject* late = r.Mesh(1);
  ASSERT_EQ(FaceCount(late), 1u);
  EXPECT_TRUE(late->TestFlags(kVertexAddress));
  EXPECT_EQ(RefIndex(late, FaceAt(late, 0), 2), 2);
  EXPECT_EQ(r.Mesh(2)->faceArray, nullptr);
}

TEST(Import3DS, MeshWhoseWalkFailsKeepsIndicesOnlyWhenTheyFit) {
  // A short matrix after the faces stops the mesh's walk: the mesh stays in index form, and
  // keeps its faces only when every index lies inside its vertices.
  const struct {
    uint16_t c;
    bool kept;
  } cases[] = {{2, true}, {3, false}};
  for (const auto& c : cases) {
    Writer w;
    w.Begin(0x4D4D).Begin(0x3D3D).Begin(0x4000).Str("cut").Begin(0x4100);
    w.Vertices({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}).Faces({{0, 1, c.c, 0}});
    w.Begin(0x4160).F32(1).End();
    w.End().End().End().End();
    Imported r = ImportBytes(w.bytes);
    EXPECT_FALSE(r.state.complete);
    EXPECT_EQ(r.state.failure, N3DSNote::ShortData);
    NMeshObject* m = r.Mesh(0);
    ASSERT_TRUE(m);
    EXPECT_EQ(VertexCount(m), 3u);
    EXPECT_TRUE(m->TestFlags(kVertexIndex));
    EXPECT_FALSE(m->TestFlags(kVertexAddress));
    EXPECT_EQ(FaceCount(m), c.kept ? 1u : 0u) << "index " << c.c;
    EXPECT_EQ(r.state.NoteCount(N3DSNote::BadFaceIndex), c.kept ? 0u : 1u);
    if (c.kept) {
      EXPECT_EQ(FaceAt(m, 0)->vertices[2].index, c.c);
    }
  }
}

TEST(Import3DS, ListsOutsideTheirMeshDoNotTouchIt) {
  // A vertex list after the "Tri-Mesh" chunk has ended would otherwise replace the vertices
  // that the mesh's faces already point at.
  Writer w;
  w.Begin(0x4D4D).Begin(0x3D3D).Begin(0x4000).Str("m");
  w.Begin(0x4100).Vertices({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}).Faces({{0, 1, 2, 0}}).End();
  w.Vertices({{5, 5, 5}}).Faces({{0, 0, 0, 0}});
  w.End().End().End();
  Imported r = ImportBytes(w.bytes);
  EXPECT_EQ(r.state.NoteCount(N3DSNote::NoMesh), 2u);
  NMeshObject* m = r.Mesh(0);
  ASSERT_EQ(VertexCount(m), 3u);
  ASSERT_EQ(FaceCount(m), 1u);
  EXPECT_EQ(FaceAt(m, 0)->vertices[1].vertex, &m->vertexArray->Vertices()[1]);
}

TEST(Import3DS, NotesArePrintable) {
  Writer w;
  w.Begin(0x4D4D).Begin(0x3D3D).Begin(0x4100).U16(0x4110).U32(100).End().End().End();
  Imported r = ImportBytes(w.bytes);
  char buffer[1024] = {};
  std::FILE* f = fmemopen(buffer, sizeof buffer - 1, "w");
  ASSERT_TRUE(f);
  Print3DSNotes(r.state, "x", f);
  std::fclose(f);
  EXPECT_NE(std::string(buffer).find("x: damaged file: a chunk's data ends before its counts say"),
            std::string::npos)
      << buffer;
}

}  // namespace
