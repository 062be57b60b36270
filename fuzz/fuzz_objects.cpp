// Reads each top-level chunk of an arbitrary chunk file as one of the engine's persisted
// classes, chosen by the chunk's tag, so that every class reader meets hostile chunks.
#include <memory>

#include "core/info_object.h"
#include "core/knot.h"
#include "core/list.h"
#include "core/tree.h"
#include "fuzz_input.h"
#include "imaging/bitmap.h"
#include "imaging/palette.h"
#include "persist/chunk_stream.h"
#include "platform/sample.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const char* path = WriteFuzzInput(data, size, ".nve");
  NChunkStream s;
  if (!path || !s.Open(path)) return 0;
  for (int i = 0; i < 64; ++i) {
    FourCC tag = s.NextChunk();
    if (!tag || tag == NChunkStream::kEnd) break;
    std::unique_ptr<NObject> object;
    switch (tag % 8) {
      case 0:
        object = std::make_unique<NBitmap>();
        break;
      case 1:
        object = std::make_unique<NPalette>();
        break;
      case 2:
        object = std::make_unique<NList<NObject, 2048>>();
        break;
      case 3:
        object = std::make_unique<NList<NBitmap, 2048>>();
        break;
      case 4:
        object = std::make_unique<NTree<NKnot<NObject>>>();
        break;
      case 5:
        object = std::make_unique<NInfoObject>();
        break;
      case 6:
        object = std::make_unique<NSample>();
        break;
      default:
        object = std::make_unique<NObject>(tag);
        break;
    }
    if (!object->Read(s)) break;
  }
  s.Close();
  return 0;
}
