// Speed of the vertex transform alone, one core: the scalar form against the vector form on the
// vertices of a sphere in front of the camera (the share of RenderSphere's frame that turns its
// vertices into camera and screen space). Arguments: vertices, form (0 scalar, 1 vector), and
// the flags (0 plain, 1 VERTEX_SHADING as the rendered sphere, 2 also TRANSFORM_NORMALS). The
// vector form runs only where the processor has it. TransformThreads does the 500k vertices
// as a threaded frame does (four ranges per thread on the engine's pool): arguments form and
// threads.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>

#include "core/worker_pool.h"
#include "vector/vertex_transform.h"

namespace {

constexpr double kPi = 3.141592653589793;

struct Vertices {
  explicit Vertices(uint32_t n) : count(n), v(new NVertex[n]()) {
    const int rings = int(std::sqrt(double(n))), segments = int(n) / rings;
    for (uint32_t i = 0; i < n; ++i) {
      const double th = kPi * double(int(i) / segments) / rings;
      const double ph = 2 * kPi * double(int(i) % segments) / segments;
      const NVector3 d(std::sin(th) * std::cos(ph), std::cos(th), std::sin(th) * std::sin(ph));
      v[i].position = NVector3(150 * d.x, 150 * d.y, 200 + 150 * d.z);
      v[i].normal = d;
    }
  }
  uint32_t count;
  std::unique_ptr<NVertex[]> v;
};

// The sphere's view and projection; shaded as RenderSphere's mesh is, with normals for flags 2.
NVertexTransform SphereTransform(int flags) {
  static int32_t chrome[1025] = {};
  NVertexTransform t{};
  t.view = NMatrix4::Local(NVector3(0.05, 0.1, 0), NVector3(0, 0, 100));
  t.light = NVector3(0.3, -0.4, 0.866);
  t.centreX = int64_t(320) << 16, t.centreY = 240;
  t.scaleX = 320.0 * 65536.0, t.scaleY = 320.0;
  t.distanceX = t.distanceY = 1.0;
  t.chromeTable = chrome;
  t.shading = flags >= 1;
  t.normals = flags >= 2;
  return t;
}

bool Unavailable(benchmark::State& state, bool lanes) {
  if (lanes && !VertexTransformHasLanes()) {
    state.SkipWithError("no vector form on this processor");
    return true;
  }
  return false;
}

void TransformSphere(benchmark::State& state) {
  const bool lanes = state.range(1) != 0;
  if (Unavailable(state, lanes)) return;
  Vertices vs(uint32_t(state.range(0)));
  const NVertexTransform t = SphereTransform(int(state.range(2)));
  for (auto _ : state) {
    if (lanes)
      TransformVerticesLanes(vs.v.get(), 0, vs.count, t);
    else
      TransformVerticesScalar(vs.v.get(), 0, vs.count, t);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * vs.count);
}

BENCHMARK(TransformSphere)
    ->ArgNames({"vertices", "lanes", "flags"})
    ->ArgsProduct({{50000, 500000}, {0, 1}, {1}})
    ->Args({50000, 0, 0})
    ->Args({50000, 1, 0})
    ->Args({50000, 0, 2})
    ->Args({50000, 1, 2})
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime();

void TransformThreads(benchmark::State& state) {
  const bool lanes = state.range(0) != 0;
  if (Unavailable(state, lanes)) return;
  const int threads = int(state.range(1)), parts = 4 * threads;
  Vertices vs(500000);
  const NVertexTransform t = SphereTransform(1);
  auto range = [&](int r) {
    const uint32_t begin = uint32_t(uint64_t(vs.count) * uint32_t(r) / uint32_t(parts));
    const uint32_t end = uint32_t(uint64_t(vs.count) * uint32_t(r + 1) / uint32_t(parts));
    if (lanes)
      TransformVerticesLanes(vs.v.get(), begin, end, t);
    else
      TransformVerticesScalar(vs.v.get(), begin, end, t);
  };
  for (auto _ : state) {
    EnginePool().Run(parts, range, threads);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * vs.count);
}

BENCHMARK(TransformThreads)
    ->ArgNames({"lanes", "threads"})
    ->ArgsProduct({{0, 1}, {1, 4, 8}})
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
