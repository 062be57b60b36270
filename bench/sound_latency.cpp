// The time from a sound played to NScope's trace of it: a low-latency playback stream of the
// sound server switches from silence to a loud tone, and the time runs from the moment the
// first loud frames are handed to the server (so the playback buffer counts too, which makes
// the figure an upper bound) until NScope's picture shows a dot far from the mid line. NScope
// records the monitor of the default sink, as a user showing the music that plays would. Needs a
// running server (PULSE_SERVER): bench/sound_latency.sh starts one of its own and runs this. Report
// the median.
#include <benchmark/benchmark.h>
#include <pulse/pulseaudio.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <thread>
#include <vector>

#include "apps/nscope/nscope.h"
#include "platform/message_queue.h"
#include "platform/messages.h"
#include "platform/program_entry.h"

namespace {

using Clock = std::chrono::steady_clock;

// A playback stream of 16-bit mono at 22000 that writes silence or a 440 Hz tone on demand.
class Player {
 public:
  bool Start() {
    loop_ = pa_threaded_mainloop_new();
    if (!loop_ || pa_threaded_mainloop_start(loop_) < 0) return false;
    pa_threaded_mainloop_lock(loop_);
    context_ = pa_context_new(pa_threaded_mainloop_get_api(loop_), "latency bench");
    pa_context_connect(context_, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr);
    pa_threaded_mainloop_unlock(loop_);
    for (int i = 0; i < 300; ++i) {
      pa_threaded_mainloop_lock(loop_);
      const pa_context_state_t state = pa_context_get_state(context_);
      pa_threaded_mainloop_unlock(loop_);
      if (state == PA_CONTEXT_READY) break;
      if (!PA_CONTEXT_IS_GOOD(state)) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    pa_sample_spec tone{PA_SAMPLE_S16LE, 22000, 1};
    pa_buffer_attr attr;
    attr.maxlength = static_cast<uint32_t>(-1);
    attr.tlength = 22000 * 2 * 10 / 1000;  // 10 ms ahead of the server
    attr.prebuf = static_cast<uint32_t>(-1);
    attr.minreq = static_cast<uint32_t>(-1);
    attr.fragsize = static_cast<uint32_t>(-1);
    pa_threaded_mainloop_lock(loop_);
    stream_ = pa_stream_new(context_, "tone", &tone, nullptr);
    pa_stream_set_write_callback(stream_, OnWrite, this);
    const int result = pa_stream_connect_playback(
        stream_, "nul", &attr,
        static_cast<pa_stream_flags_t>(PA_STREAM_ADJUST_LATENCY | PA_STREAM_INTERPOLATE_TIMING |
                                       PA_STREAM_AUTO_TIMING_UPDATE),
        nullptr, nullptr);
    pa_threaded_mainloop_unlock(loop_);
    return result >= 0;
  }

  ~Player() {
    if (!loop_) return;
    pa_threaded_mainloop_lock(loop_);
    if (stream_) {
      pa_stream_disconnect(stream_);
      pa_stream_unref(stream_);
    }
    if (context_) {
      pa_context_disconnect(context_);
      pa_context_unref(context_);
    }
    pa_threaded_mainloop_unlock(loop_);
    pa_threaded_mainloop_stop(loop_);
    pa_threaded_mainloop_free(loop_);
  }

  std::atomic<bool> loud{false};
  std::atomic<bool> onsetKnown{false};
  Clock::time_point onset;       // when the first loud frames were handed to the server
  double playbackLatencyMs = 0;  // the server's estimate of how long until they play

 private:
  static void OnWrite(pa_stream* stream, size_t bytes, void* user) {
    auto* self = static_cast<Player*>(user);
    std::vector<int16_t> values(bytes / 2);
    const bool isLoud = self->loud.load();
    for (int16_t& v : values) {
      v = isLoud ? static_cast<int16_t>(24000 * std::sin(2 * M_PI * 440 * self->phase_ / 22000.0))
                 : 0;
      ++self->phase_;
    }
    if (isLoud && !self->onsetKnown.load()) {
      pa_usec_t latency = 0;
      int negative = 0;
      if (pa_stream_get_latency(stream, &latency, &negative) < 0) latency = 0;
      self->onset = Clock::now();
      self->playbackLatencyMs = negative ? 0.0 : latency / 1000.0;
      self->onsetKnown = true;
    }
    pa_stream_write(stream, values.data(), values.size() * 2, nullptr, 0, PA_SEEK_RELATIVE);
  }

  pa_threaded_mainloop* loop_ = nullptr;
  pa_context* context_ = nullptr;
  pa_stream* stream_ = nullptr;
  uint64_t phase_ = 0;
};

// A dot more than 40 rows from the mid line: the tone is on the screen.
bool ToneShown(const NFrame& frame) {
  for (int32_t x = 0; x < frame.width; ++x)
    for (int32_t y = 0; y < 56; ++y)
      if (frame.pixels[y * frame.pitch + x] || frame.pixels[(199 - y) * frame.pitch + x])
        return true;
  return false;
}

void Pump(const std::function<bool()>& done, int ms) {
  const auto end = Clock::now() + std::chrono::milliseconds(ms);
  platform::Message m;
  while (!done() && Clock::now() < end) {
    while (platform::PeekMessage(&m, true)) {
      if (m.message == platform::kMsgQuit) continue;
      platform::TranslateMessage(m);
      platform::DispatchMessage(m);
      if (done()) return;
    }
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
}

void BM_SoundToTrace(benchmark::State& state) {
  if (!std::getenv("PULSE_SERVER")) {
    state.SkipWithError("no PULSE_SERVER: run bench/sound_latency.sh");
    return;
  }
  setenv("NERIX_SOUND_INPUT", "monitor", 1);
  Player player;
  if (!player.Start()) {
    state.SkipWithError("cannot play into the server");
    return;
  }
  nscope::NScope scope;
  scope.OnInit(0);
  // The null sink's monitor starts late: wait for the first blocks.
  Pump([] { return false; }, 2500);
  std::vector<double> ms, playback;
  for (auto _ : state) {
    player.onsetKnown = false;
    player.loud = true;
    Pump([&] { return player.onsetKnown.load() && ToneShown(scope.frame); }, 2000);
    const auto shown = Clock::now();
    if (!player.onsetKnown.load() || !ToneShown(scope.frame)) {
      state.SkipWithError("the tone never reached the picture");
      break;
    }
    const double elapsed = std::chrono::duration<double, std::milli>(shown - player.onset).count();
    ms.push_back(elapsed);
    playback.push_back(player.playbackLatencyMs);
    state.SetIterationTime(elapsed / 1000.0);
    player.loud = false;
    Pump([&] { return !ToneShown(scope.frame); }, 2000);
    // A random pause, so the onset falls anywhere in a block and between ticks.
    Pump([] { return false; }, 100 + std::rand() % 100);
  }
  scope.OnExit();
  unsetenv("NERIX_SOUND_INPUT");
  std::sort(ms.begin(), ms.end());
  if (!ms.empty()) {
    state.counters["median_ms"] = ms[ms.size() / 2];
    state.counters["p90_ms"] = ms[ms.size() * 9 / 10];
    state.counters["min_ms"] = ms.front();
    std::sort(playback.begin(), playback.end());
    state.counters["playback_ms"] = playback[playback.size() / 2];
  }
}
BENCHMARK(BM_SoundToTrace)
    ->UseManualTime()
    ->Iterations(40)
    ->Repetitions(1)
    ->Unit(benchmark::kMillisecond);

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
