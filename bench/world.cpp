// World file speed: Save and Load of a world holding one mesh of 1 000 000 quadrilaterals
// (on a 256 x 256 vertex grid, the most a saved mesh can index), each next to plain stdio
// writing and reading the same number of bytes, and the mesh commands InitNormals and
// MakeTriangles on that mesh.
//
// Counters: bytes_per_second is the file's MB/s; "vs_stdio" is the speed as a fraction of the
// plain stdio pass timed in the same iteration (1.0 = as fast as fwrite/fread of the bytes):
// for Save, fwrite of the same bytes over an existing file; for Load, fread into new memory
// from malloc ("vs_stdio_hugepages": into new memory asked for huge pages, as the loader's own
// large arrays are; "vs_stdio_hugepages_median": the median of that ratio over the iterations;
// "vs_stdio_warm": into a buffer already mapped). The passes compared run in
// a random order in each iteration, so neither always finds the caches left by the other. Save
// flushes its temporary to the disk before renaming it over the target, so that a crash cannot
// leave an empty file where the previous world was: "vs_stdio_durable" compares it with stdio that
// flushes the same way (fwrite, fflush, fsync), which is the like-for-like cost of a file that
// survives a crash ("vs_stdio_durable_median": the median of that ratio over the iterations).
// Each save pass has its own target in the same folder, in the state its own last pass left it
// (BM_WorldSave: an existing file of the same size, flushed for ours and the durable pass;
// BM_WorldSaveNewFile: none), so every pass pays for the old file it replaces. Save encodes large
// blocks on LoadThreads() threads ("threads").
//
// Load reads and parses a large file on the engine's threads ("threads" counter: LoadThreads(),
// NERIX_THREADS or the hardware's, at most 8); the stdio passes read on one. Run it with
// NERIX_THREADS=1 pinned to an idle core (taskset -c "$(bash bench/idle_core.sh)") for the
// one-thread figures, and without for all threads. Every pass reads the same file, flushed and read
// once before timing so that all of them find it in the page cache.
#include <benchmark/benchmark.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "vector/mesh_arrays.h"
#include "vector/mesh_blocks.h"
#include "vector/mesh_object.h"
#include "vector/vector_world.h"

