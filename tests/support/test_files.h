// Files of a test: the one way tests name temporary files and folders (TempPath for a path,
// TempFile for a file removed at the end, TempFolder for a folder of the test's own), and
// whole files read and written as bytes. CTest runs test programs in parallel, so every name
// carries the process id or the test's name.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace nerix_test {

// A path in the test temporary folder, unique to this process and call: "nerix_PID_STEM_N"
// and the suffix (a world file's by default; "" for a folder, "/" to append names to).
inline std::string TempPath(const std::string& stem, const std::string& suffix = ".nve") {
  static std::atomic<int> n{0};
  return ::testing::TempDir() + "nerix_" + std::to_string(getpid()) + "_" + stem + "_" +
         std::to_string(n++) + suffix;
}

// Everything TempPath named in this process is removed when the process ends, so test runs
// leave nothing in the temporary folder. A forked child ends with its own process id and so
// never removes its parent's files.
class TempPathSweep {
 public:
  ~TempPathSweep() {
    const std::string prefix = "nerix_" + std::to_string(getpid()) + "_";
    std::error_code ec;
    std::vector<std::filesystem::path> mine;
    for (const auto& e : std::filesystem::directory_iterator(::testing::TempDir(), ec))
      if (e.path().filename().string().rfind(prefix, 0) == 0) mine.push_back(e.path());
    for (const auto& p : mine) {
      // A test may have taken the write permission away from a folder of its own.
      std::filesystem::permissions(p, std::filesystem::perms::owner_all,
                                   std::filesystem::perm_options::add, ec);
      std::filesystem::remove_all(p, ec);
    }
  }
};
inline TempPathSweep tempPathSweep;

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
// A new empty folder in the test temporary folder, removed with everything in it at the end
// (made writable first, for tests that take the write permission away). path is empty when
// the folder could not be made.
class TempFolder {
 public:
  explicit TempFolder(const char* stem = "folder") {
    std::string pattern = ::testing::TempDir() + "nerix_" + stem + "_XXXXXX";
    if (mkdtemp(pattern.data())) path = pattern;
  }
  ~TempFolder() {
    if (path.empty()) return;
    std::error_code ec;
    std::filesystem::permissions(path, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ec);
    std::filesystem::remove_all(path, ec);
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  // A path inside the folder.
  std::string File(const std::string& name) const { return path + "/" + name; }
  std::string operator/(const std::string& name) const { return File(name); }

  std::string path;
};

// The names in a folder, sorted, without "." and "..".
inline std::vector<std::string> FolderEntries(const std::string& dir) {
  std::vector<std::string> names;
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator(dir, ec))
    names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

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
