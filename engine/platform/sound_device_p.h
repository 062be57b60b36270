// Private to engine/platform: what NSoundInput and NSoundOutput do alike. Each drives its wave
// device through a hidden handler window that receives the device's messages, and hands a
// sample to the device with the wave header the sample carries.
#pragma once

#include <cstdint>

#include "platform/wave_device.h"
#include "platform/window.h"

class NSample;

namespace platform::detail {

// The window class that receives one kind of device's messages.
struct SoundHandlerClass {
  const char* name;
  const char* title;
  WindowProc procedure;
};

// Creates the hidden handler window with `owner` as its user data; null when it cannot. The
// entry registers the class with default handling; the handler procedure is installed here.
WindowHandle CreateSoundHandlerWindow(const SoundHandlerClass& handler, void* owner);

// Opens a device through `open` in `format`, notifying a new handler window. When the device
// refuses, nothing of the attempt stays behind, so a later Open can try again.
template <class Handle>
int32_t OpenSoundDevice(Handle& device, WindowHandle& handlerWindow, const WaveFormat& format,
                        const SoundHandlerClass& handler, void* owner,
                        uint32_t (*open)(Handle*, const WaveFormat&, WindowHandle)) {
  handlerWindow = CreateSoundHandlerWindow(handler, owner);
  if (!handlerWindow) return 0;
  if (open(&device, format, handlerWindow) != kWaveOk) {
    device = nullptr;
    DestroyWindow(handlerWindow);
    handlerWindow = nullptr;
    return 0;
  }
  return 1;
}

// Closes the device, then its handler window; 0, keeping what is still open, when either refuses.
template <class Handle>
int32_t CloseSoundDevice(Handle& device, WindowHandle& handlerWindow, uint32_t (*close)(Handle)) {
  if (device && close(device) != kWaveOk) return 0;
  if (handlerWindow && !DestroyWindow(handlerWindow)) return 0;
  device = nullptr;
  handlerWindow = nullptr;
  return 1;
}

// Fills the sample's header to hand its whole buffer to a device; null when the sample has no
// buffer or its format asks for more than the buffer holds.
WaveHeader* FillSampleHeader(NSample* sample);

// Marks a sample the device has taken as queued.
void MarkSampleQueued(NSample& sample);

// The sample a device gave back with `header`, marked done; null when the header carries none.
NSample* SampleGivenBack(const WaveHeader& header);

}  // namespace platform::detail
