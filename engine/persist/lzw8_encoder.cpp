// LZW8 packing: codes of 9 to 12 bits over an open-addressed hash of 5003 entries.
#include "persist/lzw8.h"

#include <cstring>
#include <new>

namespace {

constexpr uint32_t kClearCode = 256;
constexpr uint32_t kEndCode = 257;
constexpr uint32_t kFirstFreeCode = 258;
constexpr uint32_t kMaxCode = 4095;
constexpr uint32_t kMaxWidth = 12;
constexpr uint32_t kHeaderSize = 16;

// Quadratic probing (offsets 1, 4, 9, ...) modulo the prime 5003 reaches only 2502 distinct
// entries. If all of them are taken the probe could never end; after that many probes the
// byte is treated as a miss whose new code is not stored, which keeps the stream decodable.
constexpr uint32_t kMaxProbes = (5003 + 1) / 2;

void Put32(uint8_t* at, uint32_t value) {
  at[0] = uint8_t(value);
  at[1] = uint8_t(value >> 8);
  at[2] = uint8_t(value >> 16);
  at[3] = uint8_t(value >> 24);
}

// Appends codes least significant bit first. Each code stores the whole 64-bit accumulator
// and then steps over the bytes it completed, so no branch depends on where a code ends;
// the buffer keeps 8 bytes of room past the last code for that. The bits above the last
// code stay zero.
struct BitWriter {
  uint8_t* out;
  uint64_t accumulator = 0;
  uint32_t count = 0;  // bits in the accumulator not yet stepped over, 0-7 between codes

  void Emit(uint32_t code, uint32_t width) {
    accumulator |= uint64_t(code) << count;
    count += width;
    Put32(out, uint32_t(accumulator));
    Put32(out + 4, uint32_t(accumulator >> 32));
    out += count >> 3;
    accumulator >>= count & ~7u;
    count &= 7;
  }

  // The end of the stream, past its last partly filled byte.
  uint8_t* Finish() const { return out + (count > 0 ? 1 : 0); }
};

}  // namespace

void NLzw8Encoder::ResetDictionary() { std::memset(hashEntries, 0, sizeof hashEntries); }

std::unique_ptr<uint8_t[]> NLzw8Encoder::Encode(const uint8_t* data, uint32_t length,
                                                uint32_t& packedLength) {
  packedLength = 0;
  if (!data && length > 0) return nullptr;

  // Worst case: one 12-bit code per byte, plus the first clear, the last prefix, the end
  // code and a pair of clear codes for every 3838 codes assigned.
  const uint64_t maxCodes = uint64_t(length) + 3 + 2 * (uint64_t(length) / 3838 + 1);
  const uint64_t maxBytes = kHeaderSize + (maxCodes * kMaxWidth + 7) / 8 + 8;
  if (maxBytes > 0xFFFFFFFFu) return nullptr;
  std::unique_ptr<uint8_t[]> work(new (std::nothrow) uint8_t[maxBytes]);
  if (!work) return nullptr;

  BitWriter writer{work.get() + kHeaderSize};
  uint32_t width = 9;
  uint32_t capacity = 512;
  uint32_t next = kFirstFreeCode;
  ResetDictionary();
  writer.Emit(kClearCode, width);

  if (length > 0) {
    uint32_t prefix = data[0];
    for (uint32_t i = 1; i < length; ++i) {
      const uint32_t c = data[i];
      const uint32_t key = (prefix << 8) | c;
      // (c << 5) ^ prefix is below 8192, so one subtraction takes it modulo 5003.
      uint32_t h = (c << 5) ^ prefix;
      if (h >= kHashSize) h -= kHashSize;
      uint32_t step = 1;
      uint32_t probes = 0;
      bool hit = false;
      for (;;) {
        const uint32_t entry = hashEntries[h];
        if (entry == 0) break;
        if ((entry & 0xFFFFFu) == key) {
          prefix = entry >> 20;
          hit = true;
          break;
        }
        if (++probes == kMaxProbes) {
          h = kHashSize;  // no room: miss without storing
          break;
        }
        h += step;
        step += 2;
        if (h >= kHashSize) h -= kHashSize;
      }
      if (hit) continue;

      writer.Emit(prefix, width);
      const uint32_t d = next;
      if (d <= kMaxCode) {
        if (h < kHashSize) hashEntries[h] = (d << 20) | key;
        ++next;
      }
      if (d == capacity) {
        if (width < kMaxWidth) {
          ++width;
          capacity <<= 1;
        } else {
          // Dictionary full: clear at the wide width, then reset exactly as at the
          // start, which writes the clear code again at 9 bits.
          writer.Emit(kClearCode, width);
          width = 9;
          capacity = 512;
          next = kFirstFreeCode;
          ResetDictionary();
          writer.Emit(kClearCode, width);
        }
      }
      prefix = c;
    }
    writer.Emit(prefix, width);
  }
  writer.Emit(kEndCode, width);
  uint8_t* end = writer.Finish();

  const uint32_t total = uint32_t(end - work.get());
  std::unique_ptr<uint8_t[]> block(new (std::nothrow) uint8_t[total]);
  if (!block) return nullptr;
  Put32(block.get(), total);
  Put32(block.get() + 4, length);
  Put32(block.get() + 8, 0);
  Put32(block.get() + 12, 0);
  std::memcpy(block.get() + kHeaderSize, work.get() + kHeaderSize, total - kHeaderSize);
  packedLength = total;
  return block;
}
