// Packs a block with the installed engine's LZW8 coder, unpacks it again and checks that the
// bytes came back; prints the engine's version. Exit status 0 when the round trip holds.
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "nerix_version.h"
#include "persist/lzw8.h"

int main() {
  std::vector<uint8_t> plain(20000);
  for (size_t i = 0; i < plain.size(); ++i) plain[i] = static_cast<uint8_t>((i * 7 + i / 13) % 251);

  auto encoder = std::make_unique<NLzw8Encoder>();
  uint32_t packedLength = 0;
  const auto packed =
      encoder->Encode(plain.data(), static_cast<uint32_t>(plain.size()), packedLength);
  if (!packed || packedLength == 0) {
    std::fprintf(stderr, "packing failed\n");
    return 1;
  }
  auto decoder = std::make_unique<NLzw8Decoder>();
  uint32_t plainLength = 0;
  const auto unpacked = decoder->Decode(packed.get(), packedLength, plainLength);
  if (!unpacked || plainLength != plain.size() ||
      std::memcmp(unpacked.get(), plain.data(), plain.size()) != 0) {
    std::fprintf(stderr, "unpacking failed: %s\n", decoder->ErrorText());
    return 1;
  }
  std::printf("Nerix %s: %zu bytes packed to %u and back\n", NERIX_VERSION_STRING, plain.size(),
              packedLength);
  return 0;
}
