// Walks every chunk of an arbitrary chunk-stream file, entering containers and reading blocks.
#include "fuzz_input.h"
#include "persist/chunk_stream.h"

// Reads chunks in file order, recursing into containers and reading the others as blocks, until an
// end tag or a zero tag closes the level.
static void Walk(NChunkStream& s, int& budget) {
  // Shared by reference across all levels, so 100000 allows 99999 chunks in total, not per
  // container.
  while (--budget > 0) {
    FourCC tag = s.NextChunk();
    if (!tag || tag == NChunkStream::kEnd) return;
    if (s.Current().kind == NChunkStream::kSubs) {
      Walk(s, budget);
    } else {
      std::unique_ptr<uint8_t[]> block;
      s.ReadBlock(block);
      s.EndChunk();
    }
  }
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const char* path = WriteFuzzInput(data, size, ".nve");
  NChunkStream s;
  if (path && s.Open(path)) {
    int budget = 100000;
    Walk(s, budget);
    s.Close();
  }
  return 0;
}
