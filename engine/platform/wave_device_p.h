// Private to engine/platform: the records behind wave-device handles and the sources that
// feed a recording device. Includes nothing of Qt itself, but its users do.
#pragma once

#include <deque>
#include <memory>
#include <unordered_set>

#include <string>

#include "platform/sound_input_choice.h"
#include "platform/wave_device.h"
#include "platform/wave_device_convert.h"

namespace platform::detail {

// Handles are checked against the live devices, so a closed one fails instead of crashing.
template <class Tag>
std::unordered_set<Tag*>& LiveDevices() {
  static std::unordered_set<Tag*> live;
  return live;
}

template <class Tag>
bool IsLive(Tag* device) {
  return device && LiveDevices<Tag>().count(device) != 0;
}

// The header steps both devices take alike, once the device is known to be live.
uint32_t PrepareHeader(WaveHeader* header);
uint32_t UnprepareHeader(WaveHeader* header);
// kWaveOk when the header may join a device's queue.
uint32_t CheckQueueable(const WaveHeader* header);
void AppendToQueue(std::deque<WaveHeader*>& queue, WaveHeader* header);
// Marks the header done and posts it back to `notify` as `message` from `device`.
void ReturnHeader(WindowHandle notify, uint32_t message, uintptr_t device, WaveHeader* header);

// Where recorded sound comes from: the sound server, the default input device or a file. A source
// hands what it records, converted to the device's layout, to WaveInDeliver.
class WaveInSource {
 public:
  virtual ~WaveInSource() = default;
  virtual bool Start() = 0;  // false when it cannot record (any more)
  virtual void Stop() = 0;
  virtual bool Failed() const = 0;
  virtual WaveInStatus Status() const = 0;
};

// Records why the opening of a source failed, for WaveInOpenProblem.
void SetOpenProblem(const std::string& problem);

// Opens the source that NERIX_SOUND_INPUT or the default device gives; a code on failure.
uint32_t OpenWaveInSource(WaveInHandle device, const PcmLayout& layout,
                          std::unique_ptr<WaveInSource>* out);
std::unique_ptr<WaveInSource> OpenFileSource(WaveInHandle device, const PcmLayout& layout,
                                             const char* path, uint32_t* error);
std::unique_ptr<WaveInSource> OpenDeviceSource(WaveInHandle device, const PcmLayout& layout,
                                               uint32_t* error);
// The sound server's capture: `sourceName` empty for the default source, "@monitor" for the
// monitor of the default sink, else a source's name. Null (and a problem) when no server
// answers within a short wait.
std::unique_ptr<WaveInSource> OpenPulseSource(WaveInHandle device, const PcmLayout& layout,
                                              const std::string& sourceName, uint32_t* error);
// True when the last OpenPulseSource found a server that never answered: the toolkit's
// devices, on the same server, would wait for it far longer.
bool PulseServerSilent();

// Checks a PCM format block and turns it into a layout (8-bit unsigned or 16-bit signed).
bool LayoutFromFormat(const WaveFormat& format, PcmLayout* layout);

}  // namespace platform::detail
