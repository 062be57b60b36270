// What the recording device listens to, how it is doing, and what else the sound server
// offers: the choices and states the demos show in their titles and cycle through.
//
// Contract:
// - The input setting is one of "default" (the server's default source), "monitor" (the
//   monitor of the server's default sink: what is playing), "pulse:NAME" (a named source),
//   "file:PATH" (an audio file played in real time, looped) or "none". SetSoundInputSetting
//   overrides NERIX_SOUND_INPUT for the devices opened after it ("" returns to it); unset
//   and empty mean "default".
// - WaveInGetStatus tells whether a device is delivering sound, names what it listens to,
//   and says what is wrong when it is not ("connection to the sound server lost", ...).
// - WaveInOpenProblem says why the last failed WaveInOpen of this thread failed.
// - ListSoundSources asks the server (within timeoutMs) for its sources; false when no
//   server answers.
#pragma once

#include <string>
#include <vector>

#include "platform/wave_device.h"

namespace platform {

struct WaveInStatus {
  bool live = false;
  std::string source;   // what the device listens to, as the user knows it
  std::string problem;  // empty while live
};

struct SoundSource {
  std::string name;         // the server's name ("nul.monitor")
  std::string description;  // the user's name ("Monitor of Null Output")
  bool isMonitor = false;
};

void SetSoundInputSetting(const std::string& setting);
std::string SoundInputSetting();

bool WaveInGetStatus(WaveInHandle device, WaveInStatus* status);
std::string WaveInOpenProblem();

bool ListSoundSources(std::vector<SoundSource>* sources, std::string* defaultSinkMonitor,
                      int timeoutMs);

}  // namespace platform
