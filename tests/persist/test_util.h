// Helpers for chunk-stream tests: temporary files and little-endian byte building.
#pragma once

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/fourcc.h"

namespace nerix_test {

// A file path unique to the running test, removed when the object goes.
class TempFile {
public:
  explicit TempFile(const char* suffix = ".bin")
  {
    const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string n = std::string(info->test_suite_name()) + "_" + info->name();
    for (char& c : n)
      if (c == '/') c = '_';
    static int serial = 0;  // several files in one test
    path_ = std::string(NERIX_BINARY_DIR) + "/tmp_" + n + "_" + std::to_string(++serial) + suffix;
    std::remove(path_.c_str());
  }
  ~TempFile() { std::remove(path_.c_str()); }
  const char* path() const { return path_.c_str(); }

private:
  std::string path_;
};

inline std::vector<uint8_t> ReadFile(const char* path)
{
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

inline void WriteFile(const char* path, const std::vector<uint8_t>& bytes)
{
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// Appends little-endian words and raw text to a byte array.
struct Bytes {
  std::vector<uint8_t> v;
  Bytes& u32(uint32_t x)
  {
    for (int i = 0; i < 4; ++i) v.push_back(static_cast<uint8_t>(x >> (8 * i)));
    return *this;
  }
  Bytes& text(const char* s)
  {
    while (*s) v.push_back(static_cast<uint8_t>(*s++));
    return *this;
  }
  Bytes& zeros(size_t n)
  {
    v.insert(v.end(), n, 0);
    return *this;
  }
  // A chunk header: tag, size, kind.
  Bytes& chunk(const char* tag, uint32_t size, const char* kind)
  {
    return text(tag).u32(size).text(kind);
  }
  Bytes& end() { return chunk("END ", 12, "NONE"); }
};

inline uint32_t Le32(const std::vector<uint8_t>& b, size_t at)
{
  return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (static_cast<uint32_t>(b[at + 3]) << 24);
}

}  // namespace nerix_test
