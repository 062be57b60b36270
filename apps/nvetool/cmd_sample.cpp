// nvetool sample OUT: writes a small well-formed chunk file in the world-file framing
// (signature "VECTFILE", header value 0x10000, one "MAIN" container holding a few objects, a
// list-style container and one "LZW8" data chunk), to show and check the chunk tools.
#include <cstdio>
#include <vector>

#include "command.h"
#include "core/object.h"
#include "persist/chunk_stream.h"
#include "report.h"

namespace {

int WriteSample(const char* path) {
  NChunkStream s("VECTFILE", 0x10000);
  if (!s.Create(path, NChunkStream::kNone)) return 0;
  int ok = s.BeginChunk(NChunkStream::kMain, NChunkStream::kSubs);

  NObject info("sample world", MakeFourCC("INFO"));
  ok = ok && info.Write(s, MakeFourCC("HEAD"));

  // A list of two objects with one empty slot between them.
  NObject camera("camera", MakeFourCC("CAM "));
  NObject light("light", MakeFourCC("LIGH"));
  light.flags = 0x3;
  const uint8_t skip[4] = {1, 0, 0, 0};
  ok = ok && s.BeginChunk(MakeFourCC("LIST"), NChunkStream::kSubs) &&
       camera.Write(s, MakeFourCC("ENTR")) &&
       s.BeginChunk(MakeFourCC("SKIP"), NChunkStream::kNone) && s.WriteBlock(skip, 4) &&
       s.EndChunk() && light.Write(s, MakeFourCC("ENTR")) && s.EndChunk();

  // 8 KB of gradient picture data, packed.
  std::vector<uint8_t> picture(128 * 64);
  for (size_t y = 0; y < 64; ++y)
    for (size_t x = 0; x < 128; ++x) picture[y * 128 + x] = static_cast<uint8_t>(x + y * 2);
  ok = ok && s.BeginChunk(MakeFourCC("DATA"), NChunkStream::kLzw8) &&
       s.WriteBlock(picture.data(), static_cast<uint32_t>(picture.size())) == picture.size() &&
       s.EndChunk();

  ok = ok && s.EndChunk();
  const int closed = s.Close();
  return ok && closed;
}

int RunSample(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: nvetool sample OUT\n");
    return 2;
  }
  if (!WriteSample(argv[1])) {
    std::fprintf(stderr, "nvetool sample: %s: cannot write the sample file\n",
                 nvetool::Shown(argv[1]).c_str());
    std::remove(argv[1]);
    return 1;
  }
  return 0;
}

}  // namespace

NVETOOL_COMMAND(sample, "sample OUT           write a small sample chunk file", RunSample);
