// The render pipeline on small worlds: projection, rejection, culling, ordering, traversal,
// and the choices for incomplete or hostile input.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "imaging/frame.h"
#include "support/classic_scope.h"
#include "raster/raster_engine16.h"
#include "vector/mesh_object.h"
#include "vector/vector_system.h"
#include "vector/vector_world.h"

namespace {

struct Tri {
  int a, b, c;
};

// A mesh of triangles in direct form, added as the last child of parent.
NMeshObject* AddMesh(NKnot<NObject>* parent, const std::vector<NVector3>& points,
                     const std::vector<Tri>& tris, int mode = 5, int colour = 1,
                     uint32_t flags = 0) {
  NMeshObject* m = new NMeshObject(parent, MakeFourCC("MESH"));
  parent->AddChild(m);
  NVertexArray* va = m->SetVertexCount(uint32_t(points.size()));
  for (size_t i = 0; i < points.size(); ++i) {
    va->Vertices()[i].position = points[i];
    va->Vertices()[i].normal = NVector3(0, 0, -1);
  }
  NFaceArray* fa = m->SetTriangleCount(uint32_t(tris.size()));
  NFace* f = fa->First();
  for (const Tri& t : tris) {
    f->mode = uint8_t(mode);
    f->colourWord = uint16_t(colour);
    f->vertices[0].index = uint32_t(t.a);
    f->vertices[1].index = uint32_t(t.b);
    f->vertices[2].index = uint32_t(t.c);
    f = NextFace(f);
  }
  EXPECT_EQ(m->ToDirectReferences(), 1);
  m->SetFlags(flags);
  m->Update(true);
  return m;
}

// Records the faces handed to the engine, and the world flags it sees.
struct RecordingEngine : NRasterEngine {
  std::vector<const NFace*> faces;
  std::vector<uint32_t> flagsSeen;
  void PrepareFrame(uint32_t f) override { flagsSeen.push_back(f); }
  void FinishFrame(uint32_t f) override { flagsSeen.push_back(f); }
  void DrawFilled(const NFace* f) override { faces.push_back(f); }
};

struct Fixture {
  NVectorWorld world;
  NFrame frame;
  RecordingEngine engine;
  NVectorSystem system;
  explicit Fixture(int w = 320, int h = 200) {
    world.NewWorld();
    EXPECT_EQ(frame.Create(w, h, 16), 1);
    EXPECT_EQ(system.Init(&engine), 1);
    system.AttachWorld(&world);
    system.SetFrame(&frame);
  }
  NKnot<NObject>* root() { return world.Root(); }
};

}  // namespace

TEST(Pipeline, ProjectionOfTheNewWorld) {
  Fixture f;
  NMeshObject* m = AddMesh(f.root(), {{0, 0, 0}, {10, 0, 0}, {0, 10, 0}}, {{0, 1, 2}});
  EXPECT_EQ(f.system.RenderFrame(), 1);
  const NVertex* v = m->Vertices();
  EXPECT_EQ(v[0].screenX, 160 * 65536);
  EXPECT_EQ(v[0].screenY, 100);
  EXPECT_EQ(v[1].screenX, int32_t(163.90625 * 65536));
  EXPECT_EQ(v[2].screenY, 103);
  EXPECT_DOUBLE_EQ(v[0].camera.z, 100.0);
}

TEST(Pipeline, RejectionAndCulling) {
  ClassicScope classic(true);  // the depth-sum test alone, without near-plane clipping
  struct Case {
    std::vector<NVector3> points;
    bool drawnPlain, drawnCulled;
  } cases[] = {
      {{{0, 0, 0}, {50, 0, 0}, {0, 50, 0}}, true, false},         // key 300, d < 0
      {{{0, 0, 0}, {0, 50, 0}, {50, 0, 0}}, true, true},          // the other winding
      {{{0, 0, 0}, {0.01, 0, 0}, {0.02, 0, 0}}, true, true},      // one row: d = 0
      {{{0, 0, -99}, {1, 0, -99}, {0, 1, -99.1}}, false, false},  // key 2.9
      {{{0, 0, -99}, {0, 1, -99}, {1, 0, -99}}, true, true},      // key 3.0
  };
  for (const Case& c : cases)
    for (bool culling : {false, true}) {
      Fixture f;
      AddMesh(f.root(), c.points, {{0, 1, 2}}, 5, 1, culling ? NVectorObject::kBackCulling : 0);
      f.system.RenderFrame();
      EXPECT_EQ(f.engine.faces.size(), (culling ? c.drawnCulled : c.drawnPlain) ? 1u : 0u)
          << c.points[1].x << " culling " << culling;
    }
}

