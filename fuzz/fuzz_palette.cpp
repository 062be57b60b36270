// Loads arbitrary PAL files and text palettes.
#include "fuzz_input.h"
#include "imaging/palette.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const char* path = WriteFuzzInput(data, size, ".pal");
  if (!path) return 0;
  NPalette palette;
  palette.LoadPal(path);
  palette.LoadText(path);
  return 0;
}
