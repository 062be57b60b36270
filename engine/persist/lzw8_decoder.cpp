// LZW8 unpacking. Every string of the dictionary is a copy of bytes already in the output
// (the previous string plus the first byte of the one after it), so a code is unpacked by
// copying that run forward instead of walking prefix links and reversing a stack.
#include "persist/lzw8.h"

#include <cstring>
#include <new>

namespace {

constexpr uint32_t kClearCode = 256;
constexpr uint32_t kEndCode = 257;
constexpr uint32_t kFirstFreeCode = 258;
constexpr uint32_t kMaxWidth = 12;
constexpr uint32_t kHeaderSize = 16;
// No code can stand for more than this many bytes (code 4095 holds at most 3839).
constexpr uint64_t kMaxBytesPerCode = 4096;

uint32_t Get32(const uint8_t* at) {
  return uint32_t(at[0]) | uint32_t(at[1]) << 8 | uint32_t(at[2]) << 16 | uint32_t(at[3]) << 24;
}

uint64_t Get64(const uint8_t* at) { return uint64_t(Get32(at)) | uint64_t(Get32(at + 4)) << 32; }

// Reads codes least significant bit first from the code stream. Bits past the end of the
// stream read as zero, but a code that would start past the end means the stream ended
// without its end code: Read returns -1 then, so a truncated stream always stops.
class BitReader {
 public:
  BitReader(const uint8_t* begin, const uint8_t* end)
      : in(begin), inEnd(end), bitsLeft(int64_t(end - begin) * 8) {}

  int32_t Read(uint32_t width) {
    if (bitsLeft <= 0) return -1;
    if (count < width) Refill();
    const uint32_t code = uint32_t(buffer) & ((1u << width) - 1);
    buffer >>= width;
    count = count > width ? count - width : 0;
    bitsLeft -= width;
    return int32_t(code);
  }

 private:
  void Refill() {
    if (inEnd - in >= 8) {
      buffer |= Get64(in) << count;
      in += (63 - count) >> 3;
      count |= 56;
      return;
    }
    while (count <= 56 && in < inEnd) {
      buffer |= uint64_t(*in++) << count;
      count += 8;
    }
  }

  const uint8_t* in;
  const uint8_t* inEnd;
  uint64_t buffer = 0;
  uint32_t count = 0;
  int64_t bitsLeft;
};

// Copies a dictionary string that lies wholly before `to` in the same buffer. When the
// buffer has room after the string, eight bytes move at a time: every byte still needed is
// read before anything at or past `to` is written, and the excess lands where later output
// goes.
inline void CopyString(uint8_t* to, const uint8_t* from, uint32_t length, uint32_t roomAfter) {
  if (roomAfter >= 8) {
    for (uint32_t i = 0; i < length; i += 8) {
      uint8_t chunk[8];
      std::memcpy(chunk, from + i, 8);
      std::memcpy(to + i, chunk, 8);
    }
  } else {
    for (uint32_t i = 0; i < length; ++i) to[i] = from[i];
  }
}

}  // namespace

std::unique_ptr<uint8_t[]> NLzw8Decoder::Decode(const uint8_t* block, uint32_t blockLength,
                                                uint32_t& plainLength) {
  plainLength = 0;
  errorText = "";
  auto fail = [this](const char* text) {
    errorText = text;
    return nullptr;
  };
  if (!block || blockLength < kHeaderSize) return fail("block shorter than its 16-byte header");
  const uint32_t packedLength = Get32(block);
  const uint32_t plain = Get32(block + 4);
  if (packedLength < kHeaderSize || packedLength > blockLength)
    return fail("packed length outside the block");

  // Trust the plain length only as far as the stream could yield it.
  const uint64_t streamBits = uint64_t(packedLength - kHeaderSize) * 8;
  if (plain > (streamBits + 8) / 9 * kMaxBytesPerCode)
    return fail("plain length larger than the code stream can hold");
  std::unique_ptr<uint8_t[]> output(new (std::nothrow) uint8_t[size_t(plain) + 1]);
  if (!output) return fail("out of memory");
  uint8_t* out = output.get();
  out[plain] = 0;

  BitReader reader(block + kHeaderSize, block + packedLength);
  if (reader.Read(9) != int32_t(kClearCode))
    return fail("code stream does not begin with a clear code");

  uint32_t width = 9;
  uint32_t capacity = 512;
  uint32_t free = kFirstFreeCode;
  uint32_t pos = 0;
  uint32_t previousStart = 0;
  uint32_t previousLength = 0;
  bool clear = true;

  for (;;) {
    if (clear) {
      width = 9;
      capacity = 512;
      free = kFirstFreeCode;
      int32_t code;
      do code = reader.Read(width);
      while (code == int32_t(kClearCode));
      if (code == int32_t(kEndCode)) break;
      if (code < 0) return fail("code stream ends without an end code");
      if (code > 255) return fail("first code after a clear code is not a byte");
      if (pos >= plain) return fail("more bytes than the plain length");
      out[pos] = uint8_t(code);
      previousStart = pos;
      previousLength = 1;
      ++pos;
      clear = false;
      continue;
    }

    const int32_t code = reader.Read(width);
    if (code < 0) return fail("code stream ends without an end code");
    const uint32_t k = uint32_t(code);
    uint32_t length;
    if (k < 256) {
      if (pos >= plain) return fail("more bytes than the plain length");
      out[pos] = uint8_t(k);
      length = 1;
    } else if (k == kClearCode) {
      clear = true;
      continue;
    } else if (k == kEndCode) {
      break;
    } else if (k < free) {
      length = stringLength[k];
      if (length > plain - pos) return fail("more bytes than the plain length");
      CopyString(out + pos, out + stringStart[k], length, plain - pos - length);
    } else if (k == free) {
      // The string being defined: the previous string and its own first byte.
      length = previousLength + 1;
      if (length > plain - pos) return fail("more bytes than the plain length");
      CopyString(out + pos, out + previousStart, previousLength, plain - pos - previousLength);
      out[pos + previousLength] = out[previousStart];
    } else {
      return fail("code above the next free dictionary entry");
    }

    if (free < capacity) {
      stringStart[free] = previousStart;
      stringLength[free] = uint16_t(previousLength + 1);
      ++free;
      if (free >= capacity && width < kMaxWidth) {
        ++width;
        capacity <<= 1;
      }
    }
    previousStart = pos;
    previousLength = length;
    pos += length;
  }

  if (pos != plain) return fail("fewer bytes than the plain length");
  plainLength = plain;
  return output;
}