TEST(Pipeline, VertexBehindTheCameraKeepsItsLastScreenPosition) {
  ClassicScope classic(true);  // without clipping, as first built
  Fixture f;
  NMeshObject* m = AddMesh(f.root(), {{0, 0, 0}, {10, 0, 0}, {0, 10, -150}}, {{0, 1, 2}});
  f.system.RenderFrame();
  EXPECT_EQ(m->Vertices()[2].screenX, 0);  // never in front: still 0
  m->Vertices()[2].position = NVector3(0, 10, 0);
  f.system.RenderFrame();
  const int32_t x = m->Vertices()[2].screenX, y = m->Vertices()[2].screenY;
  m->Vertices()[2].position = NVector3(0, 10, -100);  // camera-space z = 0
  m->Vertices()[0].position = NVector3(0, 0, 200);
  f.engine.faces.clear();
  f.system.RenderFrame();
  EXPECT_EQ(m->Vertices()[2].screenX, x);
  EXPECT_EQ(m->Vertices()[2].screenY, y);
  EXPECT_EQ(f.engine.faces.size(), 1u);  // key 300 + 100 + 0 still draws it
}

TEST(Pipeline, PaintersOrderAndNosort) {
  for (bool nosort : {false, true}) {
    Fixture f;
    // Near mesh first in the tree, far mesh second.
    NMeshObject* nearMesh =
        AddMesh(f.root(), {{0, 0, 0}, {0, 50, 0}, {50, 0, 0}}, {{0, 1, 2}}, 5, 1);
    NMeshObject* farMesh =
        AddMesh(f.root(), {{0, 0, 100}, {0, 50, 100}, {50, 0, 100}}, {{0, 1, 2}}, 5, 2);
    if (nosort) f.world.flags |= NVectorWorld::kNoSort;
    f.system.RenderFrame();
    ASSERT_EQ(f.engine.faces.size(), 2u);
    const NFace* first = nosort ? nearMesh->FirstFace() : farMesh->FirstFace();
    EXPECT_EQ(f.engine.faces[0], first) << nosort;
  }
}

TEST(Pipeline, TraversalOrderHiddenMeshesAndTheDrawingFlag) {
  Fixture f;
  f.world.flags |= NVectorWorld::kNoSort;
  const std::vector<NVector3> pts = {{0, 0, 0}, {0, 50, 0}, {50, 0, 0}};
  // R, A, B below the root; A1, A2 below A; B1 below B. Expected: R A B B1 A1 A2.
  NMeshObject* r = AddMesh(f.root(), pts, {{0, 1, 2}});
  NMeshObject* a = AddMesh(f.root(), pts, {{0, 1, 2}}, 5, 1, NVectorObject::kHide);
  NMeshObject* b = AddMesh(f.root(), pts, {{0, 1, 2}});
  NMeshObject* a1 = AddMesh(a, pts, {{0, 1, 2}});
  NMeshObject* a2 = AddMesh(a, pts, {{0, 1, 2}});
  NMeshObject* b1 = AddMesh(b, pts, {{0, 1, 2}});
  // A plain container with a mesh tag and an index-form mesh are passed over.
  NVectorObject* fake = new NVectorObject(b1, MakeFourCC("MESH"));
  b1->AddChild(fake);
  NMeshObject* indexed = AddMesh(b1, pts, {{0, 1, 2}});
  indexed->ClearFlags(NVectorObject::kVertexAddress);
  f.system.RenderFrame();
  const std::vector<const NFace*> want = {r->FirstFace(), b->FirstFace(), b1->FirstFace(),
                                          a1->FirstFace(), a2->FirstFace()};
  EXPECT_EQ(f.engine.faces, want);
  // The engine sees 0x80 at both ends of the frame; afterwards it is clear.
  ASSERT_EQ(f.engine.flagsSeen.size(), 2u);
  EXPECT_TRUE(f.engine.flagsSeen[0] & 0x80);
  EXPECT_TRUE(f.engine.flagsSeen[1] & 0x80);
  EXPECT_FALSE(f.world.flags & 0x80);
  // A frame of a world already being drawn returns at once.
  f.world.flags |= 0x80;
  f.engine.faces.clear();
  EXPECT_EQ(f.system.RenderFrame(), 0);
  EXPECT_TRUE(f.engine.faces.empty());
}

