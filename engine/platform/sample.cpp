#include "platform/sample.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "bytes/le_bytes.h"
#include "bytes/memory_budget.h"
#include "persist/chunk_stream.h"
#include "persist/scoped_file.h"

namespace {

constexpr FourCC kHead = MakeFourCC("HEAD");
constexpr FourCC kData = MakeFourCC("DATA");

}  // namespace

NSample::NSample(const char* text, FourCC objectTag) : NObject(text, objectTag) {}

NSample::~NSample() { Destroy(); }

char* NSample::DefaultName() {
  SetName("sound sample");
  return name;
}

int64_t NSample::ByteSizeOf(int64_t frameCount, int64_t bitsPerValue, int64_t channelCount) {
  if (frameCount < 0 || bitsPerValue < 0 || channelCount < 0) return -1;
  // Each factor is below 2^31 (bytes per value below 2^28), so the first product fits 64
  // bits; the second is checked before it is formed.
  const int64_t frameBytes = channelCount * ((bitsPerValue + 7) >> 3);
  if (frameBytes != 0 && frameCount > static_cast<int64_t>(UINT32_MAX) / frameBytes) return -1;
  return frameCount * frameBytes;
}

int64_t NSample::ByteSize() const { return ByteSizeOf(frames, bits, channels); }

int32_t NSample::Create(int32_t frameCount, int32_t frameRate, int32_t bitsPerValue,
                        int32_t channelCount) {
  Destroy();
  frames = frameCount;
  rate = frameRate;
  bits = bitsPerValue;
  channels = channelCount;
  flags = 0;
  const int64_t size = ByteSize();
  if (size < 0) return 0;
  // One byte more than asked, so that an empty sample still has a buffer.
  buffer = static_cast<uint8_t*>(std::malloc(static_cast<size_t>(size) + 1));
  if (!buffer) return 0;
  capacity = static_cast<uint32_t>(size);
  return 1;
}

int32_t NSample::Destroy() {
  std::free(buffer);
  buffer = nullptr;
  capacity = 0;
  flags = 0;
  return 1;
}

int32_t NSample::LoadWave(const char* path) {
  Destroy();
  SetName(path);
  loadProblem = "";
  auto fail = [this](const char* why) {
    loadProblem = why;
    return 0;
  };
  if (!path) return fail("no file name");
  NScopedFile file(path, "rb");
  if (!file) return fail("cannot open the file");
  if (std::fseek(file.get(), 0, SEEK_END) != 0) return fail("cannot read the file");
  const long fileLength = std::ftell(file.get());
  if (fileLength < kWaveHeaderSize) return fail("too short for a WAV file");
  if (std::fseek(file.get(), 0, SEEK_SET) != 0) return fail("cannot read the file");
  uint8_t riff[12];
  if (std::fread(riff, 1, sizeof riff, file.get()) != sizeof riff)
    return fail("too short for a WAV file");
  if (std::memcmp(riff, "RIFF", 4) != 0 || std::memcmp(riff + 8, "WAVE", 4) != 0)
    return fail("not a RIFF/WAVE file");

  // Common encoders put "LIST" and other chunks before the sound: the chunks are walked
  // (each padded to an even length) until both "fmt " and "data" are known. Every step
  // moves forward and stays inside the file, and the number of steps is bounded.
  uint8_t format[16] = {};
  bool haveFormat = false;
  int64_t dataAt = -1;
  uint32_t dataSize = 0;
  int64_t at = 12;
  for (int step = 0; step < 4096 && (!haveFormat || dataAt < 0); ++step) {
    uint8_t chunk[8];
    if (at + 8 > fileLength) break;
    if (std::fseek(file.get(), static_cast<long>(at), SEEK_SET) != 0 ||
        std::fread(chunk, 1, sizeof chunk, file.get()) != sizeof chunk)
      break;
    const uint32_t size = le::Get32(chunk + 4);
    if (std::memcmp(chunk, "fmt ", 4) == 0 && !haveFormat) {
      if (size < sizeof format || std::fread(format, 1, sizeof format, file.get()) != sizeof format)
        return fail("the \"fmt \" chunk is damaged");
      haveFormat = true;
    } else if (std::memcmp(chunk, "data", 4) == 0 && dataAt < 0) {
      dataAt = at + 8;
      dataSize = size;
    }
    at += 8 + static_cast<int64_t>(size) + (size & 1);
  }
  if (!haveFormat) return fail("no \"fmt \" chunk");
  if (dataAt < 0) return fail("no \"data\" chunk");
  const uint16_t channelCount = le::Get16(format + 2);
  const uint32_t frameRate = le::Get32(format + 4);
  const uint16_t bitsPerValue = le::Get16(format + 14);

  // The frame count divides by the frame size: a zero there is a damaged header.
  const int64_t frameBytes = static_cast<int64_t>(channelCount) * ((bitsPerValue + 7) >> 3);
  if (frameBytes == 0) return fail("0 channels or 0 bits per value");
  // The frame size and the bytes per second must fit the 16- and 32-bit fields of the
  // format block a device is opened with; beyond that the header's products overflow.
  if (frameBytes > UINT16_MAX || static_cast<uint64_t>(frameRate) * frameBytes > UINT32_MAX)
    return fail("the format's frame size or byte rate is out of range");
  const int64_t frameCount = dataSize / frameBytes;
  if (frameCount > INT32_MAX) return fail("too many frames");

  // The size comes from the file: it must be there before anything is allocated for it.
  if (static_cast<int64_t>(dataSize) > fileLength - dataAt)
    return fail("the \"data\" chunk runs past the end of the file");
  if (std::fseek(file.get(), static_cast<long>(dataAt), SEEK_SET) != 0)
    return fail("cannot read the file");

  if (!FitsMemoryBudget(static_cast<uint64_t>(dataSize)))
    return fail(OverBudgetText("sound data", static_cast<uint64_t>(dataSize)));
  auto* data = static_cast<uint8_t*>(std::malloc(static_cast<size_t>(dataSize) + 1));
  if (!data) return fail("not enough memory for the sound");
  if (std::fread(data, 1, dataSize, file.get()) != dataSize) {
    std::free(data);
    return fail("cannot read the sound");
  }
  buffer = data;
  capacity = dataSize;
  channels = channelCount;
  rate = static_cast<int32_t>(frameRate);
  bits = bitsPerValue;
  frames = static_cast<int32_t>(frameCount);
  return 1;
}

