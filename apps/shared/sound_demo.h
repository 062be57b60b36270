// NSoundDemo: what the two recording demos, NScope and NFlux, share. Each records sound in
// blocks of 1000 frames (8-bit mono, 22000 per second) into its own samples, shows the newest
// block that came back on a timer of 50 ms, runs at high priority while active and quits on
// "x". `current` is the demo's own "newest block" pointer, which its tick reads.
//
// Beyond that (not in classic mode): the window title names the sound source shown, or says
// why there is no sound ("NScope - no sound: connection to the sound server lost"); such a
// problem also goes to stderr and the log, and the trace is cleared rather than frozen. A
// demo that could not open its input tries again with a growing pause. "s" cycles through the
// server's default source, the monitor of what is playing and every other source, and the
// choice is remembered for the next start. The shared frame keys are in demo_frame.h.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "imaging/frame.h"
#include "platform/application.h"
#include "platform/sample.h"
#include "platform/sound_input.h"

class NSoundDemo : public NApplication {
 public:
  static constexpr int kFrames = 1000;
  static constexpr int kRate = 22000;

  NFrame frame;
  NSoundInput input;
  std::vector<NSample> samples;  // sized once by the constructor, never resized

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

  // `sampleCount` blocks; `current` is where the newest block that came back is kept.
  NSoundDemo(const char* title, const char* programName, int sampleCount, NSample** current);
  ~NSoundDemo() override;

  // Every block that comes back goes straight back to the device and becomes the one shown.
  static int32_t OnSoundEvent(int32_t event, NSoundInput* device, NSample* sample);

  // Called (not in classic mode) as soon as a block comes back, before the next tick: a demo
  // that shows each block at once cuts the time from sound to picture by up to a tick.
  virtual void OnBlock() {}

  int32_t OnExit() override;
  int32_t OnChar(int32_t character) override;
  int32_t OnKeyDown(int32_t virtualKey) override;
  int32_t OnActivate() override;
  int32_t OnDeactivate() override;

  // The setting the input was opened with ("default", "monitor", "pulse:NAME", ...).
  std::string InputSetting() const { return openedSetting_; }

  // Switches to the next source of the cycle, reopens the input and remembers the choice.
  void CycleInput();

  // Closes the input and opens it again on `setting`.
  void SwitchInput(const std::string& setting);

 protected:
  // The end of OnInit: the samples start as silence, so the first block is shown until one
  // comes back (or for good without a recording device); all of them go to the device.
  void StartRecording();

  // The start of every tick: quits on a signal, follows the input's state into the title and
  // retries an input that could not be opened. False when the trace is to be cleared.
  bool SoundTick();

 private:
  void OpenInput();
  void FollowStatus();

  NSample** current_;
  bool recording_ = false;  // StartRecording ran (tests drive ticks without it)
  // The demo whose input delivers blocks now (one per process).
  static NSoundDemo* recordingDemo;
  std::string openedSetting_;
  std::string openProblem_;
  std::string reportedProblem_;
  bool retryable_ = false;
  int retryTicks_ = kFirstRetryTicks;
  int retryWait_ = kFirstRetryTicks;
};
