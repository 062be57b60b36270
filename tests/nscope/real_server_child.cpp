// The children of the real-server test, each in a process of its own and through the
// program entry, as the real NScope starts. A child's verdict goes to a file, because the
// entry of a demo reports the same whatever its body found.
#include "real_server_child.h"

#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <thread>
#include <vector>

#include "apps/nscope/nscope.h"
#include "platform/message_queue.h"
#include "platform/messages.h"
#include "platform/program_entry.h"
#include "platform/sound_output.h"

namespace {

std::string g_child;
std::string g_failure;

void Check(bool good, const std::string& what) {
  if (!good && g_failure.empty()) g_failure = what;
}

void WriteBytes(const char* path, const uint8_t* bytes, size_t count) {
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes), static_cast<std::streamsize>(count));
}

// Waits for a recorded block that is not silence and keeps it and the picture drawn from it
// (the tick draws the current block, so both belong together).
class ProbeScope : public nscope::NScope {
 public:
  int ticks = 0;
  bool opened = false;
  bool kept = false;

  int32_t OnTimer(int32_t id, int32_t zero) override {
    NScope::OnTimer(id, zero);
    opened = opened || input.device != nullptr;
    const NSample* s = nscope::currentSample;
    int loudest = 0;
    for (int i = 0; s && s->buffer && i < kFrames; ++i)
      loudest = std::max(loudest, std::abs(s->buffer[i] - 128));
    if (!kept && s != &samples[0] && loudest > 20) {
      WriteBytes("block.bin", s->buffer, kFrames);
      WriteBytes("picture.bin", frame.pixels, static_cast<size_t>(frame.pitch) * frame.height);
      kept = true;
    }
    if (kept || ++ticks > 160) OnChar('x');
    return 1;
  }
};

// Quits after a given number of ticks.
class CountedScope : public nscope::NScope {
 public:
  explicit CountedScope(int last) : last(last) {}
  int ticks = 0;
  const int last;
  int32_t OnTimer(int32_t id, int32_t zero) override {
    NScope::OnTimer(id, zero);
    if (++ticks == last) OnChar('x');
    return 1;
  }
};

// Records until a block has come back, says so in the file "recording" (the parent then stops
// the server), and runs on for a second and a half after that.
class OutliveScope : public nscope::NScope {
 public:
  int ticks = 0;
  int ticksAfter = 0;
  bool recorded = false;
  int32_t OnTimer(int32_t id, int32_t zero) override {
    NScope::OnTimer(id, zero);
    if (!recorded && nscope::currentSample != &samples[0]) {
      recorded = true;
      std::ofstream("recording") << "yes";
    }
    if (recorded) ++ticksAfter;
    if (++ticks == 300 || ticksAfter == 30) OnChar('x');
    return 1;
  }
};

std::vector<NSample*> g_played;

int32_t Played(int32_t event, NSoundOutput*, NSample* sample) {
  if (event == 3) g_played.push_back(sample);
  return 1;
}

bool PumpUntil(size_t played, int seconds) {
  platform::Message m;
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  while (g_played.size() < played && std::chrono::steady_clock::now() < end) {
    while (platform::PeekMessage(&m, true))
      if (m.message != platform::kMsgQuit) platform::DispatchMessage(m);
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return g_played.size() >= played;
}

// Playback into the null sink: samples come back in the order they were queued, and the
// volume, rate and pitch read back as they were set.
void PlaySamplesInOrder() {
  NSample samples[4];
  for (NSample& s : samples) {
    s.Create(1100, 22000, 8, 1);
    for (int i = 0; i < 1100; ++i) s.buffer[i] = static_cast<uint8_t>(128 + 50 * std::sin(i * 0.3));
  }
  NSoundOutput output;
  output.callback = Played;
  if (!output.Open(&samples[0])) return Check(false, "the playback device did not open");
  Check(platform::GetWindowClassName(output.handlerWindow) == "NRXSOUNDOUTPUT", "handler class");
  Check(platform::GetWindowTitle(output.handlerWindow) == "SoundOutput Handler", "handler title");
  Check(output.SetVolume(0x8000FFFFu) == 0x8000FFFFu && output.GetVolume() == 0x8000FFFFu,
        "volume");
  Check(output.SetRate(1.5) == 1.5 && output.GetRate() == 1.5, "rate");
  Check(output.SetPitch(0.75) == 0.75 && output.GetPitch() == 0.75, "pitch");
  output.SetRate(1.0);
  output.SetVolume(0);
  for (NSample& s : samples) Check(output.Play(&s) == 1, "Play");
  Check(output.Close() == 0, "Close while samples are queued must fail");
  Check(PumpUntil(4, 5), "not all four samples came back from playback");
  for (size_t i = 0; i < g_played.size() && i < 4; ++i) {
    Check(g_played[i] == &samples[i], "samples came back out of order");
    Check((samples[i].flags & 7u) == NSample::DONE, "a returned sample is not DONE");
  }
  // Reset hands back what is still queued, and then the device closes.
  g_played.clear();
  for (NSample& s : samples) Check(output.Play(&s) == 1, "Play again");
  Check(output.Pause() == 1 && output.Restart() == 1, "Pause and Restart");
  Check(output.Reset() == 1, "Reset");
  Check(PumpUntil(4, 2), "Reset did not return every queued sample");
  Check(output.Close() == 1, "Close after Reset");
}

int Body(int, char**) {
  if (g_child == kChildRecord) {
    ProbeScope scope;
    scope.Run(0);
    Check(scope.opened, "the recording device did not open");
    Check(scope.kept, "only silence was recorded");
  } else if (g_child == kChildBrief) {
    CountedScope scope(4);
    Check(scope.Run(0) == 1 && scope.ticks == 4, "the short run did not tick four times and quit");
  } else if (g_child == kChildOutlive) {
    // The device was open and recording when the server went away; NScope ticks on, and
    // OnExit's Reset and Close still succeed.
    OutliveScope scope;
    Check(scope.Run(0) == 1, "the run failed");
    Check(scope.recorded, "nothing was recorded before the server went away");
    Check(scope.ticksAfter == 30, "NScope stopped ticking when the server went away");
    Check(!scope.input.device && !scope.input.handlerWindow, "the lost device was not closed");
  } else if (g_child == kChildPlayback) {
    PlaySamplesInOrder();
  } else {
    Check(false, "no such child: " + g_child);
  }
  return 1;
}

}  // namespace

int RunRealServerChild(const std::string& name, const std::string& folder, char* program) {
  if (chdir(folder.c_str()) != 0) return 2;
  g_child = name;
  char* argv[] = {program, nullptr};
  const int entered = NProgramEntry(1, argv, Body, NProgramKind::Demo);
  std::ofstream(name + ".result") << (entered != 1        ? "the program entry failed"
                                      : g_failure.empty() ? "ok"
                                                          : g_failure);
  return entered == 1 && g_failure.empty() ? 0 : 1;
}
