/*
 * Records sound by lending samples to a wave input device and passing them on when they return.
 * Open makes the handler window and opens the device, AddBuffer prepares and queues a sample and
 * starts recording, and the window procedure turns device messages into callback events. The
 * window's user data holds the NSoundInput pointer, which ties the free procedure to its object.
 */
#include "platform/sound_input.h"

#include "platform/sample.h"
#include "platform/sound_device_p.h"

namespace {

// Default callback, so the window procedure can call through the pointer without a null test.
int32_t IgnoreEvent(int32_t, NSoundInput*, NSample*) { return 1; }

const platform::detail::SoundHandlerClass kHandler{"NRXSOUNDINPUT", "SoundInput Handler",
                                                   SoundInputWindowProc};

}  // namespace

platform::WaveFormat MakePcmFormat(const NSample& sample) {
  platform::WaveFormat format;
  const uint32_t valueBytes = static_cast<uint32_t>((sample.bits + 7) >> 3);
  format.formatTag = platform::kWaveFormatPcm;
  format.channels = static_cast<uint16_t>(sample.channels);
  format.samplesPerSecond = static_cast<uint32_t>(sample.rate);
  // For 2 channels of 16 bits at 44100 frames per second, valueBytes is 2, a frame takes 4 bytes
  // and a second takes 176400.
  format.averageBytesPerSecond = static_cast<uint32_t>(sample.rate) * sample.channels * valueBytes;
  format.blockAlign = static_cast<uint16_t>(sample.channels * valueBytes);
  format.bitsPerSample = static_cast<uint16_t>(sample.bits);
  return format;
}

NSoundInput::NSoundInput() : NObject(MakeFourCC("SND>")), callback(IgnoreEvent) {}

NSoundInput::~NSoundInput() {
  // A program that ends without its OnExit still lets go of the device.
  if (device) {
    // Reset makes the device let go of queued samples first, since Close is refused while it holds
    // some.
    Reset();
    Close();
  }
}

char* NSoundInput::DefaultName() {
  SetName("sound input device");
  return name;
}

int32_t NSoundInput::Open(NSample* sample) {
  if (!sample || device || handlerWindow) return 0;
  return platform::detail::OpenSoundDevice(device, handlerWindow, MakePcmFormat(*sample), kHandler,
                                           this, platform::WaveInOpen);
}

int32_t NSoundInput::Close() {
  return platform::detail::CloseSoundDevice(device, handlerWindow, platform::WaveInClose);
}

int32_t NSoundInput::AddBuffer(NSample* sample) {
  platform::WaveHeader* h = platform::detail::FillSampleHeader(sample);
  if (!h) return 0;
  if (platform::WaveInPrepareHeader(device, h) != platform::kWaveOk) return 0;
  if (platform::WaveInAddBuffer(device, h) != platform::kWaveOk) {
    platform::WaveInUnprepareHeader(device, h);
    return 0;
  }
  // Marked before the start, because the device has the sample from WaveInAddBuffer on; a 0 from
  // the start below leaves it queued.
  platform::detail::MarkSampleQueued(*sample);
  return platform::WaveInStart(device) == platform::kWaveOk ? 1 : 0;
}

int32_t NSoundInput::Start() { return platform::WaveInStart(device) == platform::kWaveOk ? 1 : 0; }
int32_t NSoundInput::Stop() { return platform::WaveInStop(device) == platform::kWaveOk ? 1 : 0; }
int32_t NSoundInput::Reset() { return platform::WaveInReset(device) == platform::kWaveOk ? 1 : 0; }

intptr_t SoundInputWindowProc(platform::WindowHandle window, uint32_t message, uintptr_t first,
                              intptr_t second) {
  auto* input = reinterpret_cast<NSoundInput*>(platform::GetWindowUserData(window));
  if (!input) return platform::DefWindowProc(window, message, first, second);
  switch (message) {
    case platform::kMsgWaveInOpen:
      input->callback(NSoundInput::kEventOpened, input, nullptr);
      return 0;
    case platform::kMsgWaveInClose:
      input->callback(NSoundInput::kEventClosed, input, nullptr);
      return 0;
    case platform::kMsgWaveInData: {
      auto* header = reinterpret_cast<platform::WaveHeader*>(second);
      if (!header) return 0;
      // Unprepared and marked done before the callback runs, so the callback may hand the same
      // sample straight back to AddBuffer, which rewrites this header.
      platform::WaveInUnprepareHeader(reinterpret_cast<platform::WaveInHandle>(first), header);
      NSample* sample = platform::detail::SampleGivenBack(*header);
      if (!sample) return 0;
      input->callback(NSoundInput::kEventSample, input, sample);
      return 0;
    }
    default:
      return platform::DefWindowProc(window, message, first, second);
  }
}
