// Pixel-operation speed on 640 x 480 frames.
//
//   Memset16       a plain memset of a 16-bit frame's pixel memory: the yardstick
//   Clear16        NRasterImage::Clear of the same frame (a value whose two bytes differ)
//   FillSpan16     FillSpan over every row of the same frame
//   MemsetRows16   memset over every row of the same frame: the floor for any row-by-row fill
//                  (one call per 1280-byte row costs more than one call for the whole frame)
//   FillSpanShort  FillSpan in spans of 24 and 100 pixels, as polygon fillers use it, with the
//                  bound set and with the portable set
//   CopyRect8To16  an 8-bit bitmap copied into a 16-bit frame through its palette's table
//   CopyRect8To32  the same into a 32-bit frame
//
// Clear and FillSpan report bytes per second, to set beside Memset16; the copies report
// pixels per second (Mpixel/s = items_per_second / 1e6).
#include <benchmark/benchmark.h>

#include <cstring>
#include <random>

#include "imaging/bitmap.h"
#include "imaging/frame.h"
#include "imaging/palette.h"

namespace {

constexpr int kWidth = 640, kHeight = 480;

void Memset16(benchmark::State& state) {
  NFrame frame;
  frame.Create(kWidth, kHeight, 16);
  const size_t bytes = static_cast<size_t>(frame.pitch) * frame.height;
  int value = 0;
  for (auto _ : state) {
    std::memset(frame.pixels, value++ & 0xFF, bytes);
    benchmark::DoNotOptimize(frame.pixels);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(bytes));
}
BENCHMARK(Memset16);

void Clear16(benchmark::State& state) {
  NFrame frame;
  frame.Create(kWidth, kHeight, 16);
  const size_t bytes = static_cast<size_t>(frame.pitch) * frame.height;
  uint32_t value = 0x1234;
  for (auto _ : state) {
    frame.Clear(value++);
    benchmark::DoNotOptimize(frame.pixels);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(bytes));
}
BENCHMARK(Clear16);

void FillSpan16(benchmark::State& state) {
  NFrame frame;
  frame.Create(kWidth, kHeight, 16);
  const size_t bytes = static_cast<size_t>(frame.pitch) * frame.height;
  uint32_t value = 0x1234;
  for (auto _ : state) {
    for (int y = 0; y < frame.height; ++y) frame.FillSpan(0, y, value, frame.width);
    ++value;
    benchmark::DoNotOptimize(frame.pixels);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(bytes));
}
BENCHMARK(FillSpan16);

void CopyRect8(benchmark::State& state, int depth) {
  NPalette palette;
  std::mt19937 random(3);
  for (int i = 0; i < 256; ++i)
    palette.SetRGB(i, static_cast<uint8_t>(random()), static_cast<uint8_t>(random()),
                   static_cast<uint8_t>(random()));
  NBitmap bitmap;
  bitmap.Create(kWidth, kHeight, 8);
  bitmap.palette = &palette;  // attached, not owned
  for (int i = 0; i < kWidth * kHeight; ++i) bitmap.pixels[i] = static_cast<uint8_t>(random());
  NFrame frame;
  frame.Create(kWidth, kHeight, depth);
  for (auto _ : state) {
    benchmark::DoNotOptimize(frame.Blit(&bitmap, 0, 0));
    benchmark::ClobberMemory();
  }
  bitmap.palette = nullptr;
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kWidth * kHeight);
}
BENCHMARK_CAPTURE(CopyRect8, To16, 16);
BENCHMARK_CAPTURE(CopyRect8, To32, 32);

void MemsetRows16(benchmark::State& state) {
  NFrame frame;
  frame.Create(kWidth, kHeight, 16);
  const size_t bytes = static_cast<size_t>(frame.pitch) * frame.height;
  int value = 0;
  for (auto _ : state) {
    for (int y = 0; y < frame.height; ++y)
      std::memset(frame.pixels + y * frame.pitch, value & 0xFF, frame.pitch);
    ++value;
    benchmark::DoNotOptimize(frame.pixels);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(bytes));
}
BENCHMARK(MemsetRows16);

void FillSpanShort(benchmark::State& state, int n, const NPixelOps* ops) {
  NFrame frame;
  frame.Create(kWidth, kHeight, 16);
  if (ops) frame.ops = *ops;
  uint32_t value = 0x1234;
  int64_t spans = 0;
  for (auto _ : state) {
    for (int y = 0; y < kHeight; ++y)
      for (int x = 0; x + n <= kWidth; x += n + 3, ++spans) frame.FillSpan(x, y, value, n);
    ++value;
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(spans * n);
}
BENCHMARK_CAPTURE(FillSpanShort, 24_bound, 24, nullptr);
BENCHMARK_CAPTURE(FillSpanShort, 24_portable, 24, &kPixelOps16);
BENCHMARK_CAPTURE(FillSpanShort, 100_bound, 100, nullptr);
BENCHMARK_CAPTURE(FillSpanShort, 100_portable, 100, &kPixelOps16);

}  // namespace

BENCHMARK_MAIN();
