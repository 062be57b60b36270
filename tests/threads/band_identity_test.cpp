// A frame drawn on several threads is the frame one thread draws: every render mode family on
// the sample world, the real 3DS fixtures and random meshes (degenerate, huge, crossing the
// near plane), with the frame effects on and off, at 1, 2, 3, 4 and 7 threads, and at more
// bands than the frame has rows.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "core/worker_pool.h"
#include "imaging/frame.h"
#include "import3ds/import_world.h"
#include "raster/raster_engine16.h"
#include "support/classic_scope.h"
#include "vector/mesh_object.h"
#include "vector/vector_system.h"
#include "vector/vector_world.h"

namespace {

// The faces of a system's last frame as listed, then a null, then the drawing ones in the
// order drawn.
std::vector<const NFace*> FaceOrders(const NVectorSystem& system) {
  std::vector<const NFace*> faces;
  for (const NFaceOrderEntry& e : system.faceOrder) faces.push_back(e.face);
  faces.push_back(nullptr);
  const uint64_t* drawn = system.faceOrder.DrawOrder();
  for (int32_t i = 0; i < system.faceOrder.DrawCount(); ++i)
    if (drawn[i] & NFaceOrderList::kMarkDraws)
      faces.push_back(system.faceOrder.Entry(drawn[i]).face);
  return faces;
}

const std::string kSample = std::string(NERIX_BINARY_DIR) + "/assets/sample.nve";
const std::string kModels = std::string(NERIX_FIXTURES_DIR) + "/3ds/";
constexpr int kThreadCounts[] = {2, 3, 4, 7};
constexpr uint32_t kEffects =
    NVectorWorld::kMotionBlurr | NVectorWorld::kSoftenHorizontal | NVectorWorld::kSoftenVertical;

// Renders `frames` frames of the world with `threads` threads and returns the last picture
// (and the blur source, which the frames before it filled).
std::vector<uint16_t> Render(NVectorWorld& world, int threads, int w, int h, int frames = 2,
                             int depth = 16) {
  NFrame frame, second;
  EXPECT_EQ(frame.Create(w, h, depth), 1);
  EXPECT_EQ(second.Create(w, h, depth), 1);
  for (int i = 0; i < w * h; ++i)  // a blur source that is not the target
    reinterpret_cast<uint16_t*>(second.pixels)[i] = uint16_t(i * 2654435761u >> 16);
  NRasterEngine16 engine;
  NVectorSystem system;
  EXPECT_EQ(system.Init(&engine), 1);
  EXPECT_EQ(system.SetThreads(threads), threads);
  system.SetFrame(&frame, &second);
  system.AttachWorld(&world);
  for (int i = 0; i < frames; ++i) system.RenderFrame();
  const auto* px = reinterpret_cast<const uint16_t*>(frame.pixels);
  return std::vector<uint16_t>(px, px + size_t(w) * h);
}

uint64_t Hash(const std::vector<uint16_t>& px) {
  uint64_t h = 1469598103934665603ull;
  for (uint16_t p : px) h = (h ^ p) * 1099511628211ull;
  return h;
}

// Every thread count draws the one-thread picture; the picture must not be empty either.
void ExpectSameAtEveryCount(NVectorWorld& world, const std::string& what, int w = 97, int h = 61,
                            int depth = 16) {
  const std::vector<uint16_t> one = Render(world, 1, w, h, 2, depth);
  size_t drawn = 0;
  for (uint16_t p : one) drawn += p != 0;
  EXPECT_GT(drawn, 0u) << what;
  for (int n : kThreadCounts)
    EXPECT_EQ(Hash(Render(world, n, w, h, 2, depth)), Hash(one)) << what << ", threads " << n;
}

void SetModes(NVectorWorld& world, int mode) {
  for (NVectorWorld::Knot* k = world.tree.first; k; k = world.tree.Next(k)) {
    NMeshObject* mesh = NMeshObject::Exactly(k);
    if (!mesh || !mesh->faceArray) continue;
    mesh->SetFlags(mesh->flags | NVectorObject::kTransformNormals | NVectorObject::kVertexShading);
    NFace* f = mesh->faceArray->First();
    for (uint32_t i = 0; i < mesh->faceArray->count; ++i, f = NextFace(f)) f->mode = uint8_t(mode);
  }
}

// A mesh of random triangles in front of the new world's camera: big and tiny, flat, some
// with corners behind the camera or far outside the frame.
NMeshObject* AddRandomMesh(NVectorWorld& world, uint32_t seed, int triangles) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<double> pos(-60, 60), depth(-130, 120), unit(0, 1);
  NMeshObject* m = new NMeshObject(world.Root(), MakeFourCC("MESH"));
  world.Root()->AddChild(m);
  NVertexArray* va = m->SetVertexCount(uint32_t(triangles * 3));
  NVertex* v = va->Vertices();
  for (int i = 0; i < triangles * 3; ++i, ++v) {
    const double scale = unit(rng) < 0.05 ? 50 : 1;
    v->position = NVector3(pos(rng) * scale, pos(rng) * scale, depth(rng));
    v->textureU = int32_t(rng() & 0xFFFFFF);
    v->textureV = int32_t(rng() & 0xFFFFFF);
    if (i % 3 && unit(rng) < 0.2) {  // a flat or thin face
      v->position = (v - 1)->position;
      v->position.x += unit(rng) * 3;
    }
  }
  NFaceArray* fa = m->SetTriangleCount(uint32_t(triangles));
  NFace* f = fa->First();
  for (int i = 0; i < triangles; ++i, f = NextFace(f)) {
    f->mode = 7;
    f->colourWord = uint16_t(rng() & 0xFF);
    f->phong = uint8_t(rng());
    for (int k = 0; k < 3; ++k) f->vertices[k].index = uint32_t(i * 3 + k);
  }
  m->ToDirectReferences();
  m->InitNormals();
  m->Update(true);
  return m;
}

}  // namespace