TEST(Pipeline, DeepAndWideTreesAndManyFaces) {
  Fixture f;
  f.world.flags |= NVectorWorld::kNoSort;
  // 300 nested meshes, each with a sibling: far more pending child chains than 64.
  NKnot<NObject>* parent = f.root();
  int meshes = 0;
  for (int depth = 0; depth < 300; ++depth) {
    NMeshObject* m = AddMesh(parent, {{0, 0, 0}, {0, 50, 0}, {50, 0, 0}}, {{0, 1, 2}});
    AddMesh(parent, {{0, 0, 0}, {0, 50, 0}, {50, 0, 0}}, {{0, 1, 2}});
    meshes += 2;
    parent = m;
  }
  // And one mesh of 12000 faces: more than the list's first 9000 entries.
  std::vector<NVector3> pts;
  std::vector<Tri> tris;
  for (int i = 0; i < 12000; ++i) {
    pts.push_back({double(i % 100), double(i / 100), 0});
    pts.push_back({double(i % 100), double(i / 100) + 1, 0});
    pts.push_back({double(i % 100) + 1, double(i / 100), 0});
    tris.push_back({3 * i, 3 * i + 1, 3 * i + 2});
  }
  AddMesh(f.root(), pts, tris);
  f.system.RenderFrame();
  EXPECT_EQ(f.engine.faces.size(), size_t(meshes + 12000));
  EXPECT_GE(f.system.faceOrder.Capacity(), meshes + 12000);
}

TEST(Pipeline, ChromeAndShading) {
  Fixture f;
  EXPECT_EQ(f.system.chromeTable[0], -(1 << 22));
  EXPECT_EQ(f.system.chromeTable[512], 0);
  EXPECT_EQ(f.system.chromeTable[768], 8388608 / 6);
  EXPECT_EQ(f.system.chromeTable[1024], 1 << 22);
  NMeshObject* m = AddMesh(f.root(), {{0, 0, 0}, {10, 0, 0}, {0, 10, 0}, {0, 0, 5}}, {{0, 1, 2}}, 5,
                           1, NVectorObject::kTransformNormals | NVectorObject::kVertexShading);
  NVertex* v = m->Vertices();
  v[0].normal = NVector3(0.5, 0, 0.8660254);
  v[1].normal = NVector3(0, 0, 1);
  v[2].normal = NVector3(7, -9, 0);       // outside -1..1: the table's ends
  v[3].normal = NVector3(NAN, 1e300, 0);  // not a number and huge: no undefined conversion
  f.system.RenderFrame();
  EXPECT_EQ(v[0].chromeU, 8388608 / 6);
  EXPECT_EQ(v[1].chromeU, 0);
  EXPECT_EQ(v[1].chromeV, 0);
  EXPECT_EQ(v[2].chromeU, 1 << 22);
  EXPECT_EQ(v[2].chromeV, -(1 << 22));
  EXPECT_EQ(v[3].chromeU, 0);
  // The new world's light points along world x: a normal along x is brightest, across it 2^28.
  EXPECT_EQ(v[1].intensity, 1 << 28);
  EXPECT_NEAR(v[0].intensity, (1 << 28) + 0.5 * (1 << 28), 2);
}