namespace {

constexpr uint32_t kGrid = 256;
constexpr uint32_t kFaces = 1000000;

std::string BenchPath(const char* stem) {
  const char* dir = std::getenv("TMPDIR");
  return std::string(dir && *dir ? dir : "/tmp") + "/nerix_bench_" + stem + ".nve";
}

NFaceArray* QuadArray() {
  NFaceArray* faces = NewFaceArray(kFaces, kFaces * FaceRecordSize(4));
  NFace* f = faces->First();
  const uint32_t cells = (kGrid - 1) * (kGrid - 1);
  for (uint32_t i = 0; i < kFaces; ++i, f = NextFace(f)) {
    const uint32_t c = i % cells, x = c % (kGrid - 1), y = c / (kGrid - 1);
    const uint32_t v = y * kGrid + x;
    f->size = static_cast<uint16_t>(FaceRecordSize(4));
    f->vertexCount = 4;
    f->mode = 7;
    f->colourWord = static_cast<uint16_t>(i & 0xFF);
    f->vertices[0].index = v;
    f->vertices[1].index = v + 1;
    f->vertices[2].index = v + 1 + kGrid;
    f->vertices[3].index = v + kGrid;
  }
  return faces;
}

// The mesh's faces are replaced by a fresh copy of the quadrilaterals, in direct form.
void ResetFaces(NMeshObject& mesh, const NFaceArray* quads) {
  const size_t bytes = sizeof(NFaceArray) + kFaces * FaceRecordSize(4);
  mesh.ReleaseFaces();
  mesh.faceArray = static_cast<NFaceArray*>(std::malloc(bytes));
  std::memcpy(mesh.faceArray, quads, bytes);
  mesh.flags = (mesh.flags & ~NVectorObject::kVertexAddress) | NVectorObject::kVertexIndex;
  mesh.ToDirectReferences();
}

struct BigWorld {
  NVectorWorld world;
  NMeshObject* mesh;
  NFaceArray* quads;
  BigWorld() {
    world.NewWorld();
    mesh = new NMeshObject(world.Root(), MakeFourCC("MESH"));
    world.Root()->AddChild(mesh);
    NVertexArray* va = mesh->SetVertexCount(kGrid * kGrid);
    for (uint32_t i = 0; i < kGrid * kGrid; ++i) {
      va->Vertices()[i].position = NVector3(i % kGrid, (i / kGrid) * 0.5, ((i * 7) % 13) * 0.1);
      va->Vertices()[i].textureU = static_cast<int32_t>(i << 8);
    }
    quads = QuadArray();
    ResetFaces(*mesh, quads);
    mesh->InitNormals();
  }
  ~BigWorld() { FreeMeshArray(quads); }
};

BigWorld& Big() {
  static BigWorld* big = new BigWorld;
  return *big;
}

std::vector<char> FileBytes(const std::string& path) {
  std::vector<char> b;
  if (FILE* f = std::fopen(path.c_str(), "rb")) {
    std::fseek(f, 0, SEEK_END);
    b.resize(static_cast<size_t>(std::ftell(f)));
    std::fseek(f, 0, SEEK_SET);
    if (std::fread(b.data(), 1, b.size(), f) != b.size()) b.clear();
    std::fclose(f);
  }
  return b;
}

double Seconds(std::chrono::steady_clock::time_point a, std::chrono::steady_clock::time_point b) {
  return std::chrono::duration<double>(b - a).count();
}

// Runs the passes once each in a random order and adds each one's seconds to its total.
void Interleaved(std::mt19937& random, const std::vector<std::function<void()>>& passes,
                 const std::vector<double*>& totals) {
  std::vector<size_t> order(passes.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::shuffle(order.begin(), order.end(), random);
  for (size_t i : order) {
    const auto t0 = std::chrono::steady_clock::now();
    passes[i]();
    *totals[i] += Seconds(t0, std::chrono::steady_clock::now());
  }
}

// replace: the target exists (the user's previous file), as when a world is saved again;
// otherwise it is removed first, which shows what the rename over an old file costs.
void SaveBenchmark(benchmark::State& state, bool replace) {
  BigWorld& big = Big();
  // Each pass has a target of its own, so each replaces (or creates) a file in the state its own
  // previous pass left: written and flushed for ours and the durable stdio pass, written and
  // perhaps still dirty for plain stdio. One shared stdio target would have the durable pass
  // sometimes truncate a file whose pages were never given disk blocks, which is cheaper.
  const std::string path = BenchPath("save"), plain = BenchPath("stdio"),
                    flushed = BenchPath("stdio_durable");
  if (!big.world.Save(path.c_str())) state.SkipWithError("save failed");
  const std::vector<char> bytes = FileBytes(path);
  auto writeStdio = [&](const std::string& to, bool flush) {
    FILE* f = std::fopen(to.c_str(), "wb");
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    if (flush) {
      std::fflush(f);
      fsync(fileno(f));
    }
    std::fclose(f);
  };
  // Replacing: every target stands from the start, so the first iteration replaces a file too.
  if (replace) {
    writeStdio(plain, false);
    writeStdio(flushed, true);
  }
  double ours = 0, stdio = 0, durable = 0;
  // Per iteration: the durable stdio pass's time over ours, for a median that one pass slowed by
  // another program on the machine does not sway.
  std::vector<double> durableOverOurs;
  std::mt19937 random(5);
  for (auto _ : state) {
    if (!replace) {
      std::remove(path.c_str());
      std::remove(plain.c_str());
      std::remove(flushed.c_str());
    }
    const double before = ours, durableBefore = durable;
    Interleaved(random,
                {[&] {
                   if (!big.world.Save(path.c_str())) state.SkipWithError("save failed");
                 },
                 [&] { writeStdio(plain, false); }, [&] { writeStdio(flushed, true); }},
                {&ours, &stdio, &durable});
    state.SetIterationTime(ours - before);
    durableOverOurs.push_back((durable - durableBefore) / (ours - before));
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes.size()));
  state.counters["file_MB"] = bytes.size() / 1e6;
  state.counters["vs_stdio"] = stdio / ours;
  state.counters["vs_stdio_durable"] = durable / ours;
  if (!durableOverOurs.empty()) {
    std::nth_element(durableOverOurs.begin(), durableOverOurs.begin() + durableOverOurs.size() / 2,
                     durableOverOurs.end());
    state.counters["vs_stdio_durable_median"] = durableOverOurs[durableOverOurs.size() / 2];
  }
  state.counters["threads"] = LoadThreads();
  std::remove(path.c_str());
  std::remove(plain.c_str());
  std::remove(flushed.c_str());
}

void BM_WorldSave(benchmark::State& state) { SaveBenchmark(state, true); }
void BM_WorldSaveNewFile(benchmark::State& state) { SaveBenchmark(state, false); }

void BM_WorldLoad(benchmark::State& state) {
  BigWorld& big = Big();
  const std::string path = BenchPath("load");
  if (!big.world.Save(path.c_str())) state.SkipWithError("save failed");
  // Every pass reads the file from the page cache, none while it is still being written back:
  // flushed once and read once before timing.
  if (FILE* f = std::fopen(path.c_str(), "rb")) {
    fsync(fileno(f));
    std::fclose(f);
  }
  const size_t size = FileBytes(path).size();
  std::vector<char> warm(size);
  double ours = 0, stdio = 0, stdioHuge = 0, stdioWarm = 0;
  std::mt19937 random(6);
  // Per iteration: the strict comparator's time over ours, for a median that a pass slowed by
  // another program on the machine does not sway.
  std::vector<double> hugeOverOurs;
  auto readInto = [&](char* to) {
    FILE* f = std::fopen(path.c_str(), "rb");
    benchmark::DoNotOptimize(std::fread(to, 1, size, f));
    std::fclose(f);
  };
  for (auto _ : state) {
    NVectorWorld loaded;
    const double before = ours, hugeBefore = stdioHuge;
    Interleaved(random,
                {[&] {
                   if (!loaded.Load(path.c_str())) state.SkipWithError("load failed");
                 },
                 // Plain stdio reading the file into new memory, as any loader must ...
                 [&] {
                   char* fresh = static_cast<char*>(std::malloc(size));
                   readInto(fresh);
                   std::free(fresh);
                 },
                 // ... into new memory on huge pages, as the loader's large arrays are ...
                 [&] {
                   const size_t rounded = (size + (2u << 20) - 1) & ~size_t((2u << 20) - 1);
                   char* fresh = static_cast<char*>(std::aligned_alloc(2u << 20, rounded));
                   madvise(fresh, rounded, MADV_HUGEPAGE);
                   readInto(fresh);
                   std::free(fresh);
                 },
                 // ... and into a buffer already mapped (the copy out of the page cache alone).
                 [&] { readInto(warm.data()); }},
                {&ours, &stdio, &stdioHuge, &stdioWarm});
    state.SetIterationTime(ours - before);
    hugeOverOurs.push_back((stdioHuge - hugeBefore) / (ours - before));
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * size));
  state.counters["vs_stdio"] = stdio / ours;
  state.counters["vs_stdio_hugepages"] = stdioHuge / ours;
  state.counters["vs_stdio_warm"] = stdioWarm / ours;
  if (!hugeOverOurs.empty()) {
    std::nth_element(hugeOverOurs.begin(), hugeOverOurs.begin() + hugeOverOurs.size() / 2,
                     hugeOverOurs.end());
    state.counters["vs_stdio_hugepages_median"] = hugeOverOurs[hugeOverOurs.size() / 2];
  }
  state.counters["threads"] = LoadThreads();
  std::remove(path.c_str());
}

