// Files of a test: unique temporary paths, and whole files read and written as bytes.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace nerix_test {

// A world-file path in the test temporary folder, unique to this process and call.
inline std::string TempPath(const char* stem) {
  static std::atomic<int> n{0};
  return ::testing::TempDir() + "nerix_" + std::to_string(getpid()) + "_" + stem + "_" +
         std::to_string(n++) + ".nve";
}

// A file path unique to the running test, removed when the object goes.
class TempFile {
 public:
  explicit TempFile(const char* suffix = ".bin") {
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

// The whole file; empty when it cannot be read.
inline std::vector<uint8_t> ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

inline void WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
}

}  // namespace nerix_test
