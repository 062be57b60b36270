/*
 * Links samples and handler windows to the wave devices. The sample's address travels in its
 * header's user field, so a returned header leads back to its sample, whose flags then move from
 * queued to done.
 */
#include "platform/sound_device_p.h"

#include "platform/sample.h"

namespace platform::detail {

WindowHandle CreateSoundHandlerWindow(const SoundHandlerClass& handler, void* owner) {
  SetClassProc(handler.name, handler.procedure);
  WindowHandle window =
      CreateWindow(0, handler.name, handler.title, kStyleDisabled, 0, 0, 0, 0, nullptr, nullptr);
  if (window) SetWindowUserData(window, reinterpret_cast<intptr_t>(owner));
  return window;
}

WaveHeader* FillSampleHeader(NSample* sample) {
  if (!sample || !sample->buffer) return nullptr;
  const int64_t size = sample->ByteSize();
  if (size < 0 || size > sample->capacity) return nullptr;
  WaveHeader& h = sample->header;
  h = WaveHeader();
  h.data = sample->buffer;
  h.bufferLength = static_cast<uint32_t>(size);
  h.user = reinterpret_cast<uintptr_t>(sample);
  h.loops = 1;
  return &h;
}

// Clearing all three low bits drops a DONE left from an earlier round: flags of 4 become 3 here
// and 4 again in SampleGivenBack.
void MarkSampleQueued(NSample& sample) { sample.flags = (sample.flags & ~7u) | NSample::QUEUED; }

NSample* SampleGivenBack(const WaveHeader& header) {
  auto* sample = reinterpret_cast<NSample*>(header.user);
  if (sample) sample->flags = (sample->flags & ~NSample::QUEUED) | NSample::DONE;
  return sample;
}

}  // namespace platform::detail
