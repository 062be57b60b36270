// nvetool info FILE for sound files. A RIFF/WAVE file the sample loader reads shows the
// sample format and frame count exactly as NSample::LoadWave reads them, followed by the
// file's kind. Any other file the audio file reader knows (WAV of other layouts, AIFF,
// FLAC, Ogg Vorbis, ...) shows its kind, rate, channels and frames. A WAV file neither can
// read is refused (exit 1) with both reasons; files that are not sound are left to the other
// "info" handlers (-1).
#include <cstdio>
#include <cstring>
#include <string>

#include "command.h"
#include "platform/audio_file.h"
#include "persist/scoped_file.h"
#include "platform/sample.h"
#include "report.h"

namespace {

bool LooksLikeWave(const char* path) {
  NScopedFile f(path, "rb");
  if (!f) return false;
  unsigned char head[12] = {};
  const size_t n = std::fread(head, 1, sizeof head, f.get());
  return n == sizeof head && std::memcmp(head, "RIFF", 4) == 0 &&
         std::memcmp(head + 8, "WAVE", 4) == 0;
}

int RunInfoWav(int argc, char** argv) {
  if (argc < 2 || !argv[1]) return -1;
  const char* path = argv[1];
  const bool wave = LooksLikeWave(path);
  platform::AudioFileInfo info;
  std::string reason;
  const bool readable = platform::ReadAudioFileInfo(path, &info, &reason);
  if (wave) {
    NSample sample;
    if (sample.LoadWave(path)) {
      std::printf("file: %s\nrate: %d\nbits: %d\nchannels: %d\nframes: %d\n",
                  nvetool::Shown(path).c_str(), sample.rate, sample.bits, sample.channels,
                  sample.frames);
      if (readable) std::printf("format: %s\n", nvetool::Shown(info.kind.c_str()).c_str());
      return 0;
    }
    if (!readable) {
      std::fprintf(stderr, "nvetool info: %s: cannot load this WAV file (%s; %s)\n",
                   nvetool::Shown(path).c_str(), sample.loadProblem,
                   nvetool::Shown(reason.c_str()).c_str());
      return 1;
    }
  } else if (!readable) {
    return -1;
  }
  std::printf("file: %s\nformat: %s\nrate: %d\nchannels: %d\nframes: %lld\n",
              nvetool::Shown(path).c_str(), nvetool::Shown(info.kind.c_str()).c_str(), info.rate,
              info.channels, static_cast<long long>(info.frames));
  return 0;
}

}  // namespace

NVETOOL_COMMAND(info, "info FILE.wav|aiff|flac|ogg   format, rate, channels and frames of a sound",
                RunInfoWav);
