// Helpers for tests that write and read chunk files: unique temporary paths, and a scoped
// writer/reader pair around NChunkStream.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <string>
#include <unistd.h>

#include "persist/chunk_stream.h"

inline std::string TempPath(const char* stem) {
  static std::atomic<int> n{0};
  return ::testing::TempDir() + "nerix_" + std::to_string(getpid()) + "_" + stem + "_" +
         std::to_string(n++) + ".nve";
}

// Writes a file through `write(stream)`, then opens it for reading, standing at level 0.
template <class F>
bool WriteThenOpen(const std::string& path, NChunkStream& reader, F write) {
  NChunkStream w("VECTFILE", 0x10000);
  if (!w.Create(path.c_str(), NChunkStream::kNone)) return false;
  write(w);
  if (!w.Close()) return false;
  return reader.Open(path.c_str()) == 1;
}
