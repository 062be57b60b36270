// PCX decoding speed: a 640 x 480 picture, through the run-length decoder alone and through
// the whole import (NBitmap::LoadPcx: file, header, buffers, palette). Throughput counts the
// packed bytes of the file.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "imaging/bitmap.h"
#include "imaging/pcx_reader.h"

namespace {
constexpr int kWidth = 640;
constexpr int kHeight = 480;

// Packed bytes of a picture as a typical encoder writes it, line by line: runs where pixels
// repeat (a smooth gradient with blocks), literals elsewhere, values of 0xC0 and above as runs
// of one. noisy = true makes every pixel differ from its neighbour.
std::vector<uint8_t> Encode(bool noisy) {
  std::mt19937 random(5);
  std::vector<uint8_t> packed;
  for (int y = 0; y < kHeight; ++y) {
    std::vector<uint8_t> row(kWidth);
    for (int x = 0; x < kWidth; ++x)
      row[x] =
          noisy ? static_cast<uint8_t>(random()) : static_cast<uint8_t>((x / 12 + y / 8) & 0xFF);
    for (int x = 0; x < kWidth;) {
      int run = 1;
      while (x + run < kWidth && run < 63 && row[x + run] == row[x]) ++run;
      if (run > 1 || row[x] >= 0xC0) {
        packed.push_back(static_cast<uint8_t>(0xC0 | run));
        packed.push_back(row[x]);
      } else {
        packed.push_back(row[x]);
      }
      x += run;
    }
  }
  return packed;
}

void DecodeOnly(benchmark::State& state) {
  const std::vector<uint8_t> packed = Encode(state.range(0) != 0);
  std::vector<uint8_t> pixels(kWidth * kHeight);
  for (auto _ : state) {
    pcx::Decode(packed.data(), packed.size(), pixels.data(), pixels.size());
    benchmark::DoNotOptimize(pixels.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                          static_cast<int64_t>(packed.size()));
  // A rate counter: the library appends "/s" and scales (G, M, k) on its own.
  state.counters["pixels"] = benchmark::Counter(
      static_cast<double>(state.iterations()) * kWidth * kHeight, benchmark::Counter::kIsRate);
  state.SetLabel(state.range(0) ? "noise" : "gradient");
}

void LoadPcxFile(benchmark::State& state) {
  const std::vector<uint8_t> packed = Encode(state.range(0) != 0);
  std::vector<uint8_t> file(128, 0);
  file[0] = 10;
  file[1] = 5;
  file[2] = 1;
  file[3] = 8;
  file[8] = (kWidth - 1) & 0xFF;
  file[9] = (kWidth - 1) >> 8;
  file[10] = (kHeight - 1) & 0xFF;
  file[11] = (kHeight - 1) >> 8;
  file.insert(file.end(), packed.begin(), packed.end());
  file.push_back(0x0C);
  for (int i = 0; i < 768; ++i) file.push_back(static_cast<uint8_t>(i));
  const std::string path = "bench_pcx_640x480.pcx";
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f || std::fwrite(file.data(), 1, file.size(), f) != file.size()) {
    state.SkipWithError("cannot write the picture");
    if (f) std::fclose(f);
    return;
  }
  std::fclose(f);
  NBitmap bitmap;
  for (auto _ : state) {
    if (!bitmap.LoadPcx(path.c_str())) {
      state.SkipWithError(bitmap.LoadError());
      break;
    }
    benchmark::DoNotOptimize(bitmap.pixels);
  }
  std::remove(path.c_str());
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                          static_cast<int64_t>(packed.size()));
  state.SetLabel(state.range(0) ? "noise" : "gradient");
}
}  // namespace

BENCHMARK(DecodeOnly)->Arg(0)->Arg(1);
BENCHMARK(LoadPcxFile)->Arg(0)->Arg(1);

BENCHMARK_MAIN();