// The file form of the mesh's faces on one thread, into a buffer already mapped: the encoding
// alone, which a save on one thread adds to writing the bytes.
void BM_EncodeFaces(benchmark::State& state) {
  BigWorld& big = Big();
  const size_t size = FaceBlockSize(big.mesh->faceArray);
  std::vector<uint8_t> out(size);
  for (auto _ : state) {
    benchmark::DoNotOptimize(
        EmitFaceBlock(big.mesh->faceArray, true, big.mesh->vertexArray, out.data()));
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * size));
  state.SetItemsProcessed(state.iterations() * kFaces);
}

void BM_InitNormals(benchmark::State& state) {
  BigWorld& big = Big();
  for (auto _ : state) benchmark::DoNotOptimize(big.mesh->InitNormals());
  state.SetItemsProcessed(state.iterations() * kFaces);
}

void BM_MakeTriangles(benchmark::State& state) {
  BigWorld& big = Big();
  for (auto _ : state) {
    state.PauseTiming();
    ResetFaces(*big.mesh, big.quads);
    state.ResumeTiming();
    benchmark::DoNotOptimize(big.mesh->MakeTriangles());
  }
  state.SetItemsProcessed(state.iterations() * kFaces);
  ResetFaces(*big.mesh, big.quads);
}

// Each iteration's time is that of the engine's pass alone (the stdio passes beside it only
// feed the ratios).
BENCHMARK(BM_WorldSave)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(BM_WorldSaveNewFile)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(BM_WorldLoad)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(BM_EncodeFaces)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_InitNormals)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MakeTriangles)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
