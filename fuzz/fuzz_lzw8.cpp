// Decodes arbitrary blocks; and packs the input, which must unpack to itself.
#include <cstdlib>
#include <cstring>
#include <memory>

#include "persist/lzw8.h"

// Decodes the raw input with its result ignored, then requires a pack and unpack round trip to
// match, aborting so that libFuzzer records a failure.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto decoder = std::make_unique<NLzw8Decoder>();
  uint32_t plain = 0;
  decoder->Decode(data, static_cast<uint32_t>(size), plain);

  auto encoder = std::make_unique<NLzw8Encoder>();
  uint32_t packedLength = 0;
  auto packed = encoder->Encode(data, static_cast<uint32_t>(size), packedLength);
  if (!packed) std::abort();
  // Reuses the decoder, so leftovers from the first block must not matter.
  auto unpacked = decoder->Decode(packed.get(), packedLength, plain);
  if (!unpacked || plain != size || (size && std::memcmp(unpacked.get(), data, size))) std::abort();
  return 0;
}
