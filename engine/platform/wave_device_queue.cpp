/*
 * Tracks wave headers by their flag bits as they pass through a device queue. A header must be
 * prepared before CheckQueueable accepts it, AppendToQueue marks it queued, and ReturnHeader marks
 * it done and posts it to the notify window. While queued it can be neither queued again nor
 * unprepared.
 */
#include "platform/message_queue.h"
#include "platform/wave_device_p.h"

namespace platform::detail {

uint32_t PrepareHeader(WaveHeader* header) {
  if (!header || !header->data) return kWaveInvalidParam;
  header->flags |= kWaveHeaderPrepared;
  return kWaveOk;
}

uint32_t UnprepareHeader(WaveHeader* header) {
  if (!header) return kWaveInvalidParam;
  if (header->flags & kWaveHeaderInQueue) return kWaveStillPlaying;
  header->flags &= ~kWaveHeaderPrepared;
  return kWaveOk;
}

uint32_t CheckQueueable(const WaveHeader* header) {
  if (!header || !header->data) return kWaveInvalidParam;
  if (!(header->flags & kWaveHeaderPrepared)) return kWaveUnprepared;
  if (header->flags & kWaveHeaderInQueue) return kWaveStillPlaying;
  return kWaveOk;
}

void AppendToQueue(std::deque<WaveHeader*>& queue, WaveHeader* header) {
  header->flags = (header->flags & ~kWaveHeaderDone) | kWaveHeaderInQueue;
  header->next = nullptr;
  // Link from the old tail before pushing, since back() would then be the new header itself.
  if (!queue.empty()) queue.back()->next = header;
  queue.push_back(header);
}

void ReturnHeader(WindowHandle notify, uint32_t message, uintptr_t device, WaveHeader* header) {
  header->flags = (header->flags & ~kWaveHeaderInQueue) | kWaveHeaderDone;
  header->next = nullptr;
  PostMessage(notify, message, device, reinterpret_cast<intptr_t>(header));
}

}  // namespace platform::detail
