// The engine's readers take file paths, so each fuzz input is written to a file in memory
// (/dev/shm) first. One file per process and extension; libFuzzer runs inputs one at a time.
#pragma once

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>

inline const char* WriteFuzzInput(const uint8_t* data, size_t size, const char* extension) {
  static std::string path;
  path = "/dev/shm/nerix-fuzz-" + std::to_string(getpid()) + extension;
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return nullptr;
  if (size) std::fwrite(data, 1, size, f);
  std::fclose(f);
  return path.c_str();
}
