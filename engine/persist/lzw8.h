// LZW8 packing of one data block.
//
// A packed block is a 16-byte header (packed length including the header, plain length,
// two zero words; all 32-bit little-endian) followed by a code stream: LZW codes of 9 to 12
// bits written least significant bit first. Codes 0-255 are bytes, 256 clears the
// dictionary, 257 ends the data, 258-4095 are dictionary strings assigned in order.
//
// NLzw8Encoder::Encode packs `length` bytes and returns the whole packed block (trimmed to its
// packed length) with that length in packedLength; null and 0 when memory runs out. The same
// input always gives the same bytes. An empty input packs to a clear and an end code.
//
// NLzw8Decoder::Decode unpacks a block of `blockLength` bytes into a new buffer of
// plainLength + 1 bytes and returns it with the plain length from the header. Blocks come from
// files: any malformed block (bad lengths, a plain length beyond what the stream could yield,
// a stream not starting with a clear code, a first code after a clear that is not a byte, a
// code that is not yet defined, a stream without its end code, more or fewer bytes than the
// plain length) gives null and 0. The unused bytes of the block past its packed length and
// the padding bits after the end code are not looked at. ErrorText says why a block was
// refused.
//
// Each object carries fixed tables of 16-25 KB (the encoder also borrows a 2 MB table per
// thread); make it on the heap, one per block or reused. The caller owns the returned
// buffers. Portable C++, no other engine code.
#pragma once

#include <cstdint>
#include <memory>

class NLzw8Encoder {
 public:
  NLzw8Encoder() = default;
  ~NLzw8Encoder();
  NLzw8Encoder(const NLzw8Encoder&) = delete;
  NLzw8Encoder& operator=(const NLzw8Encoder&) = delete;

  std::unique_ptr<uint8_t[]> Encode(const uint8_t* data, uint32_t length, uint32_t& packedLength);

 private:
  static constexpr uint32_t kCodeCount = 4096;

  void EmptyDictionary(uint32_t next);

  // The dictionary as a direct table: one entry per (prefix, byte), the code of that string
  // or 0 when it has none, so a lookup is one load with no probe sequence behind it (the
  // entry's place depends on the inner loop packing the dictionary, lzw8_pack_loop.h). The
  // 2 MB table is taken on first use from a spare kept per thread and handed back on
  // destruction; it is all zero between dictionaries, emptied through slotOf rather than
  // cleared whole.
  uint16_t* child = nullptr;
  uint32_t slotOf[kCodeCount];  // per assigned code: the child entry that holds it
};

class NLzw8Decoder {
 public:
  std::unique_ptr<uint8_t[]> Decode(const uint8_t* block, uint32_t blockLength,
                                    uint32_t& plainLength);

  // Why the last Decode refused its block ("" after a success), for messages to the user.
  const char* ErrorText() const { return errorText; }

 private:
  static constexpr uint32_t kCodeCount = 4096;

  // Every dictionary string is a run of bytes already written to the output, so an entry
  // is just where that run starts and how long it is.
  uint32_t stringStart[kCodeCount];
  uint16_t stringLength[kCodeCount];
  const char* errorText = "";
};
