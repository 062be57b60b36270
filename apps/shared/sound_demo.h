// NSoundDemo: what the two recording demos, NScope and NFlux, share. Each records sound in
// blocks of 1000 frames (8-bit mono, 22000 per second) into its own samples, shows the newest
// block that came back on a timer of 50 ms, runs at high priority while active and quits on
// "x". `Current` is the demo's own "newest block" pointer, which its tick reads.
//
// Beyond that (not in classic mode): the window title names the sound source shown, or says
// why there is no sound ("NScope - no sound: connection to the sound server lost"); such a
// problem also goes to stderr and the log, and the trace is cleared rather than frozen. A
// demo that could not open its input tries again with a growing pause. "s" cycles through the
// server's default source, the monitor of what is playing and every other source, and the
// choice is remembered for the next start. The shared frame keys are in demo_frame.h.
#pragma once

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "apps/shared/demo_frame.h"
#include "apps/shared/remembered_input.h"
#include "platform/sound_input_choice.h"

#include "imaging/frame.h"
#include "platform/application.h"
#include "platform/process_priority.h"
#include "platform/sample.h"
#include "platform/sound_input.h"

template <int Samples, NSample** Current>
class NSoundDemo : public NApplication {
 public:
  static constexpr int kSamples = Samples;
  static constexpr int kFrames = 1000;
  static constexpr int kRate = 22000;

  NFrame frame;
  NSoundInput input;
  NSample samples[kSamples];

  static constexpr int kFirstRetryTicks = 20;  // one second of ticks
  static constexpr int kLongestRetryTicks = 160;
  static constexpr int32_t kCycleKey = 's';

  // The program's name for titles, messages and its remembered choice.
  std::string program;
  // What the title says now; empty while it is the described one.
  std::string shownTitle;
  bool soundLive = false;
  // A data file the demo could not find, for the title ("nflux.map not found (...)").
  std::string dataProblem;

  NSoundDemo(const char* title, const char* programName)
      : NApplication(title, MakeFourCC("APPN")), frame(this), program(programName) {}

  // Every block that comes back goes straight back to the device and becomes the one shown.
  static int32_t OnSoundEvent(int32_t event, NSoundInput* device, NSample* sample) {
    if (event == NSoundInput::kEventSample && sample) {
      device->AddBuffer(sample);
      *Current = sample;
      if (recordingDemo && !IsClassicMode()) recordingDemo->OnBlock();
    }
    return 1;
  }

  // Called (not in classic mode) as soon as a block comes back, before the next tick: a demo
  // that shows each block at once cuts the time from sound to picture by up to a tick.
  virtual void OnBlock() {}

  ~NSoundDemo() override {
    if (recordingDemo == this) recordingDemo = nullptr;
  }

  int32_t OnExit() override {
    SetPriority(platform::kPriorityIdle);
    SetTimerInterval(0);
    input.Reset();
    input.Close();
    if (recordingDemo == this) recordingDemo = nullptr;
    for (NSample& s : samples) s.Destroy();
    frame.Destroy();
    Close();
    return 1;
  }

  int32_t OnChar(int32_t character) override {
    if (demo::IsQuitCharacter(character))
      Quit();
    else if (character == kCycleKey && !IsClassicMode())
      CycleInput();
    return 1;
  }

  int32_t OnKeyDown(int32_t virtualKey) override {
    if (demo::HandleFrameKey(*this, virtualKey)) Quit();
    return 1;
  }

  // The setting the input was opened with ("default", "monitor", "pulse:NAME", ...).
  std::string InputSetting() const { return openedSetting_; }

  // Switches to the next source of the cycle, reopens the input and remembers the choice.
  void CycleInput() {
    std::vector<std::string> cycle{"default", "monitor"};
    std::vector<platform::SoundSource> sources;
    std::string monitor;
    if (platform::ListSoundSources(&sources, &monitor, 1000))
      for (const platform::SoundSource& source : sources)
        if (source.name != monitor) cycle.push_back("pulse:" + source.name);
    size_t next = 0;
    for (size_t i = 0; i < cycle.size(); ++i)
      if (cycle[i] == openedSetting_) next = (i + 1) % cycle.size();
    SwitchInput(cycle[next]);
    demo::SaveRememberedInput(program, cycle[next]);
  }

