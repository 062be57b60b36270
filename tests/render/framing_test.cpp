// Framing: a model of any size and place ends up whole, in front of the camera and filling a
// good share of the frame, seen along the direction the camera already looked.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "imaging/frame.h"
#include "raster/raster_engine16.h"
#include "vector/camera_object.h"
#include "vector/mesh_object.h"
#include "vector/vector_system.h"
#include "vector/vector_world.h"
#include "vector/world_framing.h"

namespace {

// A box mesh (its eight corners, twelve triangles) of the given centre and half size.
NMeshObject* AddBox(NKnot<NObject>* parent, const NVector3& c, double h) {
  NMeshObject* m = new NMeshObject(parent, MakeFourCC("MESH"));
  parent->AddChild(m);
  NVertexArray* va = m->SetVertexCount(8);
  for (int i = 0; i < 8; ++i) {
    va->Vertices()[i].position =
        NVector3(c.x + (i & 1 ? h : -h), c.y + (i & 2 ? h : -h), c.z + (i & 4 ? h : -h));
    va->Vertices()[i].normal = NVector3(0, 0, -1);
  }
  const int tris[12][3] = {{0, 1, 3}, {0, 3, 2}, {4, 6, 7}, {4, 7, 5}, {0, 4, 5}, {0, 5, 1},
                           {2, 3, 7}, {2, 7, 6}, {0, 2, 6}, {0, 6, 4}, {1, 5, 7}, {1, 7, 3}};
  NFaceArray* fa = m->SetTriangleCount(12);
  NFace* f = fa->First();
  for (const auto& t : tris) {
    f->mode = 5;
    f->colourWord = 250;  // light grey in the ramps of a new world
    for (int k = 0; k < 3; ++k) f->vertices[k].index = uint32_t(t[k]);
    f = NextFace(f);
  }
  EXPECT_EQ(m->ToDirectReferences(), 1);
  m->Update(true);
  return m;
}

struct Scene {
  NVectorWorld world;
  NFrame frame;
  NRasterEngine16 engine;
  NVectorSystem system;
  Scene() {
    world.NewWorld();
    EXPECT_EQ(frame.Create(320, 200, 16), 1);
    EXPECT_EQ(system.Init(&engine), 1);
    system.AttachWorld(&world);
    system.SetFrame(&frame);
  }
};

// Screen box of a mesh's vertices after a frame; every vertex must be in front of the camera.
struct ScreenBox {
  int x0 = 1 << 30, y0 = 1 << 30, x1 = -(1 << 30), y1 = -(1 << 30);
};
ScreenBox Project(Scene& s, NMeshObject* m) {
  EXPECT_EQ(s.system.RenderFrame(), 1);
  ScreenBox b;
  for (uint32_t i = 0; i < m->vertexArray->count; ++i) {
    const NVertex& v = m->Vertices()[i];
    EXPECT_GT(v.camera.z, 0.0) << "vertex " << i << " behind the camera plane";
    b.x0 = std::min(b.x0, v.screenX >> 16), b.x1 = std::max(b.x1, v.screenX >> 16);
    b.y0 = std::min(b.y0, v.screenY), b.y1 = std::max(b.y1, v.screenY);
  }
  return b;
}

TEST(Framing, ModelsOfAnySizeAndPlaceFitTheFrame) {
  struct Case {
    NVector3 centre;
    double half;
    NVector3 cameraRotation;
  };
  const Case cases[] = {
      {{0, 0, 0}, 1.0, {0, 0, 0}},           // small against the eye distance of 100
      {{1000, 50, -30}, 0.01, {0, 0, 0}},    // tiny and far off the axis
      {{0, 0, 5000}, 20000, {0, 0, 0}},      // huge, around the camera
      {{-40, 10, 300}, 25, {0.1, 0.25, 0}},  // a turned camera keeps its direction
  };
  for (const Case& c : cases) {
    Scene s;
    s.world.Camera()->SetRotation(c.cameraRotation);
    s.world.Camera()->Update(true);
    const NVector3 axisBefore = s.world.Camera()->worldMatrix.RotateDirection(NVector3(0, 0, 1));
    NMeshObject* m = AddBox(s.world.Root(), c.centre, c.half);
    ASSERT_EQ(FrameWorld(s.world, 320, 200), 1);
    const NVector3 axisAfter = s.world.Camera()->worldMatrix.RotateDirection(NVector3(0, 0, 1));
    EXPECT_NEAR(axisAfter.Dot(axisBefore), 1.0, 1e-9);
    const ScreenBox b = Project(s, m);
    EXPECT_GE(b.x0, 0);
    EXPECT_LT(b.x1, 320);
    EXPECT_GE(b.y0, 0);
    EXPECT_LT(b.y1, 200);
    // The sphere around the box fills most of the height; the box itself a good share of it.
    EXPECT_GE(b.y1 - b.y0, 200 / 3) << c.half;
    // And its faces are drawn: many pixels differ from the background corner.
    const auto* px = reinterpret_cast<const uint16_t*>(s.frame.pixels);
    int drawn = 0;
    for (int i = 0; i < 320 * 200; ++i) drawn += px[i] != px[0];
    EXPECT_GT(drawn, 320 * 200 / 20) << c.half;
  }
}

TEST(Framing, OneObjectOrNothing) {
  Scene s;
  NMeshObject* big = AddBox(s.world.Root(), {0, 0, 0}, 100);
  NMeshObject* small = AddBox(s.world.Root(), {500, 0, 0}, 2);
  ASSERT_EQ(FrameObject(s.world, small, 320, 200), 1);
  const ScreenBox b = Project(s, small);
  EXPECT_GE(b.x0, 0);
  EXPECT_LT(b.x1, 320);
  EXPECT_GE(b.y1 - b.y0, 200 / 3);
  (void)big;

  Scene empty;  // the new world has no mesh: nothing to frame, camera untouched
  const NVector3 before = empty.world.Camera()->Position();
  EXPECT_EQ(FrameWorld(empty.world, 320, 200), 0);
  EXPECT_EQ(empty.world.Camera()->Position().z, before.z);
  EXPECT_EQ(FrameObject(empty.world, nullptr, 320, 200), 0);
}

}  // namespace
