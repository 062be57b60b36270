// NSample: one block of PCM sound with its format, as the sound devices record and play it.
//
// Contract:
// - Create(frames, rate, bits, channels) allocates ByteSize() = frames x channels x
//   ((bits + 7) >> 3) bytes (content undefined) and zeroes the flags word; 1 on success. A
//   negative value or a size beyond 32 bits is refused with 0 and no buffer.
// - Destroy frees the buffer and zeroes the flags word; the format fields stay.
// - LoadWave(path) reads WAV files: "RIFF" and "WAVE" at bytes 0 and 8, then the chunks are
//   walked to find "fmt " and "data" (so "LIST" and other chunks may come first; the
//   canonical 44-byte layout reads as before; classic mode reads that layout only). A short file,
//   wrong tags, a missing chunk, a data size beyond the end of the file, 0 channels or 0 bits, or a
//   frame count beyond 32 bits fail with 0 before anything is allocated; loadProblem then says why.
// - Write(stream, tag): a "SUBS" chunk with "HEAD" (the 76-byte object record, frames,
//   rate, channels and bits as bytes, two zero bytes: 88 bytes) and "DATA" (the sound bytes,
//   when there is a buffer). Read(stream) restores it; a "HEAD" of another length fails, and
//   so does a "DATA" block shorter than the head's format says (the buffer is then freed),
//   so a sample never claims more bytes than it holds.
// - Flags: QUEUED (bits 0 and 1) while a device holds the sample, DONE (bit 2) once returned.
#pragma once

#include <cstdint>

#include "core/object.h"
#include "platform/wave_device.h"

class NSample : public NObject {
 public:
  static constexpr uint32_t QUEUED = 3;
  static constexpr uint32_t DONE = 4;
  static constexpr int kHeadSize = 88;
  static constexpr int kWaveHeaderSize = 44;

  uint8_t* buffer = nullptr;
  int32_t rate = 0;
  int32_t bits = 0;
  int32_t channels = 0;
  int32_t frames = 0;
  platform::WaveHeader header;
  uint32_t capacity = 0;         // bytes allocated in buffer
  const char* loadProblem = "";  // why the last LoadWave failed (a static text)

  explicit NSample(const char* name = nullptr, FourCC tag = MakeFourCC("SMP "));
  ~NSample() override;
  NSample(const NSample&) = delete;
  NSample& operator=(const NSample&) = delete;

  char* DefaultName() override;  // "sound sample"
  int Write(NChunkStream& stream, FourCC chunkTag) override;
  int Read(NChunkStream& stream) override;

  int32_t Create(int32_t frameCount, int32_t frameRate, int32_t bitsPerValue, int32_t channelCount);
  int32_t Destroy();
  int32_t LoadWave(const char* path);

  // frames x channels x ((bits + 7) >> 3); -1 when a field is negative or the product
  // does not fit 32 bits.
  int64_t ByteSize() const;
  static int64_t ByteSizeOf(int64_t frameCount, int64_t bitsPerValue, int64_t channelCount);
};
