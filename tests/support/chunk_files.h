// Chunk files written and read back in one step, for tests of what objects store.
#pragma once

#include <string>

#include "persist/chunk_stream.h"
#include "support/test_files.h"

namespace nerix_test {

// Writes a file through `write(stream)`, then opens it for reading, standing at level 0.
template <class F>
bool WriteThenOpen(const std::string& path, NChunkStream& reader, F write) {
  NChunkStream w("VECTFILE", 0x10000);
  if (!w.Create(path.c_str(), NChunkStream::kNone)) return false;
  write(w);
  if (!w.Close()) return false;
  return reader.Open(path.c_str()) == 1;
}

}  // namespace nerix_test
