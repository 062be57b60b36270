// Wave input and output devices of the platform layer (plain C++; Qt Multimedia behind it).
//
// Contract:
// - A device is opened for one PCM format (8-bit unsigned or 16-bit signed, 1 or 2 channels,
//   any positive rate) with a notification window. Open, close and returned buffers are
//   posted to that window as messages (numbers below; first parameter: the device handle,
//   second: the header pointer for buffer messages, 0 otherwise). The close message is sent
//   at once from within Close, because the window usually goes away right after it.
// - Callers see exactly the format they opened: when the hardware does not take it, the
//   device records or plays in the hardware's preferred format and converts and resamples.
// - Buffers (WaveHeader) must be prepared before they are queued and stay the caller's
//   memory; the device fills (input) or plays (output) them in queue order and returns each
//   one by posting a buffer message, so they come back in the order they were queued.
// - Input: AddBuffer queues; Start/Stop start and stop recording (Stop returns the buffer
//   being filled, part-filled); Reset stops and returns every queued buffer. Output: Write
//   queues and plays; Pause/Restart; Reset returns every queued buffer.
// - Close fails with kWaveStillPlaying while buffers are queued. A device whose hardware
//   fails keeps its queue (Reset returns it) and reports kWaveError from Start/Restart.
// - Every call runs on the thread that opened the device, whose message loop must run for
//   data to flow. Results: kWaveOk (0) or an error code, as the platform's wave calls do.
// - The recording device is the sound server's default source unless NERIX_SOUND_INPUT (or
//   SetSoundInputSetting, sound_input_choice.h) says otherwise: "monitor", "pulse:NAME",
//   "file:PATH" (an audio file played in real time and looped) or "none". Without a server
//   the toolkit's default input is used.
#pragma once

#include <cstdint>

#include "platform/window.h"

namespace platform {

// Result codes.
constexpr uint32_t kWaveOk = 0;
constexpr uint32_t kWaveError = 1;
constexpr uint32_t kWaveBadDevice = 2;  // no such device, or a dead handle
constexpr uint32_t kWaveNoDriver = 6;   // no device at all
constexpr uint32_t kWaveNoMemory = 7;
constexpr uint32_t kWaveInvalidParam = 11;
constexpr uint32_t kWaveBadFormat = 32;
constexpr uint32_t kWaveStillPlaying = 33;
constexpr uint32_t kWaveUnprepared = 34;

// Notification messages.
constexpr uint32_t kMsgWaveOutOpen = 0x3BB;
constexpr uint32_t kMsgWaveOutClose = 0x3BC;
constexpr uint32_t kMsgWaveOutDone = 0x3BD;
constexpr uint32_t kMsgWaveInOpen = 0x3BE;
constexpr uint32_t kMsgWaveInClose = 0x3BF;
constexpr uint32_t kMsgWaveInData = 0x3C0;

// Header flags.
constexpr uint32_t kWaveHeaderDone = 0x01;
constexpr uint32_t kWaveHeaderPrepared = 0x02;
constexpr uint32_t kWaveHeaderInQueue = 0x10;

constexpr uint16_t kWaveFormatPcm = 1;

struct WaveFormat {
  uint16_t formatTag = 0;
  uint16_t channels = 0;
  uint32_t samplesPerSecond = 0;
  uint32_t averageBytesPerSecond = 0;
  uint16_t blockAlign = 0;
  uint16_t bitsPerSample = 0;
  uint16_t extraSize = 0;
};

// One buffer handed to a device.
struct WaveHeader {
  uint8_t* data = nullptr;
  uint32_t bufferLength = 0;
  uint32_t bytesRecorded = 0;  // input: bytes filled so far
  uintptr_t user = 0;          // the caller's value (the sample)
  uint32_t flags = 0;
  uint32_t loops = 0;
  WaveHeader* next = nullptr;  // the device's own link while queued
  uintptr_t reserved = 0;      // the device's own use
};

struct WaveInTag;
struct WaveOutTag;
using WaveInHandle = WaveInTag*;
using WaveOutHandle = WaveOutTag*;

// Recording.
uint32_t WaveInOpen(WaveInHandle* device, const WaveFormat& format, WindowHandle notify);
uint32_t WaveInClose(WaveInHandle device);
uint32_t WaveInPrepareHeader(WaveInHandle device, WaveHeader* header);
uint32_t WaveInUnprepareHeader(WaveInHandle device, WaveHeader* header);
uint32_t WaveInAddBuffer(WaveInHandle device, WaveHeader* header);
uint32_t WaveInStart(WaveInHandle device);
uint32_t WaveInStop(WaveInHandle device);
uint32_t WaveInReset(WaveInHandle device);
// Hands bytes in the device's own (opened) format to the device as if the hardware had
// recorded them: the path every source uses, open to tests and benchmarks. Returns the
// number of bytes taken (0 while stopped or without buffers).
uint32_t WaveInDeliver(WaveInHandle device, const uint8_t* bytes, uint32_t count);

// Playback.
uint32_t WaveOutOpen(WaveOutHandle* device, const WaveFormat& format, WindowHandle notify);
uint32_t WaveOutClose(WaveOutHandle device);
uint32_t WaveOutPrepareHeader(WaveOutHandle device, WaveHeader* header);
uint32_t WaveOutUnprepareHeader(WaveOutHandle device, WaveHeader* header);
uint32_t WaveOutWrite(WaveOutHandle device, WaveHeader* header);
uint32_t WaveOutReset(WaveOutHandle device);
uint32_t WaveOutPause(WaveOutHandle device);
uint32_t WaveOutRestart(WaveOutHandle device);
// Volume: low 16 bits left, high 16 bits right, 0xFFFF full; each channel is scaled on its
// own. Rate and pitch: 16.16 fixed point, 0x10000 normal. Both change the playback rate by
// resampling (the sound plays faster and higher by their product).
uint32_t WaveOutGetVolume(WaveOutHandle device, uint32_t* volume);
uint32_t WaveOutSetVolume(WaveOutHandle device, uint32_t volume);
uint32_t WaveOutGetPlaybackRate(WaveOutHandle device, uint32_t* rate16);
uint32_t WaveOutSetPlaybackRate(WaveOutHandle device, uint32_t rate16);
uint32_t WaveOutGetPitch(WaveOutHandle device, uint32_t* pitch16);
uint32_t WaveOutSetPitch(WaveOutHandle device, uint32_t pitch16);

}  // namespace platform
