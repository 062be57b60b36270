// NSoundOutput: the playback device, built like NSoundInput. Samples handed to Play are
// played in order and come back through the callback (event 3) on the loop thread.
//
// Contract:
// - Open(sample) opens the default playback device in the sample's format with a hidden
//   handler window (class "NRXSOUNDOUTPUT", "SoundOutput Handler"); 1 or 0.
// - Play(sample) queues it (QUEUED) and returns 1, or 0 when the device refuses it.
// - Reset returns every queued sample; Pause and Restart hold and resume playback.
// - GetVolume/SetVolume: the device's 32-bit volume (low word left, high word right, 0xFFFF
//   full). GetRate/GetPitch: the 16.16 values divided by 65536; SetRate/SetPitch pass
//   trunc(value x 65536) on and return value. Without a device they return 0.
// - Close fails (0) while samples are queued.
#pragma once

#include <cstdint>

#include "core/object.h"
#include "platform/wave_device.h"
#include "platform/window.h"

class NSample;
class NSoundOutput;

using NSoundOutputCallback = int32_t (*)(int32_t event, NSoundOutput* device, NSample* sample);

class NSoundOutput : public NObject {
 public:
  NSoundOutputCallback callback;
  platform::WaveOutHandle device = nullptr;
  platform::WindowHandle handlerWindow = nullptr;

  NSoundOutput();
  ~NSoundOutput() override;
  NSoundOutput(const NSoundOutput&) = delete;
  NSoundOutput& operator=(const NSoundOutput&) = delete;

  char* DefaultName() override;  // "sound output device"

  int32_t Open(NSample* sample);
  int32_t Close();
  int32_t Play(NSample* sample);
  int32_t Reset();
  int32_t Pause();
  int32_t Restart();
  uint32_t GetVolume();
  uint32_t SetVolume(uint32_t value);
  double GetRate();
  double GetPitch();
  double SetRate(double value);
  double SetPitch(double value);
};

// The window procedure of the "NRXSOUNDOUTPUT" class.
intptr_t SoundOutputWindowProc(platform::WindowHandle window, uint32_t message, uintptr_t first,
                               intptr_t second);
