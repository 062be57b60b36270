// Little-endian byte (de)serialisation for every stored record: explicit byte order whatever
// the host, never a memcpy of a struct. Get/Put work on bytes the caller has in hand; reading
// from outside data goes through the bounds-checked le::ByteReader (bytes/byte_reader.h).
// ByteWriter writes into a buffer the caller sized for the record.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace le {

inline void Put16(uint8_t* p, uint16_t v) {
  p[0] = uint8_t(v);
  p[1] = uint8_t(v >> 8);
}
inline void Put32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (8 * i));
}
inline void Put64(uint8_t* p, uint64_t v) {
  for (int i = 0; i < 8; ++i) p[i] = uint8_t(v >> (8 * i));
}
inline void PutDouble(uint8_t* p, double d) {
  uint64_t v;
  std::memcpy(&v, &d, 8);
  Put64(p, v);
}
inline uint16_t Get16(const uint8_t* p) { return uint16_t(p[0] | (p[1] << 8)); }
inline uint32_t Get32(const uint8_t* p) {
  return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}
inline uint64_t Get64(const uint8_t* p) {
  return uint64_t(Get32(p)) | (uint64_t(Get32(p + 4)) << 32);
}
inline double GetDouble(const uint8_t* p) {
  uint64_t v = Get64(p);
  double d;
  std::memcpy(&d, &v, 8);
  return d;
}

class ByteWriter {
 public:
  explicit ByteWriter(uint8_t* out) : p_(out) {}
  uint8_t* pos() const { return p_; }
  void U8(uint8_t v) { *p_++ = v; }
  void U16(uint16_t v) {
    Put16(p_, v);
    p_ += 2;
  }
  void U32(uint32_t v) {
    Put32(p_, v);
    p_ += 4;
  }
  void I32(int32_t v) { U32(static_cast<uint32_t>(v)); }
  void Double(double d) {
    PutDouble(p_, d);
    p_ += 8;
  }
  void Bytes(const void* s, size_t n) {
    std::memcpy(p_, s, n);
    p_ += n;
  }

 private:
  uint8_t* p_;
};

}  // namespace le