  // Closes the input and opens it again on `setting`.
  void SwitchInput(const std::string& setting) {
    platform::SetSoundInputSetting(setting);
    input.Reset();
    input.Close();
    for (NSample& s : samples)
      if (s.buffer) std::memset(s.buffer, 128, static_cast<size_t>(s.ByteSize()));
    *Current = &samples[0];
    OpenInput();
  }

  int32_t OnActivate() override {
    SetPriority(platform::kPriorityHigh);
    return 1;
  }

  int32_t OnDeactivate() override {
    SetPriority(platform::kPriorityIdle);
    return 1;
  }

 protected:
  // The end of OnInit: the samples start as silence, so the first block is shown until one
  // comes back (or for good without a recording device); all of them go to the device.
  void StartRecording() {
    for (NSample& s : samples) {
      s.Create(kFrames, kRate, 8, 1);
      if (s.buffer) std::memset(s.buffer, 128, static_cast<size_t>(s.ByteSize()));
    }
    *Current = &samples[0];
    input.callback = OnSoundEvent;
    recording_ = true;
    recordingDemo = this;
    if (!IsClassicMode()) {
      demo::InstallQuitSignals();
      // The environment's choice wins over the one remembered from the last run.
      const char* env = std::getenv("NERIX_SOUND_INPUT");
      const std::string remembered = demo::LoadRememberedInput(program);
      platform::SetSoundInputSetting(env && *env ? std::string() : remembered);
    }
    OpenInput();
    SetTimerInterval(50);
    SetPriority(platform::kPriorityHigh);
  }

  // The start of every tick: quits on a signal, follows the input's state into the title and
  // retries an input that could not be opened. False when the trace is to be cleared.
  bool SoundTick() {
    if (IsClassicMode() || !recording_) return true;
    if (demo::QuitSignalled()) {
      Quit();
      return false;
    }
    if (!input.device && retryable_ && --retryTicks_ <= 0) {
      retryWait_ = retryWait_ * 2 > kLongestRetryTicks ? kLongestRetryTicks : retryWait_ * 2;
      retryTicks_ = retryWait_;
      OpenInput();
    }
    FollowStatus();
    return soundLive;
  }

 private:
  void OpenInput() {
    openedSetting_ = platform::SoundInputSetting();
    retryable_ = openedSetting_.rfind("file:", 0) != 0 && openedSetting_ != "none";
    if (input.Open(&samples[0])) {
      for (NSample& s : samples) input.AddBuffer(&s);
      retryWait_ = retryTicks_ = kFirstRetryTicks;
    } else {
      openProblem_ = platform::WaveInOpenProblem();
      if (openProblem_.empty()) openProblem_ = "the recording device cannot be opened";
    }
    if (!IsClassicMode()) FollowStatus();
  }

  void FollowStatus() {
    platform::WaveInStatus status;
    if (input.device)
      platform::WaveInGetStatus(input.device, &status);
    else
      status.problem = openProblem_;
    soundLive = input.device && status.live;
    std::string title = program + " - ";
    if (!dataProblem.empty()) title += dataProblem + "; ";
    if (!status.problem.empty())
      title += "no sound: " + status.problem;
    else if (soundLive)
      title += status.source;
    else
      title += status.source + " (waiting for sound)";
    if (title == shownTitle) return;
    if (!status.problem.empty() && status.problem != reportedProblem_)
      demo::Report(program, "no sound: " + status.problem);
    if (soundLive && !reportedProblem_.empty())
      demo::Report(program, "sound from " + status.source);
    reportedProblem_ = status.problem;
    shownTitle = title;
    platform::SetWindowTitle(window, title);
  }

  bool recording_ = false;  // StartRecording ran (tests drive ticks without it)
  // The demo whose input delivers blocks now (one per process).
  inline static NSoundDemo* recordingDemo = nullptr;
  std::string openedSetting_;
  std::string openProblem_;
  std::string reportedProblem_;
  bool retryable_ = false;
  int retryTicks_ = kFirstRetryTicks;
  int retryWait_ = kFirstRetryTicks;
};
