// Speed of one RenderFrame of the vector system with the 16-bit engine at 640 x 480, one core:
// a shaded sphere of 100 000 and of 1 000 000 faces (Gouraud mode, "VERTEX_SHADING", normals
// from "Init normals") in front of the new world's camera, with and without back-face culling.
// Time per frame is the figure; the tick of the viewer is 50 ms. The third argument runs the
// frame in classic mode (no near-plane clipping): the difference to the default run is what
// the clipping test costs when no face crosses the plane. The fourth is the thread count (0:
// the pool's, NERIX_THREADS or the hardware's); the culled run on 8 threads lists ranges with
// many dropped faces between the listed ones. MemcpyFloor copies 256 MB with the same
// numbers of threads: the memory floor that the frame's traffic cannot go below.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "core/worker_pool.h"

#include "core/classic_mode.h"
#include "imaging/frame.h"
#include "raster/raster_engine16.h"
#include "vector/mesh_object.h"
#include "vector/vector_system.h"
#include "vector/vector_world.h"

namespace {

constexpr double kPi = 3.141592653589793;

// A UV sphere of about `faces` triangles, radius r, centred at (0, 0, z).
NMeshObject* AddSphere(NVectorWorld& world, int faces, double r, double z, uint32_t flags) {
  const int rings = int(std::sqrt(faces / 2.0 * 0.75)), segments = faces / (2 * rings);
  NMeshObject* m = new NMeshObject(world.Root(), MakeFourCC("MESH"));
  world.Root()->AddChild(m);
  NVertexArray* va = m->SetVertexCount(uint32_t((rings + 1) * (segments + 1)));
  NVertex* v = va->Vertices();
  for (int i = 0; i <= rings; ++i)
    for (int j = 0; j <= segments; ++j, ++v) {
      const double th = kPi * i / rings, ph = 2 * kPi * j / segments;
      v->position = NVector3(r * std::sin(th) * std::cos(ph), r * std::cos(th),
                             z + r * std::sin(th) * std::sin(ph));
    }
  NFaceArray* fa = m->SetTriangleCount(uint32_t(2 * rings * segments));
  NFace* f = fa->First();
  for (int i = 0; i < rings; ++i)
    for (int j = 0; j < segments; ++j) {
      const uint32_t a = uint32_t(i * (segments + 1) + j), b = a + 1,
                     c = a + uint32_t(segments + 1), d = c + 1;
      // Wound so that the outside faces the camera under back-face culling (d >= 0 on
      // screen): the culled runs draw the near half, as a closed mesh is meant to be seen.
      const uint32_t tri[2][3] = {{a, d, c}, {a, b, d}};
      for (const auto& t : tri) {
        f->mode = 7;
        f->colourWord = 200;
        for (int k = 0; k < 3; ++k) f->vertices[k].index = t[k];
        f = NextFace(f);
      }
    }
  m->ToDirectReferences();
  m->InitNormals();
  m->SetFlags(NVectorObject::kVertexShading | flags);
  m->Update(true);
  return m;
}

// The sphere in front of the new world's camera, drawn by the 16-bit engine into a 640 x 480
// frame.
struct SphereScene {
  NVectorWorld world;
  NFrame frame;
  NRasterEngine16 engine;
  NVectorSystem system;
  SphereScene(int faces, uint32_t flags, int threads) {
    world.NewWorld();
    AddSphere(world, faces, 150, 200, flags);
    frame.Create(640, 480, 16);
    system.Init(&engine);
    system.AttachWorld(&world);
    system.SetThreads(threads);
  }
};

void RenderSphere(benchmark::State& state) {
  const bool cull = state.range(1) != 0;
  const bool wasClassic = IsClassicMode();
  SetClassicMode(state.range(2) != 0);
  SphereScene scene(int(state.range(0)), cull ? NVectorObject::kBackCulling : 0,
                    int(state.range(3)));
  NVectorSystem& system = scene.system;
  for (auto _ : state) {
    system.SetFrame(&scene.frame);
    system.RenderFrame();
    benchmark::ClobberMemory();
  }
  state.counters["faces_drawn"] = system.faceOrder.Count();
  state.counters["threads"] = system.Threads();
  SetClassicMode(wasClassic);
}

// The sort of one frame's drawing faces alone (the sphere's faces as listed, in order), on
// the given number of threads: the order list's share of RenderSphere.
void SortDrawing(benchmark::State& state) {
  SphereScene scene(int(state.range(0)), 0, 1);
  scene.system.SetFrame(&scene.frame);
  scene.system.RenderFrame();
  NFaceOrderList list;
  list.Reserve(scene.system.faceOrder.Count());
  for (const NFaceOrderEntry& e : scene.system.faceOrder)
    list.Append(e.face, e.key, e.top, e.bottom);
  for (auto _ : state) {
    list.SortDrawing(int(state.range(1)));
    benchmark::DoNotOptimize(list.DrawOrder());
  }
  state.counters["drawing"] = list.DrawCount();
  state.SetItemsProcessed(int64_t(state.iterations()) * list.DrawCount());
}

// One job of empty tasks on the engine's pool: what each of the dozen jobs of a threaded frame
// costs before any of its work is done.
void PoolRun(benchmark::State& state) {
  int parts = int(state.range(0));
  if (parts <= 0) parts = EnginePool().Threads();
  std::atomic<int> sink{0};
  for (auto _ : state)
    EnginePool().Run(parts, [&](int i) { sink.fetch_add(i, std::memory_order_relaxed); });
  state.counters["threads"] = parts;
}

void MemcpyFloor(benchmark::State& state) {
  const size_t bytes = size_t(256) << 20;
  std::vector<char> from(bytes, 1), to(bytes, 0);
  int parts = int(state.range(0));
  if (parts <= 0) parts = EnginePool().Threads();
  for (auto _ : state) {
    EnginePool().Run(parts, [&](int r) {
      const size_t b = bytes * size_t(r) / size_t(parts), e = bytes * size_t(r + 1) / size_t(parts);
      std::memcpy(to.data() + b, from.data() + b, e - b);
    });
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes) * 2);  // read + write
  state.counters["threads"] = parts;
}
BENCHMARK(PoolRun)
    ->ArgName("threads")
    ->Arg(2)
    ->Arg(8)
    ->Arg(0)
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime();
BENCHMARK(MemcpyFloor)
    ->ArgName("threads")
    ->Arg(1)
    ->Arg(2)
    ->Arg(4)
    ->Arg(8)
    ->Arg(0)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(SortDrawing)
    ->ArgNames({"faces", "threads"})
    ->Args({100000, 1})
    ->Args({1000000, 1})
    ->Args({1000000, 8})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(RenderSphere)
    ->ArgNames({"faces", "cull", "classic", "threads"})
    ->Args({100000, 0, 0, 1})
    ->Args({100000, 1, 0, 1})
    ->Args({1000000, 0, 0, 1})
    ->Args({1000000, 1, 0, 1})
    ->Args({1000000, 0, 1, 1})
    ->Args({1000000, 1, 1, 1})
    ->Args({1000000, 0, 0, 2})
    ->Args({1000000, 0, 0, 4})
    ->Args({1000000, 0, 0, 8})
    ->Args({1000000, 0, 0, 0})
    ->Args({1000000, 1, 0, 8})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
