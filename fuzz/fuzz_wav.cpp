// Loads arbitrary files as WAV sound.
#include "fuzz_input.h"
#include "platform/sample.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const char* path = WriteFuzzInput(data, size, ".wav");
  if (!path) return 0;
  NSample sample;
  sample.LoadWave(path);
  return 0;
}