TEST(BandIdentity, SampleWorldInEveryModeAndWithFrameEffects) {
  if (!std::filesystem::exists(kSample)) GTEST_SKIP() << "the sample world is not built";
  ClassicScope full(false);
  NVectorWorld world;
  ASSERT_EQ(world.Load(kSample.c_str()), 1) << world.LastError();
  for (uint32_t effects : {0u, kEffects}) {
    world.flags = (world.flags & ~kEffects) | effects | NVectorWorld::kClearFrame;
    for (int mode = 0; mode <= 50; ++mode) {
      SetModes(world, mode);
      if (mode == 0) continue;  // draws nothing: the empty picture says nothing
      ExpectSameAtEveryCount(world, "mode " + std::to_string(mode));
    }
  }
  // 5-5-5 pixels, the frame kept from the last picture (no clear), and the classic modes.
  world.flags &= ~NVectorWorld::kClearFrame;
  SetModes(world, 11);
  ExpectSameAtEveryCount(world, "5-5-5 without clearing", 97, 61, 15);
  ClassicScope classic(true);
  for (int mode : {1, 7, 11, 13}) {
    SetModes(world, mode);
    ExpectSameAtEveryCount(world, "classic mode " + std::to_string(mode));
  }
}

TEST(BandIdentity, RealModels) {
  if (!std::filesystem::exists(kModels + "jeep1.3ds")) GTEST_SKIP() << "no fixtures in " << kModels;
  ClassicScope full(false);
  for (const char* name : {"jeep1.3ds", "cart_wheel.3DS", "mar_rifle.3ds", "fels.3ds"}) {
    NVectorWorld world;
    NImport3DSState state;
    N3DSImportOptions options;
    options.frameWidth = 160, options.frameHeight = 120;
    ASSERT_TRUE(Import3DSWorld(world, (kModels + name).c_str(), state, 0, options)) << name;
    world.flags |= NVectorWorld::kClearFrame | NVectorWorld::kSoftenVertical;
    ExpectSameAtEveryCount(world, name, 160, 120);
    SetModes(world, 3);  // the soft outline, whose shared edges are drawn once per band
    ExpectSameAtEveryCount(world, std::string(name) + " soft wireframe", 160, 120);
  }
}