TEST(Pipeline, IncompleteAndHostileWorlds) {
  {
    // No camera: the frame is still prepared and finished, nothing is drawn.
    Fixture f;
    AddMesh(f.root(), {{0, 0, 0}, {0, 50, 0}, {50, 0, 0}}, {{0, 1, 2}});
    NVectorWorld empty;
    empty.Clear();
    f.system.AttachWorld(&empty);
    EXPECT_EQ(f.system.RenderFrame(), 1);
    EXPECT_TRUE(f.engine.faces.empty());
    EXPECT_EQ(f.engine.flagsSeen.size(), 2u);
  }
  {
    // Coordinates whose projections leave the 32-bit range, and a face of two references.
    Fixture f;
    NMeshObject* m = AddMesh(f.root(), {{1e15, -1e15, 0}, {-1e15, 1e300, 0}, {0, 10, 0}},
                             {{0, 1, 2}, {0, 1, 2}});
    NFace* second = NextFace(m->FirstFace());
    second->vertexCount = 2;
    f.system.RenderFrame();
    EXPECT_EQ(m->Vertices()[0].screenX, INT32_MAX);
    EXPECT_EQ(m->Vertices()[0].screenY, INT32_MIN);
    EXPECT_EQ(f.engine.faces.size(), 1u);
  }
}

TEST(Render, ShadeTableFollowsTheFramesPixelFormat) {
  NVectorWorld world;
  world.NewWorld();
  NRasterEngine16 engine;
  NVectorSystem system;
  ASSERT_EQ(system.Init(&engine), 1);
  system.AttachWorld(&world);  // built for the engine's default 5-6-5
  NFrame frame;
  ASSERT_EQ(frame.Create(32, 24, 15), 1);
  system.SetFrame(&frame);
  NColour lit;
  lit.green = 154;  // entry 100, green 144, at level 32
  EXPECT_EQ(engine.shade[32][100], NPalette::PixelValue(lit, 15));
}

TEST(Render, MeshSeenFromTwoSidesWithCulling) {
  // A quad facing the camera of the new world, drawn by the 16-bit engine: from the front it
  // covers its projected rectangle; with the camera moved behind it and turned round, culling
  // removes it.
  NVectorWorld world;
  world.NewWorld();
  NFrame frame;
  ASSERT_EQ(frame.Create(320, 200, 16), 1);
  NRasterEngine16 engine;
  NVectorSystem system;
  ASSERT_EQ(system.Init(&engine), 1);
  AddMesh(world.Root(), {{-40, -40, 0}, {40, -40, 0}, {40, 40, 0}, {-40, 40, 0}},
          {{0, 3, 2}, {0, 2, 1}}, 5, 200, NVectorObject::kBackCulling);
  system.AttachWorld(&world);
  auto render = [&] {
    system.SetFrame(&frame);
    system.RenderFrame();
    int lit = 0;
    const uint16_t* px = reinterpret_cast<const uint16_t*>(frame.pixels);
    for (int i = 0; i < 320 * 200; ++i) lit += px[i] != 0;
    return lit;
  };
  // Corners at +-40 units, 100 in front: screen x = 160 +- 40 * 5120000 / 200 / 65536 =
  // 160 +- 15.625 pixels, columns 144 .. 174 (31); rows 100 +- 15 (truncated), 85 .. 114 (30).
  const int front = render();
  EXPECT_EQ(front, 31 * 30);
  NCameraObject* cam = world.Camera();
  cam->SetPosition(NVector3(0, 0, 100));
  cam->SetRotation(NVector3(0, 1, 0));  // half a turn about y
  cam->Update(true);
  EXPECT_EQ(render(), 0);
  for (NKnot<NObject>* k = world.Root()->firstChild; k; k = k->nextSibling)
    if (NMeshObject* m = NMeshObject::Exactly(k)) m->ClearFlags(NVectorObject::kBackCulling);
  EXPECT_EQ(render(), front);
}
