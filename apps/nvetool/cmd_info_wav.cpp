// nvetool info FILE.wav: the sample format and frame count exactly as NSample::LoadWave reads
// them, or a refusal (exit 1) of a WAV file it cannot load. Files that are not RIFF/WAVE
// are left to the other "info" handlers (-1).
#include <cstdio>
#include <cstring>

#include "command.h"
#include "platform/sample.h"
#include "report.h"

namespace {

bool LooksLikeWave(const char* path) {
  std::FILE* f = std::fopen(path, "rb");
  if (!f) return false;
  unsigned char head[12] = {};
  const size_t n = std::fread(head, 1, sizeof head, f);
  std::fclose(f);
  return n == sizeof head && std::memcmp(head, "RIFF", 4) == 0 &&
         std::memcmp(head + 8, "WAVE", 4) == 0;
}

int RunInfoWav(int argc, char** argv) {
  if (argc < 2 || !LooksLikeWave(argv[1])) return -1;
  NSample sample;
  if (!sample.LoadWave(argv[1])) {
    std::fprintf(
        stderr,
        "nvetool info: %s: cannot load this WAV file (only the canonical 44-byte layout with a "
        "whole data chunk, non-zero channels and bits, loads)\n",
        nvetool::Shown(argv[1]).c_str());
    return 1;
  }
  std::printf("file: %s\nrate: %d\nbits: %d\nchannels: %d\nframes: %d\n",
              nvetool::Shown(argv[1]).c_str(), sample.rate, sample.bits, sample.channels,
              sample.frames);
  return 0;
}

}  // namespace

NVETOOL_COMMAND(info, "info FILE.wav        rate, bits, channels and frames of a WAV sample",
                RunInfoWav);
