// FourCC: a 32-bit tag made of four ASCII characters, the first character in the least
// significant byte. Stored little-endian in a file, "FRAM" reads F, R, A, M; in memory a tag
// compares as one integer. Tags of fewer than four letters are padded with spaces, so
// MakeFourCC("BMP") == MakeFourCC("BMP ").
//
//   constexpr FourCC kFrame = MakeFourCC("FRAM");
//   constexpr FourCC kEnd = "END "_fourcc;
#pragma once

#include <cstddef>
#include <cstdint>

using FourCC = uint32_t;

// From a string literal of one to four characters; missing characters become spaces.
template <std::size_t N>
constexpr FourCC MakeFourCC(const char (&s)[N]) {
  static_assert(N >= 2 && N <= 5, "a FourCC has one to four characters");
  FourCC v = 0;
  for (std::size_t i = 0; i < 4; ++i) {
    const unsigned char c = i + 1 < N ? static_cast<unsigned char>(s[i]) : ' ';
    v |= static_cast<FourCC>(c) << (8 * i);
  }
  return v;
}

// "TAG "_fourcc: the same as MakeFourCC for literals of one to four characters. A literal of
// another length is a compile-time error where the result is used in a constant expression.
consteval FourCC operator""_fourcc(const char* s, std::size_t n) {
  if (n < 1 || n > 4) throw "a FourCC has one to four characters";
  FourCC v = 0;
  for (std::size_t i = 0; i < 4; ++i) {
    const unsigned char c = i < n ? static_cast<unsigned char>(s[i]) : ' ';
    v |= static_cast<FourCC>(c) << (8 * i);
  }
  return v;
}

// Writes the four characters and a terminating zero into out (5 bytes); returns out.
// Bytes outside printable ASCII are shown as '.', so a tag from a damaged file prints safely.
inline char* FourCCToString(FourCC tag, char out[5]) {
  for (int i = 0; i < 4; ++i) {
    const unsigned char c = static_cast<unsigned char>(tag >> (8 * i));
    out[i] = (c >= 0x20 && c < 0x7f) ? static_cast<char>(c) : '.';
  }
  out[4] = 0;
  return out;
}
