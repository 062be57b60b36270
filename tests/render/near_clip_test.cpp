// Near-plane clipping in the pipeline: faces crossing the camera plane are cut, faces behind
// it dropped, faces in front untouched.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "imaging/frame.h"
#include "raster/raster_engine16.h"
#include "support/classic_scope.h"
#include "vector/mesh_object.h"
#include "vector/near_clip.h"
#include "vector/vector_system.h"
#include "vector/vector_world.h"

namespace {

struct Tri {
  int a, b, c;
};

NMeshObject* AddMesh(NKnot<NObject>* parent, const std::vector<NVector3>& points,
                     const std::vector<Tri>& tris, int mode = 5) {
  NMeshObject* m = new NMeshObject(parent, MakeFourCC("MESH"));
  parent->AddChild(m);
  NVertexArray* va = m->SetVertexCount(uint32_t(points.size()));
  for (size_t i = 0; i < points.size(); ++i) {
    va->Vertices()[i].position = points[i];
    va->Vertices()[i].textureU = int32_t(i) << 20;
    va->Vertices()[i].intensity = int32_t(i) << 26;
  }
  NFaceArray* fa = m->SetTriangleCount(uint32_t(tris.size()));
  NFace* f = fa->First();
  for (const Tri& t : tris) {
    f->mode = uint8_t(mode);
    f->colourWord = 200;
    f->vertices[0].index = uint32_t(t.a);
    f->vertices[1].index = uint32_t(t.b);
    f->vertices[2].index = uint32_t(t.c);
    f = NextFace(f);
  }
  EXPECT_EQ(m->ToDirectReferences(), 1);
  m->Update(true);
  return m;
}

struct RecordingEngine : NRasterEngine {
  std::vector<NFace> headers;
  std::vector<std::vector<NVertex>> corners;
  std::vector<const NFace*> faces;
  void DrawFilled(const NFace* f) override {
    faces.push_back(f);
    std::vector<NVertex> c;
    for (int k = 0; k < 3; ++k) c.push_back(*f->vertices[k].vertex);
    corners.push_back(c);
  }
};

template <class Engine>
struct Scene {
  NVectorWorld world;
  NFrame frame;
  Engine engine;
  NVectorSystem system;
  Scene() {
    world.NewWorld();  // camera at (0, 0, -100) looking along +z: camera z = world z + 100
    EXPECT_EQ(frame.Create(160, 120, 16), 1);
    EXPECT_EQ(system.Init(&engine), 1);
    system.SetFrame(&frame);
    system.AttachWorld(&world);
  }
};

TEST(NearClip, CrossingFacesAreCutAtThePlane) {
  ClassicScope full(false);
  // Camera-space depths of the three corners, and how many triangles reach the engine.
  struct Case {
    double z[3];
    size_t drawn;
  } cases[] = {
      {{50, 60, 70}, 1},         // wholly in front: the face itself
      {{50, 60, -40}, 2},        // one corner behind: a quadrilateral, two triangles
      {{50, -60, -40}, 1},       // two behind: one smaller triangle
      {{-50, -60, -40}, 0},      // wholly behind: dropped
      {{0.5, 0.5, 0.5}, 0},      // in front of the camera but before the near plane
      {{INFINITY, 60, -40}, 0},  // no finite crossing
      {{NAN, 60, 70}, 0},
  };
  for (const Case& c : cases) {
    Scene<RecordingEngine> s;
    NMeshObject* m =
        AddMesh(s.world.Root(),
                {{0, 0, c.z[0] - 100}, {40, 0, c.z[1] - 100}, {0, 40, c.z[2] - 100}}, {{0, 1, 2}});
    s.system.RenderFrame();
    ASSERT_EQ(s.engine.faces.size(), c.drawn) << c.z[0] << " " << c.z[1] << " " << c.z[2];
    if (c.drawn == 1 && c.z[2] > 0) {
      EXPECT_EQ(s.engine.faces[0], m->FirstFace());
    }
    for (const auto& corners : s.engine.corners) {
      for (const NVertex& v : corners) {
        EXPECT_GE(v.camera.z, NNearClipper::kNearZ);
        // The new corners are drawn from their own projection, never from a stale position.
        NVertex again = v;
        NNearClipper::Project(
            again, NClipProjection{80 << 16, 60, 120 * 0.390625 * 65536, 120 * 0.390625, 100, 100});
        EXPECT_EQ(again.screenX, v.screenX);
        EXPECT_EQ(again.screenY, v.screenY);
      }
    }
  }
}

TEST(NearClip, NewCornersInterpolateAlongTheCutEdge) {
  ClassicScope full(false);
  Scene<RecordingEngine> s;
  // Corner 0 at camera z 51, corner 1 at z -49: the edge is cut half-way.
  AddMesh(s.world.Root(), {{0, 0, -49}, {100, 0, -149}, {0, 40, -49}}, {{0, 1, 2}});
  s.system.RenderFrame();
  ASSERT_EQ(s.engine.faces.size(), 2u);  // corner 1 behind: a quadrilateral in front
  // The corner cut from the edge between corners 0 and 1 (the faces arrive in depth order).
  const NVertex* found = nullptr;
  for (const auto& corners : s.engine.corners)
    for (const NVertex& v : corners)
      if (v.camera.z == 1.0 && v.camera.y == 0.0) found = &v;
  ASSERT_TRUE(found);
  const NVertex& cut = *found;
  EXPECT_DOUBLE_EQ(cut.camera.z, 1.0);
  EXPECT_DOUBLE_EQ(cut.camera.x, 50.0);
  EXPECT_EQ(cut.textureU, (1 << 20) / 2);   // corners' u: 0 and 1 << 20
  EXPECT_EQ(cut.intensity, (1 << 26) / 2);  // corners' intensity: 0 and 1 << 26
  EXPECT_EQ(s.engine.faces[0]->colourWord, 200);
}

TEST(NearClip, FacesInFrontDrawExactlyAsInClassicMode) {
  std::vector<uint8_t> pictures[2];
  for (int classic = 0; classic < 2; ++classic) {
    ClassicScope mode(classic == 1);
    Scene<NRasterEngine16> s;
    AddMesh(s.world.Root(), {{-60, -40, 10}, {50, -30, 40}, {-10, 45, 0}, {70, 50, 90}},
            {{0, 1, 2}, {1, 3, 2}}, 6);
    s.world.flags |= NVectorWorld::kClearFrame;
    s.system.RenderFrame();
    pictures[classic].assign(s.frame.pixels, s.frame.pixels + s.frame.pitch * s.frame.height);
  }
  EXPECT_EQ(pictures[0], pictures[1]);
  EXPECT_NE(std::count(pictures[0].begin(), pictures[0].end(), 0), long(pictures[0].size()));
}

TEST(NearClip, CameraInsideABoxSeesOnlyItsWalls) {
  ClassicScope full(false);
  Scene<NRasterEngine16> s;
  s.world.flags |= NVectorWorld::kClearFrame;
  // A box of side 400 around the camera at (0, 0, -100): every wall crosses the camera plane.
  std::vector<NVector3> p;
  for (int i = 0; i < 8; ++i)
    p.push_back(NVector3(i & 1 ? 200 : -200, i & 2 ? 200 : -200, (i & 4 ? 200 : -200) - 100));
  const std::vector<Tri> tris = {{0, 1, 3}, {0, 3, 2}, {4, 6, 7}, {4, 7, 5}, {0, 4, 5}, {0, 5, 1},
                                 {2, 3, 7}, {2, 7, 6}, {0, 2, 6}, {0, 6, 4}, {1, 5, 7}, {1, 7, 3}};
  AddMesh(s.world.Root(), p, tris, 5);
  s.system.RenderFrame();
  // The walls cover the whole frame; no face is smeared from a corner behind the camera.
  const auto* px = reinterpret_cast<const uint16_t*>(s.frame.pixels);
  int background = 0;
  for (int y = 0; y < s.frame.height; ++y)
    for (int x = 0; x < 160; ++x) background += px[y * s.frame.width + x] == 0;
  EXPECT_EQ(background, 0);
  for (int i = 0; i < s.system.faceOrder.Count(); ++i) {
    const NFace* f = s.system.faceOrder.begin()[i].face;
    for (int k = 0; k < 3; ++k) EXPECT_GE(f->vertices[k].vertex->camera.z, 1.0);
  }
}

}  // namespace
