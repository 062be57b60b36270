// The recording device: a queue of caller buffers filled in order from a source, each one
// posted back to the notification window when full (or when Stop or Reset hands it back).
#include <QCoreApplication>

#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/message_queue.h"
#include "platform/wave_device_p.h"

// The record behind a WaveInHandle; its address is the handle. The front of the queue is the
// buffer being filled, so only that one can be part-filled. The source is set before the handle
// reaches the caller and lasts until WaveInClose, which is why the calls below use it without a
// null test.
struct platform::WaveInTag {
  PcmLayout layout;
  WindowHandle notify = nullptr;
  std::deque<WaveHeader*> queue;
  bool started = false;
  std::unique_ptr<detail::WaveInSource> source;
};

namespace platform {

namespace {

bool IsLive(WaveInHandle device) { return detail::IsLive(device); }

// Callers take the header off the queue first, since it belongs to the application again once this
// has run.
void ReturnHeader(WaveInHandle device, WaveHeader* header) {
  detail::ReturnHeader(device->notify, kMsgWaveInData, reinterpret_cast<uintptr_t>(device), header);
}

}  // namespace

namespace detail {

// Checks tag, channels, rate and sample size only; blockAlign and averageBytesPerSecond are
// ignored. The layout is written after the last check, so a refused format leaves it untouched.
bool LayoutFromFormat(const WaveFormat& format, PcmLayout* layout) {
  if (format.formatTag != kWaveFormatPcm) return false;
  if (format.channels < 1 || format.channels > WaveConverter::kMaxChannels) return false;
  if (format.samplesPerSecond < 1 || format.samplesPerSecond > 384000) return false;
  if (format.bitsPerSample == 8)
    layout->type = PcmType::kUnsigned8;
  else if (format.bitsPerSample == 16)
    layout->type = PcmType::kSigned16;
  else
    return false;
  layout->channels = format.channels;
  layout->rate = static_cast<int>(format.samplesPerSecond);
  return true;
}

// Picks the source from the current setting. On failure it returns a nonzero code and leaves the
// reason for WaveInOpenProblem. A bare "pulse:" without a name falls through to the unknown
// setting branch.
uint32_t OpenWaveInSource(WaveInHandle device, const PcmLayout& layout,
                          std::unique_ptr<WaveInSource>* out) {
  uint32_t error = kWaveOk;
  const std::string setting = SoundInputSetting();
  // Clears the reason of an earlier attempt so that it cannot be reported for this one.
  SetOpenProblem("");
  if (setting.rfind("file:", 0) == 0) {
    *out = OpenFileSource(device, layout, setting.c_str() + 5, &error);
  } else if (setting == "none") {
    SetOpenProblem("sound input is off");
    return kWaveNoDriver;
  } else if (setting == "monitor") {
    *out = OpenPulseSource(device, layout, "@monitor", &error);
  } else if (setting.rfind("pulse:", 0) == 0 && setting.size() > 6) {
    *out = OpenPulseSource(device, layout, setting.substr(6), &error);
  } else if (setting.empty() || setting == "default") {
    // The server's default source when a server answers; else whatever the toolkit has.
    *out = OpenPulseSource(device, layout, "", &error);
    if (!*out && !PulseServerSilent()) {
      // Saved before the fallback is tried, because that attempt may replace the text; if both
      // fail, the first reason is the one reported.
      const std::string why = WaveInOpenProblem();
      *out = OpenDeviceSource(device, layout, &error);
      if (!*out) SetOpenProblem(why.empty() ? "no recording device" : why);
    }
  } else {
    SetOpenProblem("unknown sound input \"" + setting + "\"");
    return kWaveBadDevice;
  }
  // A missing source must not look like success, so an error code still at kWaveOk is turned into
  // kWaveError.
  return *out ? kWaveOk : (error != kWaveOk ? error : kWaveError);
}

}  // namespace detail

uint32_t WaveInOpen(WaveInHandle* device, const WaveFormat& format, WindowHandle notify) {
  if (!device) return kWaveInvalidParam;
  *device = nullptr;
  PcmLayout layout;
  if (!detail::LayoutFromFormat(format, &layout)) return kWaveBadFormat;
  if (!IsWindow(notify)) return kWaveInvalidParam;
  // Sources run on the toolkit's event loop; without its application object none can.
  if (!QCoreApplication::instance()) return kWaveNoDriver;
  // The record stays owned here until its source has opened, so a failed open frees it. The source
  // already holds the address, but WaveInDeliver takes nothing from it until the handle is in the
  // live set.
  auto record = std::make_unique<WaveInTag>();
  record->layout = layout;
  record->notify = notify;
  const uint32_t result = detail::OpenWaveInSource(record.get(), layout, &record->source);
  if (result != kWaveOk) return result;
  WaveInTag* handle = record.release();
  detail::LiveDevices<WaveInTag>().insert(handle);
  *device = handle;
  PostMessage(notify, kMsgWaveInOpen, reinterpret_cast<uintptr_t>(handle), 0);
  return kWaveOk;
}

uint32_t WaveInClose(WaveInHandle device) {
  if (!IsLive(device)) return kWaveBadDevice;
  if (!device->queue.empty()) return kWaveStillPlaying;
  // The source goes first and at once: sound objects left to the end of the process race
  // the sound server's client thread.
  if (device->source) device->source->Stop();
  device->source.reset();
  // Leaves the live set before the message is sent, so a handler that calls back with this handle
  // gets kWaveBadDevice. SendMessage runs the handler at once, and the record is deleted only
  // afterwards.
  detail::LiveDevices<WaveInTag>().erase(device);
  SendMessage(device->notify, kMsgWaveInClose, reinterpret_cast<uintptr_t>(device), 0);
  delete device;
  return kWaveOk;
}

uint32_t WaveInPrepareHeader(WaveInHandle device, WaveHeader* header) {
  return IsLive(device) ? detail::PrepareHeader(header) : kWaveBadDevice;
}

uint32_t WaveInUnprepareHeader(WaveInHandle device, WaveHeader* header) {
  return IsLive(device) ? detail::UnprepareHeader(header) : kWaveBadDevice;
}

uint32_t WaveInAddBuffer(WaveInHandle device, WaveHeader* header) {
  if (!IsLive(device)) return kWaveBadDevice;
  const uint32_t check = detail::CheckQueueable(header);
  if (check != kWaveOk) return check;
  // A reused buffer still carries the count of its last recording; without this, filling would
  // resume past that point.
  header->bytesRecorded = 0;
  detail::AppendToQueue(device->queue, header);
  return kWaveOk;
}

uint32_t WaveInStart(WaveInHandle device) {
  if (!IsLive(device)) return kWaveBadDevice;
  // Starting twice does not restart the source; the second call only reports whether it still
  // works.
  if (device->started) return device->source->Failed() ? kWaveError : kWaveOk;
  if (!device->source->Start()) return kWaveError;
  // Set only after the source has started, so a failed start can be tried again.
  device->started = true;
  return kWaveOk;
}

// Hands back at most one buffer. Those left in the queue still make WaveInClose fail, so a caller
// that wants to close needs WaveInReset.
uint32_t WaveInStop(WaveInHandle device) {
  if (!IsLive(device)) return kWaveBadDevice;
  device->source->Stop();
  device->started = false;
  // The buffer being filled comes back with what it holds; empty ones stay queued.
  if (!device->queue.empty() && device->queue.front()->bytesRecorded > 0) {
    WaveHeader* header = device->queue.front();
    device->queue.pop_front();
    ReturnHeader(device, header);
  }
  return kWaveOk;
}

uint32_t WaveInReset(WaveInHandle device) {
  if (!IsLive(device)) return kWaveBadDevice;
  device->source->Stop();
  device->started = false;
  std::deque<WaveHeader*> queued;
  // The device's queue is emptied before the first buffer is returned. Order is kept, and unfilled
  // buffers come back with bytesRecorded 0.
  queued.swap(device->queue);
  for (WaveHeader* header : queued) ReturnHeader(device, header);
  return kWaveOk;
}

bool WaveInGetStatus(WaveInHandle device, WaveInStatus* status) {
  if (!IsLive(device) || !status) return false;
  *status = device->source->Status();
  return true;
}

// Spreads the bytes over the queued buffers from the front. With two empty 4-byte buffers and 10
// bytes, both are filled and returned and the result is 8; the last 2 bytes are not kept for
// later, so the source loses them unless it offers them again.
uint32_t WaveInDeliver(WaveInHandle device, const uint8_t* bytes, uint32_t count) {
  if (!IsLive(device) || !device->started || !bytes) return 0;
  uint32_t taken = 0;
  while (taken < count && !device->queue.empty()) {
    WaveHeader* header = device->queue.front();
    const uint32_t room = header->bufferLength - header->bytesRecorded;
    const uint32_t n = count - taken < room ? count - taken : room;
    std::memcpy(header->data + header->bytesRecorded, bytes + taken, n);
    header->bytesRecorded += n;
    taken += n;
    if (header->bytesRecorded == header->bufferLength) {
      // Removed before it is handed back, so the next round continues with the following buffer.
      device->queue.pop_front();
      ReturnHeader(device, header);
    }
  }
  return taken;
}

}  // namespace platform
