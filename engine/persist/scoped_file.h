// NScopedFile: the one owner of a C stdio file in the engine and its tools. The file is closed
// on every path out of the scope that opened it; a writer calls Close() itself, because only
// fclose's result says whether everything buffered reached the file.
//
//   NScopedFile f(path, "rb");
//   if (!f) return 0;
//   std::fread(buffer, 1, n, f.get());
#pragma once

#include <cstdio>
#include <utility>

class NScopedFile {
 public:
  NScopedFile() = default;
  explicit NScopedFile(std::FILE* file) : file_(file) {}
  NScopedFile(const char* path, const char* mode)
      : file_(path && mode ? std::fopen(path, mode) : nullptr) {}
  ~NScopedFile() {
    if (file_) std::fclose(file_);
  }
  NScopedFile(const NScopedFile&) = delete;
  NScopedFile& operator=(const NScopedFile&) = delete;
  NScopedFile(NScopedFile&& other) noexcept : file_(std::exchange(other.file_, nullptr)) {}
  NScopedFile& operator=(NScopedFile&& other) noexcept {
    if (this != &other) {
      if (file_) std::fclose(file_);
      file_ = std::exchange(other.file_, nullptr);
    }
    return *this;
  }

  std::FILE* get() const { return file_; }
  explicit operator bool() const { return file_ != nullptr; }

  // Closes now: true when a file was open and everything written to it was flushed and closed
  // without error.
  bool Close() {
    std::FILE* f = std::exchange(file_, nullptr);
    return f && std::fclose(f) == 0;
  }

 private:
  std::FILE* file_ = nullptr;
};
