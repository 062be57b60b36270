/*
 * Exercises meshes in memory: face and vertex normals, splitting faces into triangles, bounding
 * boxes, edits to the faces, counts over child objects and the switch from indices to addresses.
 * Faces are records of varying length in one block, walked with NextFace, and their references are
 * held either as indices or as addresses, with kVertexIndex or kVertexAddress telling which. Most
 * tests call Build, which fills a mesh in index form and converts it; after that the references
 * can be followed and InitNormals can run.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>
#include <vector>

#include "vector/light_object.h"
#include "vector/mesh_arrays.h"
#include "vector/mesh_object.h"

namespace {

using Knot = NKnot<NObject>;
constexpr FourCC kMesh = MakeFourCC("MESH");

// Builds vertices and faces (lists of indices) in index form, then converts to direct form.
void Build(NMeshObject& m, std::initializer_list<NVector3> positions,
           std::initializer_list<std::vector<int>> faces) {
  NVertexArray* va = m.SetVertexCount(static_cast<uint32_t>(positions.size()));
  ASSERT_NE(va, nullptr);
  int i = 0;
  for (const NVector3& p : positions) va->Vertices()[i++].position = p;
  size_t bytes = 0;
  for (const auto& f : faces) bytes += FaceRecordSize(static_cast<unsigned>(f.size()));
  m.ReleaseFaces();
  m.faceArray = NewFaceArray(static_cast<uint32_t>(faces.size()), bytes);
  NFace* face = m.faceArray->First();
  int n = 0;
  for (const auto& f : faces) {
    face->size = static_cast<uint16_t>(FaceRecordSize(static_cast<unsigned>(f.size())));
    face->vertexCount = static_cast<uint8_t>(f.size());
    // Mode and colour differ from face to face (5, 6, 7 and 0x400A, 0x400B, 0x400C for the first
    // three), so a test can tell which source face a result came from.
    face->mode = static_cast<uint8_t>(5 + n);
    face->colourWord = static_cast<uint16_t>(0x4000 | (10 + n));
    face->phong = 3;
    face->reserved = 9;
    for (size_t k = 0; k < f.size(); ++k) face->vertices[k].index = static_cast<uint32_t>(f[k]);
    face = NextFace(face);
    ++n;
  }
  // The new faces hold indices, so a kVertexAddress left from an earlier state must go before the
  // conversion.
  m.flags = (m.flags & ~NVectorObject::kVertexAddress) | NVectorObject::kVertexIndex;
  ASSERT_EQ(m.ToDirectReferences(), 1);
}

// Collects pointers into the present face array; they're stale once that array is replaced, so a
// list is taken afresh after MakeTriangles.
std::vector<NFace*> Faces(NMeshObject& m) {
  std::vector<NFace*> out;
  NFace* f = m.FirstFace();
  for (uint32_t i = 0; i < m.OwnFaceCount(); ++i, f = NextFace(f)) out.push_back(f);
  return out;
}

// Works only in direct form, where subtracting the array's start from the stored address gives the
// index.
int IndexOf(NMeshObject& m, NFace* f, int k) {
  return static_cast<int>(f->vertices[k].vertex - m.Vertices());
}

TEST(Mesh, InitNormalsOfATriangle) {
  NMeshObject m(nullptr, kMesh);
  Build(m, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {5, 5, 5}}, {{0, 1, 2}});
  ASSERT_EQ(m.InitNormals(), 1);
  NFace* f = m.FirstFace();
  EXPECT_EQ(f->normalX, 0);
  EXPECT_EQ(f->normalY, 0);
  // Stored normals are scaled by 2^14, so -1 becomes -16384. The corners run from x towards y, and
  // the normal points to -z, opposite to the right-hand cross product of the edges.
  EXPECT_EQ(f->normalZ, -16384);
  EXPECT_EQ(f->plane, 0);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(m.Vertices()[i].normal, NVector3(0, 0, -1));
  // The vertex no face uses normalizes the zero vector.
  EXPECT_FALSE(std::isfinite(m.Vertices()[3].normal.x));
}

TEST(Mesh, InitNormalsAveragesFacesAndIgnoresDegenerateOnes) {
  NMeshObject m(nullptr, kMesh);
  // Two faces meeting at a right angle along the edge 0-1, a third one degenerate (two equal
  // corners) and a plane far from the origin whose constant does not fit 32 bits.
  Build(m, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0, 0, 100}, {1, 0, 100}, {0, 1, 100}},
        {{0, 1, 2}, {1, 0, 3}, {0, 0, 1}, {4, 5, 6}});
  ASSERT_EQ(m.InitNormals(), 1);
  const double s = std::sqrt(0.5);
  // Faces 0 and 1 have normals (0, 0, -1) and (0, -1, 0); their sum, normalized, is (0, -0.7071,
  // -0.7071). The third face also uses vertex 0 and must add nothing.
  NVector3 n0 = m.Vertices()[0].normal;
  EXPECT_NEAR(n0.x, 0, 1e-15);
  EXPECT_NEAR(n0.y, -s, 1e-15);
  EXPECT_NEAR(n0.z, -s, 1e-15);
  std::vector<NFace*> f = Faces(m);
  EXPECT_EQ(f[1]->normalY, -16384);
  EXPECT_EQ(f[2]->normalX, 0);        // no direction: stored as 0, not an undefined conversion
  // 100 * 2^28 is about 26.8 billion against a limit of 2147483647; in this scale a plane constant
  // must stay below 8 to fit.
  EXPECT_EQ(f[3]->plane, INT32_MAX);  // -(100 * -1) * 2^28 saturates
}

TEST(Mesh, InitNormalsNeedsDirectReferences) {
  NMeshObject m(nullptr, kMesh);
  Build(m, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 1, 2}});
  NMeshObject empty(nullptr, kMesh);
  EXPECT_EQ(empty.InitNormals(), 1);
  m.SetVertexCount(3);  // faces go back to index form
  EXPECT_TRUE(m.TestFlags(NVectorObject::kVertexIndex));
  // In index form there are no vertex addresses to follow, so the call fails and leaves the stored
  // normal alone; the empty mesh above succeeds because it has nothing to compute.
  EXPECT_EQ(m.InitNormals(), 0);
  EXPECT_EQ(m.FirstFace()->normalZ, 0);
}

TEST(Mesh, MakeTrianglesFansAroundTheFirstVertex) {
  NMeshObject m(nullptr, kMesh);
  Build(m, {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {2, 2, 2}},
        {{0, 1, 2, 3}, {4, 1}, {1, 2, 4}});
  // A mark on the four-vertex face, to show that its second triangle inherits the header values.
  m.FirstFace()->normalX = 1234;
  ASSERT_EQ(m.MakeTriangles(), 1);
  std::vector<NFace*> f = Faces(m);
  ASSERT_EQ(f.size(), 3u);  // the two-vertex face is dropped
  const int expect[3][3] = {{0, 1, 2}, {0, 2, 3}, {1, 2, 4}};
  // The missing mode 6 belongs to the dropped face; both halves of the four-vertex face carry 5.
  const uint8_t modes[3] = {5, 5, 7};
  for (int t = 0; t < 3; ++t) {
    EXPECT_EQ(f[t]->size, FaceRecordSize(3));
    EXPECT_EQ(f[t]->vertexCount, 3);
    EXPECT_EQ(f[t]->mode, modes[t]);
    EXPECT_EQ(f[t]->phong, 3);
    EXPECT_EQ(f[t]->reserved, 9);
    for (int k = 0; k < 3; ++k) EXPECT_EQ(IndexOf(m, f[t], k), expect[t][k]);
  }
  EXPECT_EQ(f[1]->colourWord, 0x4000 | 10);
  EXPECT_EQ(f[1]->normalX, 1234);
  // A mesh of triangles only gets an equal array back.
  std::vector<uint8_t> before(reinterpret_cast<uint8_t*>(m.faceArray),
                              reinterpret_cast<uint8_t*>(m.faceArray) + 8 + 3 * FaceRecordSize(3));
  ASSERT_EQ(m.MakeTriangles(), 1);
  std::vector<uint8_t> after(reinterpret_cast<uint8_t*>(m.faceArray),
                             reinterpret_cast<uint8_t*>(m.faceArray) + 8 + 3 * FaceRecordSize(3));
  EXPECT_EQ(before, after);
}

TEST(Mesh, BoundingBoxesOfMeshAndMeshChildren) {
  NMeshObject m(nullptr, kMesh);
  Build(m, {{1, 2, 3}, {-1, 5, 0}}, {});
  auto* light = new NLightObject(&m, MakeFourCC("PONT"));
  m.AddChild(light);
  auto* hidden = new NMeshObject(light, kMesh);  // below a light: not visited
  light->AddChild(hidden);
  Build(*hidden, {{100, 100, 100}}, {});
  ASSERT_EQ(m.InitBoundingBox(), 1);
  // Three minimums, then three maximums; at this point chunkBox equals vertexBox, as the one mesh
  // further down sits below a light.
  const double box[6] = {-1, 2, 0, 1, 5, 3};
  for (int i = 0; i < 6; ++i) {
    EXPECT_EQ(m.vertexBox[i], box[i]);
    EXPECT_EQ(m.chunkBox[i], box[i]);
  }
  EXPECT_TRUE(m.TestFlags(NVectorObject::kVertexBox | NVectorObject::kChunkBox));
  EXPECT_FALSE(hidden->TestFlags(NVectorObject::kVertexBox));

  auto* child = new NMeshObject(&m, kMesh);
  m.AddChild(child);
  Build(*child, {{-7, 3, 1}, {0, 9, 2}}, {});
  ASSERT_EQ(m.InitBoundingBox(), 1);
  const double united[6] = {-7, 2, 0, 1, 9, 3};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(m.chunkBox[i], united[i]);

  // Without vertices: a zero box and no box flags, but a mesh child's box as the chunk box.
  m.ReleaseAll();
  ASSERT_EQ(m.InitBoundingBox(), 1);
  for (int i = 0; i < 6; ++i) EXPECT_EQ(m.vertexBox[i], 0);
  EXPECT_FALSE(m.TestFlags(NVectorObject::kVertexBox));
  EXPECT_TRUE(m.TestFlags(NVectorObject::kChunkBox));
  EXPECT_EQ(m.chunkBox[0], -7);
  NMeshObject lone(nullptr, kMesh);
  // Flags set by hand stand for a former box; with no vertices and no children the call must clear
  // them.
  lone.flags |= NVectorObject::kVertexBox | NVectorObject::kChunkBox;
  lone.InitBoundingBox();
  EXPECT_FALSE(lone.TestFlags(NVectorObject::kVertexBox));
  EXPECT_FALSE(lone.TestFlags(NVectorObject::kChunkBox));
}

TEST(Mesh, AllFacesEditsFirstFaceQueriesAndDeepCounts) {
  NMeshObject m(nullptr, kMesh);
  EXPECT_EQ(m.FirstFaceMode() + m.FirstFaceColour() + m.FirstFaceTexture() + m.FirstFacePhong(), 0);
  Build(m, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 1, 2}, {2, 1, 0}});
  m.FirstFace()->colourWord = 0x8005;
  m.SetColourOfAllFaces(0x7FFF);
  EXPECT_EQ(m.FirstFace()->colourWord, 0xBFFF);  // bit 15 kept, bit 14 clear, low 14 set
  // This face had bit 14 set, and it stays set, since the colour change touches the low 14 bits
  // only.
  EXPECT_EQ(NextFace(m.FirstFace())->colourWord, 0x4000 | 0x3FFF);
  m.SetModeOfAllFaces(13);
  EXPECT_EQ(m.FirstFaceMode(), 13);
  EXPECT_EQ(m.FirstFaceColour(), 0xFF);
  EXPECT_EQ(m.FirstFaceTexture(), 0x3FFF);
  EXPECT_EQ(m.FirstFacePhong(), 3);

  auto* group = new NVectorObject(&m, MakeFourCC("CONT"));
  m.AddChild(group);
  auto* inner = new NMeshObject(group, kMesh);
  group->AddChild(inner);
  Build(*inner, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 1}}, {{0, 1, 2}});
  EXPECT_EQ(m.VertexCount(false), 3u);
  // Counting deep passes through the plain group to the mesh inside: 3 + 4 vertices, and 2 + 1
  // faces below.
  EXPECT_EQ(m.VertexCount(true), 7u);
  EXPECT_EQ(m.FaceCount(true), 3u);
  EXPECT_EQ(NMeshObject::FaceCount(group, false), 0u);
}

TEST(Mesh, ToDirectReferencesRefusesIndicesPastTheVertices) {
  NMeshObject m(nullptr, kMesh);
  m.SetVertexCount(3);
  NFaceArray* faces = m.SetTriangleCount(1);
  ASSERT_NE(faces, nullptr);
  EXPECT_TRUE(m.TestFlags(NVectorObject::kVertexIndex));
  faces->First()->vertices[2].index = 3;
  EXPECT_EQ(m.ToDirectReferences(), 0);
  EXPECT_TRUE(m.TestFlags(NVectorObject::kVertexIndex));
  // A refusal leaves the index as it was, so it can be corrected and the same call repeated.
  EXPECT_EQ(faces->First()->vertices[2].index, 3u);
  faces->First()->vertices[2].index = 2;
  EXPECT_EQ(m.ToDirectReferences(), 1);
  EXPECT_EQ(faces->First()->vertices[2].vertex, m.Vertices() + 2);
  EXPECT_TRUE(m.TestFlags(NVectorObject::kVertexAddress));
  EXPECT_FALSE(m.TestFlags(NVectorObject::kVertexIndex));
}

}  // namespace

namespace {
TEST(Mesh, LargeArraysStartClearedLikeSmallOnes) {
  // Arrays from 8 MB on are made another way (aligned for huge pages); they must start as
  // zeroed as small ones do, whatever the memory held before.
  for (uint32_t count : {16u, 400000u}) {
    NMeshObject m(static_cast<Knot*>(nullptr), kMesh);
    NVertexArray* va = m.SetVertexCount(count);
    ASSERT_NE(va, nullptr) << count;
    const NVertex* v = va->Vertices();
    bool zero = true;
    for (uint32_t i = 0; i < count; ++i)
      zero = zero && v[i].position.x == 0 && v[i].normal.z == 0 && v[i].textureU == 0;
    EXPECT_TRUE(zero) << count;
    NFaceArray* fa = m.SetTriangleCount(count);
    ASSERT_NE(fa, nullptr) << count;
    const NFace* f = fa->First();
    bool fresh = true;
    for (uint32_t i = 0; i < count; ++i, f = NextFace(f))
      fresh = fresh && f->vertexCount == 3 && f->mode == 0 && f->colourWord == 0 &&
              f->vertices[2].index == 0;
    EXPECT_TRUE(fresh) << count;
  }
}
}  // namespace
