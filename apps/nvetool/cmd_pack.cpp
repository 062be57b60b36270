// nvetool pack IN OUT / nvetool unpack IN OUT: an LZW8 block (16-byte header and code
// stream) made from a plain file, or a plain file made from such a block.
//
// The output replaces OUT as a whole (persist/file_replacement.h): a refused input, a failed
// write or a kill leaves OUT as it was, and concurrent runs to one OUT end with one result.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <string>

#include "bytes/le_bytes.h"
#include "bytes/memory_budget.h"
#include "command.h"
#include "persist/file_replacement.h"
#include "persist/lzw8.h"
#include "persist/scoped_file.h"
#include "report.h"

namespace {

// Reads a whole file of at most 4 GB - 1 bytes (lengths in an LZW8 block are 32-bit).
bool ReadWholeFile(const char* path, std::unique_ptr<uint8_t[]>& bytes, uint32_t& length,
                   std::string& why) {
  NScopedFile file(path, "rb");
  if (!file) {
    why = std::strerror(errno);
    return false;
  }
  std::FILE* f = file.get();
  long size = -1;
  if (std::fseek(f, 0, SEEK_END) == 0) size = std::ftell(f);
  bool ok = size >= 0 && std::fseek(f, 0, SEEK_SET) == 0;
  if (!ok) why = "cannot determine its length";
  if (ok && size > 0xFFFFFFFEL) {
    why = "larger than 4 GB";
    ok = false;
  }
  if (ok && !FitsMemoryBudget(uint64_t(size))) {
    why = OverBudgetText("file", uint64_t(size));
    ok = false;
  }
  if (ok) {
    bytes.reset(new (std::nothrow) uint8_t[static_cast<size_t>(size) + 1]);
    if (!bytes) {
      why = "out of memory";
      ok = false;
    }
  }
  if (ok && std::fread(bytes.get(), 1, static_cast<size_t>(size), f) != static_cast<size_t>(size)) {
    why = "read error";
    ok = false;
  }
  if (ok) length = static_cast<uint32_t>(size);
  return ok;
}

bool WriteWholeFile(const char* path, const uint8_t* bytes, uint32_t length, std::string& why) {
  return ReplaceFileContents(path, bytes, length, &why) == 1;
}

int Usage(const char* command) {
  std::fprintf(stderr, "usage: nvetool %s IN OUT\n", command);
  return 2;
}

int RunPack(int argc, char** argv) {
  if (argc != 3) return Usage("pack");
  std::unique_ptr<uint8_t[]> plain;
  uint32_t plainLength = 0;
  std::string why;
  if (!ReadWholeFile(argv[1], plain, plainLength, why)) {
    std::fprintf(stderr, "nvetool pack: %s: %s\n", nvetool::Shown(argv[1]).c_str(), why.c_str());
    return 1;
  }
  std::unique_ptr<NLzw8Encoder> encoder(new (std::nothrow) NLzw8Encoder);
  uint32_t packedLength = 0;
  std::unique_ptr<uint8_t[]> packed;
  if (encoder) packed = encoder->Encode(plain.get(), plainLength, packedLength);
  if (!packed) {
    std::fprintf(stderr, "nvetool pack: %s: cannot pack (out of memory)\n",
                 nvetool::Shown(argv[1]).c_str());
    return 1;
  }
  if (!WriteWholeFile(argv[2], packed.get(), packedLength, why)) {
    std::fprintf(stderr, "nvetool pack: %s\n", nvetool::Shown(why.c_str()).c_str());
    return 1;
  }
  return 0;
}

int RunUnpack(int argc, char** argv) {
  if (argc != 3) return Usage("unpack");
  std::unique_ptr<uint8_t[]> block;
  uint32_t blockLength = 0;
  std::string why;
  if (!ReadWholeFile(argv[1], block, blockLength, why)) {
    std::fprintf(stderr, "nvetool unpack: %s: %s\n", nvetool::Shown(argv[1]).c_str(), why.c_str());
    return 1;
  }
  // The plain length is the block's own claim: checked against the budget before the decoder
  // makes room for it.
  if (blockLength >= 8 && !FitsMemoryBudget(le::Get32(block.get() + 4))) {
    std::fprintf(stderr, "nvetool unpack: %s: %s; nothing written\n",
                 nvetool::Shown(argv[1]).c_str(),
                 OverBudgetText("plain data", le::Get32(block.get() + 4)));
    return 1;
  }
  std::unique_ptr<NLzw8Decoder> decoder(new (std::nothrow) NLzw8Decoder);
  uint32_t plainLength = 0;
  std::unique_ptr<uint8_t[]> plain;
  if (decoder) plain = decoder->Decode(block.get(), blockLength, plainLength);
  if (!plain) {
    std::fprintf(stderr, "nvetool unpack: %s: not a valid LZW8 block; nothing written\n",
                 nvetool::Shown(argv[1]).c_str());
    return 1;
  }
  if (!WriteWholeFile(argv[2], plain.get(), plainLength, why)) {
    std::fprintf(stderr, "nvetool unpack: %s\n", nvetool::Shown(why.c_str()).c_str());
    return 1;
  }
  return 0;
}

}  // namespace

NVETOOL_COMMAND(pack, "pack IN OUT          pack a plain file into an LZW8 block", RunPack);
NVETOOL_COMMAND(unpack, "unpack IN OUT        unpack an LZW8 block into a plain file", RunUnpack);
