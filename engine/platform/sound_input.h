// NSoundInput: the recording device. It records into samples the program hands to it and
// gives each one back, filled, through its callback on the program's own loop thread.
//
// Contract:
// - Open(sample) opens the default recording device in the sample's format and creates the
//   hidden handler window (class "NRXSOUNDINPUT", "SoundInput Handler") that receives the
//   device's messages; 1 on success, 0 when there is no device or it refuses (the program
//   runs on without sound). The class must be registered (the program entry does it); Open
//   installs SoundInputWindowProc as its procedure.
// - AddBuffer(sample) queues a sample (flags word low bits := QUEUED) and starts recording;
//   each filled sample comes back in queue order as callback(3, this, sample) with DONE set
//   and QUEUED clear. Reset stops and returns every queued sample the same way, as messages
//   that the loop delivers after Reset has returned.
// - Close fails (0) while samples are queued; after Reset it succeeds, calls callback(2) and
//   destroys the handler window, so returns still on their way are dropped.
// - Events: 1 opened, 2 closed, 3 a sample came back. The callback's result is not used.
#pragma once

#include <cstdint>

#include "core/object.h"
#include "platform/wave_device.h"
#include "platform/window.h"

class NSample;
class NSoundInput;

using NSoundInputCallback = int32_t (*)(int32_t event, NSoundInput* device, NSample* sample);

class NSoundInput : public NObject {
 public:
  static constexpr int32_t kEventOpened = 1;
  static constexpr int32_t kEventClosed = 2;
  static constexpr int32_t kEventSample = 3;

  NSoundInputCallback callback;
  platform::WaveInHandle device = nullptr;
  platform::WindowHandle handlerWindow = nullptr;

  NSoundInput();
  ~NSoundInput() override;
  NSoundInput(const NSoundInput&) = delete;
  NSoundInput& operator=(const NSoundInput&) = delete;

  char* DefaultName() override;  // "sound input device"

  int32_t Open(NSample* sample);
  int32_t Close();
  int32_t AddBuffer(NSample* sample);
  int32_t Start();
  int32_t Stop();
  int32_t Reset();
};

// The window procedure of the "NRXSOUNDINPUT" class.
intptr_t SoundInputWindowProc(platform::WindowHandle window, uint32_t message, uintptr_t first,
                              intptr_t second);

// Builds the PCM format block that both devices open with.
platform::WaveFormat MakePcmFormat(const NSample& sample);
