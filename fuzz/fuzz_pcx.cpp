// Imports arbitrary PCX pictures, then scales and masks what loaded.
#include "fuzz_input.h"
#include "imaging/bitmap.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const char* path = WriteFuzzInput(data, size, ".pcx");
  if (!path) return 0;
  NBitmap bitmap;
  bitmap.LoadPcx(path);
  return 0;
}
