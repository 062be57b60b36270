// The playback device through Qt Multimedia: caller buffers are converted to the sink's
// format in queue order and written as the sink has room; a buffer goes back to the
// notification window once all of it has been handed to the sink.
#include <QAudioDevice>
#include <QAudioFormat>
#include <QAudioSink>
#include <QCoreApplication>
#include <QIODevice>
#include <QMediaDevices>
#include <QPointer>
#include <QTimer>

#include <algorithm>
#include <vector>

#include "platform/message_queue.h"
#include "platform/wave_device_p.h"
#include "platform/wave_device_qt_p.h"

// Plays queued wave headers through a Qt audio sink, paced by a timer instead of by the sink.
// WaveOutOpen builds the record and enters it in the set of live handles, which the other calls
// check first. WaveOutWrite starts the sink and the pump if they are not running and only queues
// the header; on later ticks Feed converts the front header into `pending` and writes from there.
// StopSink undoes the start on failure, reset and close. Closing needs an empty queue, so headers
// must have played out or been reset first.
struct platform::WaveOutTag {
  PcmLayout layout;
  WindowHandle notify = nullptr;
  std::deque<WaveHeader*> queue;
  std::unique_ptr<QAudioSink> sink;
  QPointer<QIODevice> io;  // null again when the sink deletes it after a failure
  std::unique_ptr<WaveConverter> converter;
  std::vector<uint8_t> pending;  // the front buffer, converted, not yet written
  size_t written = 0;            // bytes of `pending` already written
  bool converted = false;        // `pending` holds the front buffer
  std::unique_ptr<QTimer> pump;
  bool paused = false;
  // Nothing here clears this again, so after a failure writes and WaveOutRestart are refused until
  // the device is closed and opened anew.
  bool failed = false;
  uint32_t volume = 0xFFFFFFFFu;
  // Rate and pitch are 16.16 fixed point: 0x10000 is 1.0, 0x18000 is 1.5.
  uint32_t rate16 = 0x10000;
  uint32_t pitch16 = 0x10000;
};

