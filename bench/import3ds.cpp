// Import speed of large 3DS files, in bytes of file per second: one mesh of 65 000 vertices and
// faces with mapping coordinates, and eight such meshes with lights and a camera. The files are
// written once by the test writer into the temporary folder. The scenes' faces name a material
// and a smoothing group, which the default (full) import reads; the FullWorld runs also take
// the finishing step (palette, smoothing splits, normals, framing) as File > Import does.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include "import3ds/import3ds.h"
#include "import3ds/import_world.h"
#include "vector/vector_world.h"
#include "tests/import3ds/writer_3ds.h"
#include "vector/vector_object.h"

namespace {

std::string WriteScene(const char* name, int meshes, bool lightsAndCamera) {
  const std::string path = (std::filesystem::temp_directory_path() / name).string();
  test3ds::Writer w;
  w.bytes = test3ds::LargeScene(meshes, 65000, lightsAndCamera);
  if (!w.Save(path)) std::fprintf(stderr, "cannot write %s\n", path.c_str());
  return path;
}

void Run(benchmark::State& st, const std::string& path) {
  const auto bytes = static_cast<int64_t>(std::filesystem::file_size(path));
  size_t objects = 0;
  for (auto _ : st) {
    NImport3DSState state;
    std::unique_ptr<NVectorObject> root(Import3DS(state, path.c_str(), 0));
    if (!root || !state.complete) st.SkipWithError("import failed");
    objects = root ? static_cast<size_t>(root->CountObjects(true)) : 0;
    benchmark::DoNotOptimize(root.get());
  }
  st.SetBytesProcessed(st.iterations() * bytes);
  st.counters["objects"] = static_cast<double>(objects);
  st.counters["file_MB"] = static_cast<double>(bytes) / 1e6;
}

void BM_Import3DS_OneMesh(benchmark::State& st) {
  static const std::string path = WriteScene("nerix_bench_one_mesh.3ds", 1, false);
  Run(st, path);
}
void BM_Import3DS_EightMeshesLightsCamera(benchmark::State& st) {
  static const std::string path = WriteScene("nerix_bench_eight_meshes.3ds", 8, true);
  Run(st, path);
}

// Many small objects: each one is linked as the container's last child.
void BM_Import3DS_ManyLights(benchmark::State& st) {
  static const std::string path = [] {
    const std::string p =
        (std::filesystem::temp_directory_path() / "nerix_bench_lights.3ds").string();
    test3ds::Writer w;
    w.Begin(0x4D4D).Begin(0x3D3D);
    for (int i = 0; i < 50000; ++i) w.Light("l", {float(i), 0, 0});
    w.End().End();
    w.Save(p);
    return p;
  }();
  Run(st, path);
}

void BM_Import3DS_FullWorld_EightMeshes(benchmark::State& st) {
  static const std::string path = WriteScene("nerix_bench_eight_meshes.3ds", 8, true);
  const auto bytes = static_cast<int64_t>(std::filesystem::file_size(path));
  for (auto _ : st) {
    NVectorWorld world;
    NImport3DSState state;
    if (!Import3DSWorld(world, path.c_str(), state, 0)) st.SkipWithError("import failed");
    benchmark::DoNotOptimize(world.Root());
  }
  st.SetBytesProcessed(st.iterations() * bytes);
}

BENCHMARK(BM_Import3DS_OneMesh)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Import3DS_EightMeshesLightsCamera)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Import3DS_ManyLights)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Import3DS_FullWorld_EightMeshes)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