TEST(BandIdentity, RandomMeshesAndTinyFrames) {
  ClassicScope full(false);
  for (uint32_t seed = 1; seed <= 3; ++seed) {
    NVectorWorld world;
    world.NewWorld();
    AddRandomMesh(world, seed, 400);
    world.flags |= NVectorWorld::kClearFrame | (seed == 2 ? kEffects : 0u);
    for (int mode : {1, 4, 7, 9, 12, 33, 41}) {
      SetModes(world, mode);
      ExpectSameAtEveryCount(world,
                             "seed " + std::to_string(seed) + " mode " + std::to_string(mode));
    }
    // Fewer rows than bands, and a single row.
    SetModes(world, 7);
    for (int h : {5, 1}) {
      const std::vector<uint16_t> one = Render(world, 1, 64, h);
      for (int n : kThreadCounts) EXPECT_EQ(Render(world, n, 64, h), one) << h << " rows, " << n;
    }
  }
}

// Meshes large enough that vertices, faces and the sort are split into ranges: in front of
// the camera (ranges joined side by side), crossing the near plane (clipped faces joined in
// order), and with a damaged record partway, after which no face is listed.
TEST(BandIdentity, LargeMeshesSplitIntoRanges) {
  ClassicScope full(false);
  for (int variant = 0; variant < 3; ++variant) {
    NVectorWorld world;
    world.NewWorld();
    NMeshObject* mesh = AddRandomMesh(world, 11 + uint32_t(variant), 30000);
    NVertex* v = mesh->vertexArray->Vertices();
    if (variant != 1)  // all in front: the near plane is 100 units ahead of the camera's 0
      for (uint32_t i = 0; i < mesh->vertexArray->count; ++i) v[i].position.z = 60 + (i % 97);
    if (variant == 2) {
      NFace* f = mesh->faceArray->First();
      for (int i = 0; i < 17000; ++i) f = NextFace(f);
      f->size = 3;  // damaged: the walk stops here
    }
    world.flags |= NVectorWorld::kClearFrame;
    const std::vector<uint16_t> one = Render(world, 1, 160, 120);
    NVectorSystem probe;
    NRasterEngine16 engine;
    NFrame frame;
    ASSERT_EQ(frame.Create(160, 120, 16), 1);
    ASSERT_EQ(probe.Init(&engine), 1);
    probe.SetFrame(&frame);
    probe.AttachWorld(&world);
    probe.SetThreads(1);
    probe.RenderFrame();
    const std::vector<const NFace*> order = FaceOrders(probe);
    EXPECT_GT(order.size(), 10000u) << variant;
    for (int n : kThreadCounts) {
      EXPECT_EQ(Render(world, n, 160, 120), one) << "variant " << variant << ", threads " << n;
      probe.SetThreads(n);
      probe.RenderFrame();
      const std::vector<const NFace*> again = FaceOrders(probe);
      EXPECT_EQ(again.size(), order.size()) << variant;
      if (variant != 1) {
        EXPECT_EQ(again, order) << "variant " << variant << ", threads " << n;
      }
    }
  }
}