namespace platform {

namespace {

bool IsLive(WaveOutHandle device) { return detail::IsLive(device); }

void ReturnHeader(WaveOutHandle device, WaveHeader* header) {
  detail::ReturnHeader(device->notify, kMsgWaveOutDone, reinterpret_cast<uintptr_t>(device),
                       header);
}

void StopSink(WaveOutHandle device) {
  device->pump->stop();
  // A null `io` makes Feed return early and lets the next EnsureStarted start the sink afresh.
  device->io = nullptr;
  if (device->sink->state() != QAudio::StoppedState) device->sink->stop();
  device->pending.clear();
  device->written = 0;
  device->converted = false;
  device->converter->Restart();
}

// Writes as much of the queue as the sink takes now.
void Feed(WaveOutHandle device) {
  if (!device->io || device->paused) return;
  if (detail::IsStreamFailure(device->sink->error())) {
    device->failed = true;
    // The headers stay queued here, so WaveOutClose answers kWaveStillPlaying until WaveOutReset
    // has given them back.
    StopSink(device);
    return;
  }
  while (!device->queue.empty()) {
    WaveHeader* header = device->queue.front();
    if (!device->converted) {
      device->pending.clear();
      device->written = 0;
      // Each header is converted whole and once, so a volume or speed set while it is being
      // written leaves the bytes already in `pending` as they are.
      device->converter->Convert(header->data, header->bufferLength, device->pending);
      device->converted = true;
    }
    const qint64 room = device->sink->bytesFree();
    const size_t left = device->pending.size() - device->written;
    // A header that converts to no bytes skips the write and is returned at once, even when the
    // sink is full.
    if (left > 0) {
      if (room <= 0) return;
      const qint64 n =
          device->io->write(reinterpret_cast<const char*>(device->pending.data() + device->written),
                            std::min<qint64>(room, static_cast<qint64>(left)));
      if (n <= 0) return;
      device->written += static_cast<size_t>(n);
      // With 1000 bytes pending and room for 400, `written` becomes 400 and the header stays in
      // front; the next tick goes on from offset 400.
      if (device->written < device->pending.size()) return;
    }
    device->queue.pop_front();
    device->converted = false;
    ReturnHeader(device, header);
  }
}

// Rate and pitch both resample: the sound plays faster and higher by their product.
void UpdateSpeed(WaveOutHandle device) {
  // A rate of 0x20000 (2.0) with a pitch of 0x8000 (0.5) gives speed 1.0: the two cancel out.
  device->converter->SetSpeed(device->rate16 / 65536.0 * (device->pitch16 / 65536.0));
}

bool EnsureStarted(WaveOutHandle device) {
  if (device->failed) return false;
  if (device->io) return true;
  device->io = device->sink->start();
  if (!device->io) {
    device->failed = true;
    return false;
  }
  device->pump->start();
  return true;
}

}  // namespace

uint32_t WaveOutOpen(WaveOutHandle* device, const WaveFormat& format, WindowHandle notify) {
  if (!device) return kWaveInvalidParam;
  *device = nullptr;
  PcmLayout layout;
  if (!detail::LayoutFromFormat(format, &layout)) return kWaveBadFormat;
  if (!IsWindow(notify)) return kWaveInvalidParam;
  if (!QCoreApplication::instance()) return kWaveNoDriver;
  const QAudioDevice audioDevice = QMediaDevices::defaultAudioOutput();
  if (audioDevice.isNull()) return kWaveNoDriver;
  QAudioFormat qtFormat;
  PcmLayout sinkLayout;
  if (!detail::ChooseQtFormat(audioDevice, layout, &qtFormat, &sinkLayout)) return kWaveBadFormat;

  auto record = std::make_unique<WaveOutTag>();
  record->layout = layout;
  record->notify = notify;
  record->converter = std::make_unique<WaveConverter>(layout, sinkLayout);
  record->sink = std::make_unique<QAudioSink>(audioDevice, qtFormat);
  // A tenth of a second in the sink's own layout, since it receives converted bytes: 4-byte frames
  // at 44100 Hz give 17640 bytes. The 5 ms pump thus has about twenty ticks to refill it.
  record->sink->setBufferSize(PcmFrameBytes(sinkLayout) * sinkLayout.rate / 10);
  record->pump = std::make_unique<QTimer>();
  record->pump->setTimerType(Qt::PreciseTimer);
  record->pump->setInterval(5);
  // From here the live set tracks the record and WaveOutClose deletes it. The timer's lambda may
  // hold the bare pointer because the pump belongs to the record and goes before it.
  WaveOutTag* handle = record.release();
  QObject::connect(handle->pump.get(), &QTimer::timeout, [handle] { Feed(handle); });
  detail::LiveDevices<WaveOutTag>().insert(handle);
  *device = handle;
  PostMessage(notify, kMsgWaveOutOpen, reinterpret_cast<uintptr_t>(handle), 0);
  return kWaveOk;
}

uint32_t WaveOutClose(WaveOutHandle device) {
  if (!IsLive(device)) return kWaveBadDevice;
  if (!device->queue.empty()) return kWaveStillPlaying;
  StopSink(device);
  device->pump.reset();
  device->sink.reset();
  // The handle leaves the live set before the close message, so a handler that calls back with it
  // gets kWaveBadDevice. The record is deleted last because `notify` is still read from it.
  detail::LiveDevices<WaveOutTag>().erase(device);
  SendMessage(device->notify, kMsgWaveOutClose, reinterpret_cast<uintptr_t>(device), 0);
  delete device;
  return kWaveOk;
}

uint32_t WaveOutPrepareHeader(WaveOutHandle device, WaveHeader* header) {
  return IsLive(device) ? detail::PrepareHeader(header) : kWaveBadDevice;
}

uint32_t WaveOutUnprepareHeader(WaveOutHandle device, WaveHeader* header) {
  return IsLive(device) ? detail::UnprepareHeader(header) : kWaveBadDevice;
}

uint32_t WaveOutWrite(WaveOutHandle device, WaveHeader* header) {
  if (!IsLive(device)) return kWaveBadDevice;
  const uint32_t check = detail::CheckQueueable(header);
  if (check != kWaveOk) return check;
  // Starting comes before queueing, so when the sink cannot start the header was never queued and
  // stays with the caller.
  if (!EnsureStarted(device)) return kWaveError;
  detail::AppendToQueue(device->queue, header);
  return kWaveOk;
}

uint32_t WaveOutReset(WaveOutHandle device) {
  if (!IsLive(device)) return kWaveBadDevice;
  StopSink(device);
  device->paused = false;
  std::deque<WaveHeader*> queued;
  // The device's queue is already empty when the first header is returned; the headers go back in
  // the order they were written.
  queued.swap(device->queue);
  for (WaveHeader* header : queued) ReturnHeader(device, header);
  return kWaveOk;
}

uint32_t WaveOutPause(WaveOutHandle device) {
  if (!IsLive(device)) return kWaveBadDevice;
  device->paused = true;
  // The pump keeps ticking during a pause, but Feed returns on `paused` without writing.
  if (device->io) device->sink->suspend();
  return kWaveOk;
}

uint32_t WaveOutRestart(WaveOutHandle device) {
  if (!IsLive(device)) return kWaveBadDevice;
  if (device->failed) return kWaveError;
  device->paused = false;
  if (device->io) device->sink->resume();
  return kWaveOk;
}

uint32_t WaveOutGetVolume(WaveOutHandle device, uint32_t* volume) {
  if (!IsLive(device)) return kWaveBadDevice;
  if (!volume) return kWaveInvalidParam;
  *volume = device->volume;
  return kWaveOk;
}

// The low word is the first gain and the high word the second, with 0xFFFF as full: 0x8000FFFF
// gives 1.0 and about 0.5.
uint32_t WaveOutSetVolume(WaveOutHandle device, uint32_t volume) {
  if (!IsLive(device)) return kWaveBadDevice;
  device->volume = volume;
  // The sink has one volume for all channels, so each side is scaled on its own by the
  // converter and the sink stays at full volume.
  device->converter->SetGains(static_cast<float>((volume & 0xFFFFu) / 65535.0),
                              static_cast<float>((volume >> 16) / 65535.0));
  return kWaveOk;
}

uint32_t WaveOutGetPlaybackRate(WaveOutHandle device, uint32_t* rate16) {
  if (!IsLive(device)) return kWaveBadDevice;
  if (!rate16) return kWaveInvalidParam;
  *rate16 = device->rate16;
  return kWaveOk;
}

uint32_t WaveOutSetPlaybackRate(WaveOutHandle device, uint32_t rate16) {
  if (!IsLive(device)) return kWaveBadDevice;
  // Zero would make the speed product zero, so it is refused before the stored rate changes.
  if (rate16 == 0) return kWaveInvalidParam;
  device->rate16 = rate16;
  UpdateSpeed(device);
  return kWaveOk;
}

uint32_t WaveOutGetPitch(WaveOutHandle device, uint32_t* pitch16) {
  if (!IsLive(device)) return kWaveBadDevice;
  if (!pitch16) return kWaveInvalidParam;
  *pitch16 = device->pitch16;
  return kWaveOk;
}

uint32_t WaveOutSetPitch(WaveOutHandle device, uint32_t pitch16) {
  if (!IsLive(device)) return kWaveBadDevice;
  if (pitch16 == 0) return kWaveInvalidParam;
  device->pitch16 = pitch16;
  UpdateSpeed(device);
  return kWaveOk;
}

}  // namespace platform
