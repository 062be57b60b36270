// One water tick of NWater (sources, render, wave step) at 256 x 200, as nanoseconds per cell
// and as a multiple of a memcpy of the two height pages measured in the same run.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <vector>

#include "apps/nwater/nwater.cpp"
#include "apps/nwater/water_pool.cpp"

namespace {

constexpr size_t kPagesBytes = sizeof(int32_t) * 2 * water::kCells;

// Nanoseconds for one memcpy of the two pages (best of several rounds, warm caches),
// measured again right after each benchmark, so that the ratio compares the two under the
// same load of the machine.
double MemcpyPagesNs() {
  static std::vector<int32_t> from(2 * water::kCells, 3), to(2 * water::kCells);
  double best = 1e30;
  for (int round = 0; round < 20; ++round) {
    const auto t0 = std::chrono::steady_clock::now();
    for (int k = 0; k < 50; ++k) {
      std::memcpy(to.data(), from.data(), kPagesBytes);
      benchmark::ClobberMemory();
    }
    const auto t1 = std::chrono::steady_clock::now();
    best = std::min(best, std::chrono::duration<double, std::nano>(t1 - t0).count() / 50);
  }
  return best;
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

void Report(benchmark::State& state, double nsPerTick) {
  const double memcpyNs = MemcpyPagesNs();
  state.counters["ns_per_cell"] = nsPerTick / water::kCells;
  state.counters["memcpy_ns"] = memcpyNs;
  state.counters["memcpy_equivalents"] = nsPerTick / memcpyNs;
}

template <typename Body>
void Timed(benchmark::State& state, Body body) {
  int64_t n = 0;
  const auto t0 = std::chrono::steady_clock::now();
  for (auto _ : state) {
    body();
    ++n;
  }
  const auto t1 = std::chrono::steady_clock::now();
  Report(state, std::chrono::duration<double, std::nano>(t1 - t0).count() / static_cast<double>(n));
}

// The default state: disc mode, no automatic source (a tick renders and steps).
void BM_WaterTickDefault(benchmark::State& state) {
  auto water = MakeWater(NWater::DISCS, 0);
  Timed(state, [&] {
    water->Tick();
    benchmark::DoNotOptimize(water->frame.pixels[300]);
  });
}
BENCHMARK(BM_WaterTickDefault);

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
BENCHMARK(BM_WaterTickDefaultNarrow);

// Every automatic source on, smooth shapes, shaded rendering.
void BM_WaterTickAllSources(benchmark::State& state) {
  auto water = MakeWater(NWater::FOUNTAIN | NWater::NOISE | NWater::RAIN | NWater::CIRCLE, 1);
  Timed(state, [&] {
    water->Tick();
    benchmark::DoNotOptimize(water->frame.pixels[300]);
  });
}
BENCHMARK(BM_WaterTickAllSources);

void BM_Propagate(benchmark::State& state) {
  auto water = MakeWater(NWater::DISCS, 0);
  Timed(state, [&] {
    water->Propagate();
    benchmark::ClobberMemory();
  });
}
BENCHMARK(BM_Propagate);

void BM_RenderPlain(benchmark::State& state) {
  auto water = MakeWater(NWater::DISCS, 0);
  Timed(state, [&] {
    water->RenderPlain();
    benchmark::ClobberMemory();
  });
}
BENCHMARK(BM_RenderPlain);

void BM_RenderShaded(benchmark::State& state) {
  auto water = MakeWater(NWater::DISCS, 1);
  Timed(state, [&] {
    water->RenderShaded();
    benchmark::ClobberMemory();
  });
}
BENCHMARK(BM_RenderShaded);

void BM_MemcpyPages(benchmark::State& state) {
  std::vector<int32_t> from(2 * water::kCells, 3), to(2 * water::kCells);
  Timed(state, [&] {
    std::memcpy(to.data(), from.data(), kPagesBytes);
    benchmark::ClobberMemory();
  });
}
BENCHMARK(BM_MemcpyPages);

}  // namespace

BENCHMARK_MAIN();
