// Benchmarks of NFlux: one tick (DrawWave + Blur) at 320 x 200 and 1920 x 1080, with the
// ratio to a memcpy of the same frame measured in the same run; and the latency from a
// sound block arriving at the device layer to the callback on the loop thread (median ms).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "apps/nflux/flux_draw.h"
#include "platform/message_queue.h"
#include "platform/messages.h"
#include "platform/program_entry.h"
#include "platform/sample.h"
#include "platform/sound_input.h"

namespace {

using Clock = std::chrono::steady_clock;

std::vector<uint8_t> ToneBlock() {
  std::vector<uint8_t> block(1000);
  for (int i = 0; i < 1000; ++i)
    block[i] = static_cast<uint8_t>(std::lround(128 + 80 * std::sin(2 * M_PI * 440 * i / 22000.0)));
  return block;
}

// Nanoseconds per memcpy of `bytes`, the yardstick of the tick.
double MemcpyNs(size_t bytes) {
  std::vector<uint8_t> a(bytes, 1), b(bytes, 2);
  const int reps = static_cast<int>(std::max<size_t>(20, (200u << 20) / bytes));
  const auto t0 = Clock::now();
  for (int i = 0; i < reps; ++i) {
    a[static_cast<size_t>(i) % bytes] = static_cast<uint8_t>(i);
    std::memcpy(b.data(), a.data(), bytes);
    benchmark::DoNotOptimize(b.data());
    benchmark::ClobberMemory();
  }
  return std::chrono::duration<double, std::nano>(Clock::now() - t0).count() / reps;
}

void BM_FluxTick(benchmark::State& state) {
  const int32_t w = static_cast<int32_t>(state.range(0)), h = static_cast<int32_t>(state.range(1));
  std::vector<uint8_t> pixels(static_cast<size_t>(w) * h, 0);
  const std::vector<uint8_t> block = ToneBlock();
  const nflux::Picture pic{pixels.data(), w, h, w, 0, 0, w - 1, h - 1};
  const double copyNs = MemcpyNs(pixels.size());
  const auto t0 = Clock::now();
  for (auto _ : state) {
    nflux::DrawWave(pic, block.data(), 1000);
    nflux::Blur(pixels.data(), w, h, w, w);
    benchmark::DoNotOptimize(pixels.data());
    benchmark::ClobberMemory();
  }
  const double tickNs =
      std::chrono::duration<double, std::nano>(Clock::now() - t0).count() / state.iterations();
  state.counters["memcpy_us"] = copyNs / 1000.0;
  state.counters["tick_per_memcpy"] = tickNs / copyNs;
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                          static_cast<int64_t>(pixels.size()));
}
BENCHMARK(BM_FluxTick)->Args({320, 200})->Args({1920, 1080})->Unit(benchmark::kMicrosecond);

// From WaveInDeliver (where every source hands its bytes to the device) to callback 3.
bool g_returned = false;
int32_t Returned(int32_t event, NSoundInput* device, NSample* sample) {
  if (event == NSoundInput::kEventSample) {
    device->AddBuffer(sample);
    g_returned = true;
  }
  return 1;
}

void BM_BlockToCallback(benchmark::State& state) {
  // The file input stands for the device, so that the benchmark needs no sound hardware;
  // the blocks measured are the ones handed in here.
  const std::string wav = "/tmp/nerix_bench_silence.wav";
  std::vector<uint8_t> v(44 + 22000, 128);
  auto put = [&](size_t at, uint32_t value, int n) {
    for (int i = 0; i < n; ++i) v[at + i] = static_cast<uint8_t>(value >> (8 * i));
  };
  std::memcpy(v.data(), "RIFF", 4), put(4, 36 + 22000, 4), std::memcpy(v.data() + 8, "WAVEfmt ", 8);
  put(16, 16, 4), put(20, 1, 2), put(22, 1, 2), put(24, 22000, 4), put(28, 22000, 4), put(32, 1, 2),
      put(34, 8, 2);
  std::memcpy(v.data() + 36, "data", 4), put(40, 22000, 4);
  if (std::FILE* f = std::fopen(wav.c_str(), "wb")) {
    std::fwrite(v.data(), 1, v.size(), f);
    std::fclose(f);
  }
  setenv("NERIX_SOUND_INPUT", ("file:" + wav).c_str(), 1);

  NSoundInput input;
  NSample samples[8];
  for (NSample& s : samples) s.Create(1000, 22000, 8, 1);
  input.callback = Returned;
  if (!input.Open(&samples[0])) {
    state.SkipWithError("the sound input did not open");
    return;
  }
  for (NSample& s : samples) input.AddBuffer(&s);
  const std::vector<uint8_t> block = ToneBlock();
  std::vector<double> ms;
  platform::Message m;
  for (auto _ : state) {
    g_returned = false;
    const auto t0 = Clock::now();
    platform::WaveInDeliver(input.device, block.data(), 1000);
    while (!g_returned)
      if (platform::PeekMessage(&m, true) && m.message != platform::kMsgQuit)
        platform::DispatchMessage(m);
    const double elapsed = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
    ms.push_back(elapsed);
    state.SetIterationTime(elapsed / 1000.0);
  }
  input.Reset();
  input.Close();
  unsetenv("NERIX_SOUND_INPUT");
  std::sort(ms.begin(), ms.end());
  if (!ms.empty()) state.counters["median_ms"] = ms[ms.size() / 2];
}
BENCHMARK(BM_BlockToCallback)->UseManualTime()->Unit(benchmark::kMicrosecond);

int Body(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}

}  // namespace

// The program entry makes the toolkit application and registers the handler window classes
// that the sound input needs.
int main(int argc, char** argv) { return NProgramEntry(argc, argv, Body, NProgramKind::Program); }