int NSample::Write(NChunkStream& stream, FourCC chunkTag) {
  uint8_t head[kHeadSize];
  WriteRecord(head);
  le::Put32(head + 76, static_cast<uint32_t>(frames));
  le::Put32(head + 80, static_cast<uint32_t>(rate));
  head[84] = static_cast<uint8_t>(channels);
  head[85] = static_cast<uint8_t>(bits);
  head[86] = head[87] = 0;

  if (!stream.BeginChunk(chunkTag, NChunkStream::kSubs)) return 0;
  if (!stream.BeginChunk(kHead, 0)) return 0;
  if (stream.WriteBlock(head, kHeadSize) != kHeadSize) return 0;
  if (!stream.EndChunk()) return 0;
  if (buffer) {
    const int64_t size = ByteSize();
    // Never more than the buffer holds, whatever the format fields have been set to.
    if (size < 0 || size > capacity) return 0;
    const auto n = static_cast<uint32_t>(size);
    if (!stream.BeginChunk(kData, 0)) return 0;
    if (stream.WriteBlock(buffer, n) != n) return 0;
    if (!stream.EndChunk()) return 0;
  }
  return stream.EndChunk();
}

int NSample::Read(NChunkStream& stream) {
  Destroy();
  for (;;) {
    const FourCC chunk = stream.NextChunk();
    if (chunk == 0) return 0;
    if (chunk == NChunkStream::kEnd) break;
    if (chunk == kHead) {
      std::unique_ptr<uint8_t[]> block;
      const uint32_t length = stream.ReadBlock(block);
      if (!block || length != kHeadSize) return 0;
      if (!stream.EndChunk()) return 0;
      ReadRecord(block.get());
      frames = static_cast<int32_t>(le::Get32(block.get() + 76));
      rate = static_cast<int32_t>(le::Get32(block.get() + 80));
      channels = block[84];
      bits = block[85];
    } else if (chunk == kData) {
      std::unique_ptr<uint8_t[]> block;
      const uint32_t length = stream.ReadBlock(block);
      if (!block) return 0;
      if (!stream.EndChunk()) return 0;
      auto* data = static_cast<uint8_t*>(std::malloc(static_cast<size_t>(length) + 1));
      if (!data) return 0;
      std::memcpy(data, block.get(), length);
      std::free(buffer);
      buffer = data;
      capacity = length;
    } else if (!stream.EndChunk()) {
      return 0;
    }
  }
  // A block shorter than the head's format would let a device or Write run past it.
  if (buffer) {
    const int64_t size = ByteSize();
    if (size < 0 || size > capacity) {
      std::free(buffer);
      buffer = nullptr;
      capacity = 0;
      return 0;
    }
  }
  return 1;
}
