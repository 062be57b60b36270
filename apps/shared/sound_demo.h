// NSoundDemo: what the two recording demos, NScope and NFlux, share. Each records sound in
// blocks of 1000 frames (8-bit mono, 22000 per second) into its own samples, shows the newest
// block that came back on a timer of 50 ms, runs at high priority while active and quits on
// "x". `Current` is the demo's own "newest block" pointer, which its tick reads.
#pragma once

#include <cstring>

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

  explicit NSoundDemo(const char* title) : NApplication(title, MakeFourCC("APPN")), frame(this) {}

  // Every block that comes back goes straight back to the device and becomes the one shown.
  static int32_t OnSoundEvent(int32_t event, NSoundInput* device, NSample* sample) {
    if (event == NSoundInput::kEventSample && sample) {
      device->AddBuffer(sample);
      *Current = sample;
    }
    return 1;
  }

  int32_t OnExit() override {
    SetPriority(platform::kPriorityIdle);
    SetTimerInterval(0);
    input.Reset();
    input.Close();
    for (NSample& s : samples) s.Destroy();
    frame.Destroy();
    Close();
    return 1;
  }

  int32_t OnChar(int32_t character) override {
    if (character == 'x') Quit();
    return 1;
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
    input.Open(&samples[0]);
    for (NSample& s : samples) input.AddBuffer(&s);
    SetTimerInterval(50);
    SetPriority(platform::kPriorityHigh);
  }
};