// One system drawing frame after frame on several threads keeps what it learnt of a mesh's
// records (where its ranges start) from one frame to the next: records damaged and mended
// between frames, in the first, a middle and the last range, culling switched (the two ways
// the ranges are listed) and faces that start crossing the near plane late in the mesh must
// all give the frame and the face order a fresh single-threaded system gives.
TEST(BandIdentity, RecordsChangedBetweenFramesOnOneSystem) {
  ClassicScope full(false);
  NVectorWorld world;
  world.NewWorld();
  world.flags |= NVectorWorld::kClearFrame;
  NMeshObject* mesh = AddRandomMesh(world, 5, 30000);
  NVertex* v = mesh->vertexArray->Vertices();
  for (uint32_t i = 0; i < mesh->vertexArray->count; ++i) v[i].position.z = 60 + (i % 97);
  mesh->Update(true);
  std::vector<NFace*> faces;
  NFace* f = mesh->faceArray->First();
  for (uint32_t i = 0; i < mesh->faceArray->count; ++i, f = NextFace(f)) faces.push_back(f);

  struct Picture {
    std::vector<uint16_t> pixels;
    std::vector<const NFace*> order;
  };
  auto draw = [&](NVectorSystem& system, NFrame& frame) {
    system.RenderFrame();
    Picture p;
    const auto* px = reinterpret_cast<const uint16_t*>(frame.pixels);
    p.pixels.assign(px, px + 160 * 120);
    p.order = FaceOrders(system);
    return p;
  };
  auto fresh = [&] {
    NFrame frame;
    EXPECT_EQ(frame.Create(160, 120, 16), 1);
    NRasterEngine16 engine;
    NVectorSystem system;
    EXPECT_EQ(system.Init(&engine), 1);
    system.SetThreads(1);
    system.SetFrame(&frame);
    system.AttachWorld(&world);
    return draw(system, frame);
  };
  NFrame frame;
  ASSERT_EQ(frame.Create(160, 120, 16), 1);
  NRasterEngine16 engine;
  NVectorSystem kept;
  ASSERT_EQ(kept.Init(&engine), 1);
  ASSERT_EQ(kept.SetThreads(4), 4);
  kept.SetFrame(&frame);
  kept.AttachWorld(&world);

  auto expectAlike = [&](const std::string& what) {
    const Picture one = fresh();
    for (int round = 0; round < 2; ++round) {  // the starts found, then the starts reused
      const Picture many = draw(kept, frame);
      EXPECT_EQ(Hash(many.pixels), Hash(one.pixels)) << what << ", frame " << round;
      EXPECT_EQ(many.order, one.order) << what << ", frame " << round;
    }
  };
  expectAlike("unchanged");
  for (size_t at : {size_t(100), size_t(15000), size_t(29000)}) {
    const uint16_t size = faces[at]->size;
    faces[at]->size = 3;
    expectAlike("damaged at " + std::to_string(at));
    faces[at]->size = size;
    expectAlike("mended at " + std::to_string(at));
  }
  mesh->SetFlags(mesh->flags | NVectorObject::kBackCulling);
  expectAlike("culled");
  mesh->SetFlags(mesh->flags & ~NVectorObject::kBackCulling);
  expectAlike("not culled again");
  for (uint32_t i = 28000 * 3; i < 28100 * 3; ++i) v[i].position.z = -50;  // behind the camera
  mesh->Update(true);
  expectAlike("crossing the near plane late");
}

TEST(WorkerPool, RunsEveryTaskOnceAndNestsWithoutDeadlock) {
  for (int threads : {1, 2, 5}) {
    NWorkerPool pool(threads);
    EXPECT_EQ(pool.Threads(), threads);
    for (int count : {0, 1, 3, 64}) {
      std::vector<int> hits(size_t(count), 0);
      std::vector<int> inner(size_t(count) * 4, 0);
      pool.Run(count, [&](int i) {
        ++hits[size_t(i)];
        pool.Run(4, [&](int j) { ++inner[size_t(i) * 4 + size_t(j)]; });
      });
      EXPECT_EQ(hits, std::vector<int>(size_t(count), 1)) << threads << " threads";
      EXPECT_EQ(inner, std::vector<int>(size_t(count) * 4, 1));
    }
  }
  NWorkerPool none(0);
  EXPECT_EQ(none.Threads(), 1);
}

TEST(WorkerPool, ThreadCountFromTheEnvironmentNeverAboveTheHardware) {
  const int hardware = HardwareThreadCount();
  struct Case {
    const char* value;
    int want;
  } cases[] = {{"1", 1},
               {"2", std::min(2, hardware)},
               {"100000", hardware},
               {"0", hardware},
               {"-3", hardware},
               {"4x", hardware},
               {"", hardware}};
  for (const Case& c : cases) {
    setenv("NERIX_THREADS", c.value, 1);
    EXPECT_EQ(DefaultThreadCount(), c.want) << "'" << c.value << "'";
  }
  unsetenv("NERIX_THREADS");
  EXPECT_EQ(DefaultThreadCount(), hardware);
}
