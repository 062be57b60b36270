// N3DSByteReader: a bounds-checked little-endian reader over one 3DS file held in memory.
//
// Every read names the bytes it wants and fails (returns false, moving nothing) when they are
// not all there before the reader's limit. The limit is the end of the chunk being handled,
// so a handler can never read into its neighbours or past the file, whatever the counts in the
// file say. Values are assembled byte by byte, so the host's byte order and alignment never
// matter.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "bytes/le_bytes.h"

class N3DSByteReader {
 public:
  N3DSByteReader(const uint8_t* data, size_t limit, size_t position = 0)
      : data_(data), limit_(limit), pos_(position <= limit ? position : limit) {}

  size_t Position() const { return pos_; }
  size_t Limit() const { return limit_; }
  size_t Remaining() const { return limit_ - pos_; }
  const uint8_t* Here() const { return data_ + pos_; }
  const uint8_t* Data() const { return data_; }

  // Moves to an absolute offset; false (and no move) past the limit.
  bool Seek(size_t offset) {
    if (offset > limit_) return false;
    pos_ = offset;
    return true;
  }
  bool Skip(size_t count) {
    if (count > Remaining()) return false;
    pos_ += count;
    return true;
  }
  // True when count records of size bytes each fit before the limit (the product cannot
  // overflow: count is at most 65535 in this format and size small, but stay exact anyway).
  bool Has(size_t count, size_t size) const { return size == 0 || count <= Remaining() / size; }

  bool U8(uint8_t& out) {
    if (Remaining() < 1) return false;
    out = data_[pos_++];
    return true;
  }
  bool U16(uint16_t& out) {
    if (Remaining() < 2) return false;
    out = Peek16(data_ + pos_);
    pos_ += 2;
    return true;
  }
  bool U32(uint32_t& out) {
    if (Remaining() < 4) return false;
    out = Peek32(data_ + pos_);
    pos_ += 4;
    return true;
  }
  bool F32(float& out) {
    uint32_t bits;
    if (!U32(bits)) return false;
    out = FloatFromBits(bits);
    return true;
  }

  // Unchecked decoding of bytes the caller has already checked with Has().
  static uint16_t Peek16(const uint8_t* p) { return le::Get16(p); }
  static uint32_t Peek32(const uint8_t* p) { return le::Get32(p); }
  static float PeekF32(const uint8_t* p) { return FloatFromBits(Peek32(p)); }
  static float FloatFromBits(uint32_t bits) {
    float f;
    static_assert(sizeof f == sizeof bits, "IEEE 754 single precision expected");
    std::memcpy(&f, &bits, sizeof f);  // a value copy, not a struct layout
    return f;
  }

 private:
  const uint8_t* data_;
  size_t limit_;
  size_t pos_;
};
