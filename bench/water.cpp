// One water tick of NWater (sources, render, wave step) at 256 x 200, as nanoseconds per cell
// and as a multiple of a memcpy of the two height pages measured in the same iterations, in a
// random order with the tick (iteration times are the body's alone).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "apps/nwater/nwater.h"
#include "apps/nwater/water_pool.h"

namespace {

constexpr size_t kPagesBytes = sizeof(int32_t) * 2 * water::kCells;

// One memcpy of the two pages, the unit of the ratio.
void MemcpyPages() {
  static std::vector<int32_t> from(2 * water::kCells, 3), to(2 * water::kCells);
  std::memcpy(to.data(), from.data(), kPagesBytes);
  benchmark::ClobberMemory();
}

std::unique_ptr<NWater> MakeWater(uint32_t effects, int32_t shading) {
  auto water = std::make_unique<NWater>();
  water->ResetParameters();
  NBitmap picture;
  picture.flags |= NBitmap::kOwnsPalette;
  picture.Create(256, 200, 8);
  for (int k = 0; k < water::kCells; ++k) picture.pixels[k] = static_cast<uint8_t>(k ^ (k >> 8));
  water->SetPicture(picture);
  // A surface full of waves (fountain, circle and drops), so that the lookups are
  // displaced as in use.
  water->effects = NWater::FOUNTAIN | NWater::RAIN | NWater::CIRCLE;
  for (int k = 0; k < 200; ++k) {
    if (k % 10 == 0) water->AddBump(-1, -1, 30, -4000);
    water->Tick();
  }
  water->effects = effects;
  water->shading = shading;
  return water;
}

// Each iteration runs the body and one memcpy of the pages in a random order, each timed on
// its own, so that the ratio compares the two under the same load of the machine and neither
// always runs in the caches the other left.
template <typename Body>
void Timed(benchmark::State& state, Body body) {
  std::mt19937 random(9);
  double bodyNs = 0, memcpyNs = 0;
  int64_t n = 0;
  for (auto _ : state) {
    const bool memcpyFirst = random() & 1;
    if (memcpyFirst) {
      const auto t0 = std::chrono::steady_clock::now();
      MemcpyPages();
      memcpyNs +=
          std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - t0).count();
    }
    const auto t0 = std::chrono::steady_clock::now();
    body();
    const auto t1 = std::chrono::steady_clock::now();
    bodyNs += std::chrono::duration<double, std::nano>(t1 - t0).count();
    if (!memcpyFirst) {
      MemcpyPages();
      memcpyNs +=
          std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - t1).count();
    }
    state.SetIterationTime(std::chrono::duration<double>(t1 - t0).count());
    ++n;
  }
  const double perTick = bodyNs / static_cast<double>(n);
  state.counters["ns_per_cell"] = perTick / water::kCells;
  state.counters["memcpy_ns"] = memcpyNs / static_cast<double>(n);
  state.counters["memcpy_equivalents"] = bodyNs / memcpyNs;
}

// The default state: disc mode, no automatic source (a tick renders and steps).
void BM_WaterTickDefault(benchmark::State& state) {
  auto water = MakeWater(NWater::DISCS, 0);
  Timed(state, [&] {
    water->Tick();
    benchmark::DoNotOptimize(water->frame.pixels[300]);
  });
}
BENCHMARK(BM_WaterTickDefault)->UseManualTime();

// The same with the 256-bit vector forms only, as on a processor without 512-bit vectors.
void BM_WaterTickDefault256(benchmark::State& state) {
  auto water = MakeWater(NWater::DISCS, 0);
  water::AllowWidestLoops(false);
  Timed(state, [&] {
    water->Tick();
    benchmark::DoNotOptimize(water->frame.pixels[300]);
  });
  water::AllowWidestLoops(true);
}
BENCHMARK(BM_WaterTickDefault256)->UseManualTime();

// The same without the 256-bit vector forms, as on a processor that lacks them.
void BM_WaterTickDefaultNarrow(benchmark::State& state) {
  auto water = MakeWater(NWater::DISCS, 0);
  water::AllowWideLoops(false);
  Timed(state, [&] {
    water->Tick();
    benchmark::DoNotOptimize(water->frame.pixels[300]);
  });
  water::AllowWideLoops(true);
}
BENCHMARK(BM_WaterTickDefaultNarrow)->UseManualTime();

// Every automatic source on, smooth shapes, shaded rendering.
void BM_WaterTickAllSources(benchmark::State& state) {
  auto water = MakeWater(NWater::FOUNTAIN | NWater::NOISE | NWater::RAIN | NWater::CIRCLE, 1);
  Timed(state, [&] {
    water->Tick();
    benchmark::DoNotOptimize(water->frame.pixels[300]);
  });
}
BENCHMARK(BM_WaterTickAllSources)->UseManualTime();

void BM_Propagate(benchmark::State& state) {
  auto water = MakeWater(NWater::DISCS, 0);
  Timed(state, [&] {
    water->Propagate();
    benchmark::ClobberMemory();
  });
}
BENCHMARK(BM_Propagate)->UseManualTime();

void BM_RenderPlain(benchmark::State& state) {
  auto water = MakeWater(NWater::DISCS, 0);
  Timed(state, [&] {
    water->RenderPlain();
    benchmark::ClobberMemory();
  });
}
BENCHMARK(BM_RenderPlain)->UseManualTime();

void BM_RenderShaded(benchmark::State& state) {
  auto water = MakeWater(NWater::DISCS, 1);
  Timed(state, [&] {
    water->RenderShaded();
    benchmark::ClobberMemory();
  });
}
BENCHMARK(BM_RenderShaded)->UseManualTime();

void BM_MemcpyPages(benchmark::State& state) {
  std::vector<int32_t> from(2 * water::kCells, 3), to(2 * water::kCells);
  Timed(state, [&] {
    std::memcpy(to.data(), from.data(), kPagesBytes);
    benchmark::ClobberMemory();
  });
}
BENCHMARK(BM_MemcpyPages)->UseManualTime();

}  // namespace

BENCHMARK_MAIN();
