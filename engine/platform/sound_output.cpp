/*
 * Plays samples through a wave output device and reports their return through a callback. Open
 * ties a device to a hidden handler window, and Play fills the sample's header, prepares it and
 * queues it on the device. The device later answers with window messages, which
 * SoundOutputWindowProc turns into callback events 1 (open), 2 (close) and 3 (sample done). Since
 * finished buffers arrive as messages, the thread's message loop must run for samples to come
 * back.
 */
#include "platform/sound_output.h"

#include <cmath>

#include "platform/sample.h"
#include "platform/sound_device_p.h"
#include "platform/sound_input.h"

namespace {

// Stands in until a caller sets its own callback, so the window procedure can call through the
// pointer without a null test.
int32_t IgnoreEvent(int32_t, NSoundOutput*, NSample*) { return 1; }

const platform::detail::SoundHandlerClass kHandler{"NRXSOUNDOUTPUT", "SoundOutput Handler",
                                                   SoundOutputWindowProc};

constexpr double kFixed16 = 65536.0;

}  // namespace

NSoundOutput::NSoundOutput() : NObject(MakeFourCC("SND<")), callback(IgnoreEvent) {}

NSoundOutput::~NSoundOutput() {
  if (device) {
    // Close fails while buffers are queued, so Reset has to empty the queue first.
    Reset();
    Close();
  }
}

char* NSoundOutput::DefaultName() {
  SetName("sound output device");
  return name;
}

int32_t NSoundOutput::Open(NSample* sample) {
  if (!sample || device || handlerWindow) return 0;
  return platform::detail::OpenSoundDevice(device, handlerWindow, MakePcmFormat(*sample), kHandler,
                                           this, platform::WaveOutOpen);
}

int32_t NSoundOutput::Close() {
  return platform::detail::CloseSoundDevice(device, handlerWindow, platform::WaveOutClose);
}

int32_t NSoundOutput::Play(NSample* sample) {
  platform::WaveHeader* h = platform::detail::FillSampleHeader(sample);
  if (!h) return 0;
  if (platform::WaveOutPrepareHeader(device, h) != platform::kWaveOk) return 0;
  if (platform::WaveOutWrite(device, h) != platform::kWaveOk) {
    // The device refused the buffer, so no done message will come to unprepare it; that has to
    // happen here.
    platform::WaveOutUnprepareHeader(device, h);
    return 0;
  }
  // Marked only once the device has accepted the buffer, so a refused sample is not left looking
  // queued.
  platform::detail::MarkSampleQueued(*sample);
  return 1;
}

int32_t NSoundOutput::Reset() {
  return platform::WaveOutReset(device) == platform::kWaveOk ? 1 : 0;
}
int32_t NSoundOutput::Pause() {
  return platform::WaveOutPause(device) == platform::kWaveOk ? 1 : 0;
}
int32_t NSoundOutput::Restart() {
  return platform::WaveOutRestart(device) == platform::kWaveOk ? 1 : 0;
}

uint32_t NSoundOutput::GetVolume() {
  uint32_t volume = 0;
  platform::WaveOutGetVolume(device, &volume);
  return volume;
}

uint32_t NSoundOutput::SetVolume(uint32_t value) {
  platform::WaveOutSetVolume(device, value);
  return value;
}

double NSoundOutput::GetRate() {
  uint32_t rate = 0;
  platform::WaveOutGetPlaybackRate(device, &rate);
  return rate / kFixed16;
}

double NSoundOutput::GetPitch() {
  uint32_t pitch = 0;
  platform::WaveOutGetPitch(device, &pitch);
  return pitch / kFixed16;
}

namespace {
// trunc(value x 65536) as the device's unsigned 16.16 value; out-of-range values saturate
// instead of being undefined.
uint32_t ToFixed16(double value) {
  const double scaled = std::trunc(value * kFixed16);
  // Written as a negated test so that NaN ends up here too, along with zero and negatives. An
  // ordinary value such as 1.5 becomes 98304 (0x18000).
  if (!(scaled > 0)) return 0;
  if (scaled >= 4294967295.0) return 0xFFFFFFFFu;
  return static_cast<uint32_t>(scaled);
}
}  // namespace

double NSoundOutput::SetRate(double value) {
  platform::WaveOutSetPlaybackRate(device, ToFixed16(value));
  return value;
}

double NSoundOutput::SetPitch(double value) {
  platform::WaveOutSetPitch(device, ToFixed16(value));
  return value;
}

intptr_t SoundOutputWindowProc(platform::WindowHandle window, uint32_t message, uintptr_t first,
                               intptr_t second) {
  auto* output = reinterpret_cast<NSoundOutput*>(platform::GetWindowUserData(window));
  // Messages that arrive while the window has no object attached get the default handling.
  if (!output) return platform::DefWindowProc(window, message, first, second);
  switch (message) {
    case platform::kMsgWaveOutOpen:
      output->callback(1, output, nullptr);
      return 0;
    case platform::kMsgWaveOutClose:
      output->callback(2, output, nullptr);
      return 0;
    case platform::kMsgWaveOutDone: {
      auto* header = reinterpret_cast<platform::WaveHeader*>(second);
      if (!header) return 0;
      // Undoes the prepare step of Play before the callback runs, so the callback can hand the
      // same sample to Play again.
      platform::WaveOutUnprepareHeader(reinterpret_cast<platform::WaveOutHandle>(first), header);
      NSample* sample = platform::detail::SampleGivenBack(*header);
      if (!sample) return 0;
      output->callback(3, output, sample);
      return 0;
    }
    default:
      return platform::DefWindowProc(window, message, first, second);
  }
}
