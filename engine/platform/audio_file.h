// Audio files of any common kind (WAV of every layout, AIFF, FLAC, Ogg Vorbis, ...) read
// through libsndfile, for the file input and for `nvetool info`.
//
// Contract:
// - ReadAudioFileInfo fills the file's kind, rate, channels and frame count; false with a
//   reason ("not an audio file: ...", "0 channels", ...) when the file cannot be played.
// - ReadAudioFile reads the whole file as interleaved signed 16-bit values, at most
//   kMaxAudioFileValues of them; a longer file is refused with a reason before anything is
//   allocated for it. Files with more than kMaxAudioFileChannels channels, no frames, or a
//   rate outside 1 ... 384000 are refused too.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace platform {

constexpr int kMaxAudioFileChannels = 8;
constexpr int64_t kMaxAudioFileValues = int64_t{64} << 20;  // 128 MiB of 16-bit values

struct AudioFileInfo {
  std::string kind;  // "WAV (Microsoft), Signed 16 bit PCM", ...
  int rate = 0;
  int channels = 0;
  int64_t frames = 0;
};

bool ReadAudioFileInfo(const char* path, AudioFileInfo* info, std::string* reason);
bool ReadAudioFile(const char* path, std::vector<int16_t>* values, AudioFileInfo* info,
                   std::string* reason);

}  // namespace platform
