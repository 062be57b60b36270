// le::ByteReader: the one bounds-checked little-endian reader of every binary format (chunk
// streams, object and list records, PCX headers, 3DS files).
//
// It reads from a window [position, limit) of a buffer. Every read names the bytes it wants;
// when they are not all there before the limit it moves nothing and fails. Two forms share one
// rule:
//   - bool U16(uint16_t& out) and the like report each failure, for parsers that stop at the
//     first short field (3DS chunks);
//   - uint16_t U16() and the like yield 0 on failure, for parsers that read a whole record and
//     check ok() once at the end.
// Any failed read, in either form, clears ok() for good. Values are assembled byte by byte, so
// the host's byte order and alignment never matter, and no count from a file can move the
// reader outside its window.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "bytes/le_bytes.h"

namespace le {

class ByteReader {
 public:
  ByteReader(const uint8_t* data, size_t limit, size_t position = 0)
      : data_(data), limit_(data ? limit : 0), pos_(position <= limit_ ? position : limit_) {}

  bool ok() const { return ok_; }
  size_t Position() const { return pos_; }
  size_t Limit() const { return limit_; }
  size_t Remaining() const { return limit_ - pos_; }
  const uint8_t* Here() const { return data_ + pos_; }
  const uint8_t* Data() const { return data_; }

  // Moves to an absolute offset; false (and no move) past the limit.
  bool Seek(size_t offset) { return Check(offset <= limit_) && (pos_ = offset, true); }
  bool Skip(size_t count) { return Check(count <= Remaining()) && (pos_ += count, true); }
  // True when count records of size bytes each fit before the limit (exact: no product is
  // formed, so no count can overflow it). Asking does not fail the reader.
  bool Has(size_t count, size_t size) const { return size == 0 || count <= Remaining() / size; }

  // The next n bytes, or null (nothing moved) when fewer remain.
  const uint8_t* Take(size_t n) {
    if (!Check(n <= Remaining())) return nullptr;
    const uint8_t* p = data_ + pos_;
    pos_ += n;
    return p;
  }

  bool U8(uint8_t& out) {
    return Read(out, 1, [](const uint8_t* p) { return p[0]; });
  }
  bool U16(uint16_t& out) { return Read(out, 2, Get16); }
  bool U32(uint32_t& out) { return Read(out, 4, Get32); }
  bool F32(float& out) { return Read(out, 4, PeekF32); }
  bool Double(double& out) { return Read(out, 8, GetDouble); }

  uint8_t U8() { return Value<uint8_t>(&ByteReader::U8); }
  uint16_t U16() { return Value<uint16_t>(&ByteReader::U16); }
  uint32_t U32() { return Value<uint32_t>(&ByteReader::U32); }
  int32_t I32() { return static_cast<int32_t>(U32()); }
  float F32() { return Value<float>(&ByteReader::F32); }
  double Double() { return Value<double>(&ByteReader::Double); }

  // Unchecked decoding of bytes the caller has already checked (with Has or Take).
  static uint16_t Peek16(const uint8_t* p) { return Get16(p); }
  static uint32_t Peek32(const uint8_t* p) { return Get32(p); }
  static float PeekF32(const uint8_t* p) { return FloatFromBits(Get32(p)); }
  static float FloatFromBits(uint32_t bits) {
    float f;
    static_assert(sizeof f == sizeof bits, "IEEE 754 single precision expected");
    std::memcpy(&f, &bits, sizeof f);  // a value copy, not a struct layout
    return f;
  }

 private:
  bool Check(bool fits) {
    if (!fits) ok_ = false;
    return fits;
  }
  template <class T, class Decode>
  bool Read(T& out, size_t n, Decode decode) {
    const uint8_t* p = Take(n);
    if (!p) return false;
    out = static_cast<T>(decode(p));
    return true;
  }
  template <class T>
  T Value(bool (ByteReader::*read)(T&)) {
    T v{};
    return (this->*read)(v) ? v : T{};
  }

  const uint8_t* data_;
  size_t limit_;
  size_t pos_;
  bool ok_ = true;
};

}  // namespace le
