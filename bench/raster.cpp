// Speed of the 16-bit fillers and frame operations at 640 x 480, one core, each reported as a
// pixel rate and as a fraction of a memset of the same frame measured in the same run.
#include <benchmark/benchmark.h>

#include <cstring>
#include <random>
#include <vector>

#include "bench_ratio.h"
#include "raster/fillers16.h"
#include "raster/frame_effects16.h"

using namespace raster;

namespace {

constexpr int kW = 640, kH = 480;

struct Frame {
  std::vector<uint16_t> px = std::vector<uint16_t>(kW * kH, 0);
  PixelTarget16 Target() {
    PixelTarget16 t;
    t.pixels = px.data();
    t.pitchPixels = t.width = kW;
    t.height = kH;
    t.clipRight = kW - 1;
    t.clipBottom = kH - 1;
    return t;
  }
};

ScreenVertex V(int x, int y, int32_t i = 0, int32_t u = 0, int32_t v = 0) {
  ScreenVertex s;
  s.screenX = x << 16;
  s.screenY = y;
  s.intensity = i;
  s.textureU = u;
  s.textureV = v;
  return s;
}

std::vector<uint16_t> Column() {
  std::vector<uint16_t> c(kLevelColumnSize);
  for (int i = 0; i < kLevelColumnSize; ++i) c[i] = uint16_t(i * 1000);
  return c;
}

void BM_Memset(benchmark::State& state) {
  Frame f;
  for (auto _ : state) {
    std::memset(f.px.data(), state.iterations() & 0xFF, f.px.size() * 2);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kW * kH);
}
BENCHMARK(BM_Memset);

void BM_ClearFrame(benchmark::State& state) {
  Frame f;
  for (auto _ : state) {
    ClearFrame16(f.px.data(), int64_t(kW) * kH);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kW * kH);
}
BENCHMARK(BM_ClearFrame);

// Two triangles cover the frame; ten layers per iteration.
template <class Draw>
void ScreenFilling(benchmark::State& state, Draw draw) {
  Frame f;
  PixelTarget16 t = f.Target();
  const ScreenVertex tl = V(0, 0, 0, 0, 0), tr = V(kW, 0, 1 << 29, 255 << 16, 0),
                     bl = V(0, kH, 1 << 28, 0, 255 << 16), br = V(kW, kH, 1 << 27, 255 << 16, 255 << 16);
  for (auto _ : state) {
    for (int layer = 0; layer < 10; ++layer) {
      draw(t, tl, tr, br, layer);
      draw(t, tl, br, bl, layer);
    }
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * 10 * kW * kH);
}

void BM_FillFlat_ScreenFilling(benchmark::State& state) {
  ScreenFilling(state, [](const PixelTarget16& t, const ScreenVertex& a, const ScreenVertex& b,
                          const ScreenVertex& c, int layer) { FillFlat16(t, a, b, c, uint16_t(layer * 977)); });
}
BENCHMARK(BM_FillFlat_ScreenFilling);

void BM_FillGouraud_ScreenFilling(benchmark::State& state) {
  const std::vector<uint16_t> col = Column();
  ScreenFilling(state, [&](const PixelTarget16& t, const ScreenVertex& a, const ScreenVertex& b,
                           const ScreenVertex& c, int) { FillGouraud16(t, a, b, c, col.data()); });
}
BENCHMARK(BM_FillGouraud_ScreenFilling);

void BM_FillTexture_ScreenFilling(benchmark::State& state) {
  std::vector<uint8_t> tex(65536);
  for (size_t i = 0; i < tex.size(); ++i) tex[i] = uint8_t(i * 37 + (i >> 8));
  std::vector<uint16_t> colours(256);
  for (int i = 0; i < 256; ++i) colours[i] = uint16_t(i * 257);
  ScreenFilling(state, [&](const PixelTarget16& t, const ScreenVertex& a, const ScreenVertex& b,
                           const ScreenVertex& c, int) { FillTexture16(t, a, b, c, tex.data(), colours.data()); });
}
BENCHMARK(BM_FillTexture_ScreenFilling);

// 100 000 right triangles with legs of 10 pixels (50 pixels each) spread over the frame.
void BM_FillGouraud_SmallTriangles(benchmark::State& state) {
  const std::vector<uint16_t> col = Column();
  Frame f;
  PixelTarget16 t = f.Target();
  std::mt19937 rng(1);
  std::uniform_int_distribution<int> xs(0, (kW - 11) * 65536), ys(0, kH - 11), is(0, 1 << 29);
  std::vector<ScreenVertex> v(300000);
  for (size_t i = 0; i < v.size(); i += 3) {
    const int x = xs(rng), y = ys(rng);
    v[i].screenX = x, v[i].screenY = y, v[i].intensity = is(rng);
    v[i + 1].screenX = x + (10 << 16), v[i + 1].screenY = y, v[i + 1].intensity = is(rng);
    v[i + 2].screenX = x, v[i + 2].screenY = y + 10, v[i + 2].intensity = is(rng);
  }
  for (auto _ : state) {
    for (size_t i = 0; i < v.size(); i += 3) FillGouraud16(t, v[i], v[i + 1], v[i + 2], col.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * 100000);
  state.counters["triangles_per_s"] = benchmark::Counter(double(state.iterations()) * 100000, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_FillGouraud_SmallTriangles);

void BM_SoftenBoth(benchmark::State& state) {
  Frame f;
  for (auto _ : state) {
    FinishFrame16(kFrameSoftenHorizontal | kFrameSoftenVertical, f.px.data(), f.px.data(), kW, kH, Pixel565::kHalfMask);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kW * kH);
}
BENCHMARK(BM_SoftenBoth);

}  // namespace

int main(int argc, char** argv) { return benchratio::RunWithRatios(argc, argv, "BM_Memset"); }
