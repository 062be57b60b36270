/*
 * Reads audio files through libsndfile, either the header alone or the whole sound as interleaved
 * 16-bit values. Both public functions go through Open, which fills the info and applies the
 * channel and rate limits; the full read then adds its own limits on length and emptiness. The
 * file handle is owned by a unique_ptr, so each early return closes it.
 */
#include "platform/audio_file.h"

#include <sndfile.h>

#include <memory>

namespace platform {

namespace {

// unique_ptr calls its deleter only for a non-null pointer, so sf_close never gets null here.
struct FileCloser {
  void operator()(SNDFILE* f) const { sf_close(f); }
};
using SoundFile = std::unique_ptr<SNDFILE, FileCloser>;

std::string KindOf(int format) {
  // A libsndfile format word packs the container type and the sample encoding into separate bit
  // fields, so each is masked out and looked up on its own. The lookup needs no open file, hence
  // the null handle. A failed lookup leaves its part out, and "unknown" remains only when both
  // fail.
  SF_FORMAT_INFO major{};
  major.format = format & SF_FORMAT_TYPEMASK;
  SF_FORMAT_INFO minor{};
  minor.format = format & SF_FORMAT_SUBMASK;
  std::string kind;
  if (sf_command(nullptr, SFC_GET_FORMAT_INFO, &major, sizeof major) == 0 && major.name)
    kind = major.name;
  if (sf_command(nullptr, SFC_GET_FORMAT_INFO, &minor, sizeof minor) == 0 && minor.name)
    kind += (kind.empty() ? "" : ", ") + std::string(minor.name);
  return kind.empty() ? "unknown" : kind;
}

SoundFile Open(const char* path, AudioFileInfo* info, std::string* reason) {
  SF_INFO sf{};
  if (!path) {
    *reason = "no file name";
    return nullptr;
  }
  SoundFile file(sf_open(path, SFM_READ, &sf));
  if (!file) {
    *reason = std::string("not a readable audio file (") + sf_strerror(nullptr) + ")";
    return nullptr;
  }
  // Filled in before the limits are checked, so a caller can still show the rate and channels of a
  // refused file.
  info->kind = KindOf(sf.format);
  info->rate = sf.samplerate;
  info->channels = sf.channels;
  info->frames = sf.frames;
  if (sf.channels < 1 || sf.channels > kMaxAudioFileChannels) {
    *reason = std::to_string(sf.channels) + " channels (1 ... " +
              std::to_string(kMaxAudioFileChannels) + " play)";
    return nullptr;
  }
  if (sf.samplerate < 1 || sf.samplerate > 384000) {
    *reason = "a rate of " + std::to_string(sf.samplerate) + " frames per second";
    return nullptr;
  }
  return file;
}

}  // namespace

bool ReadAudioFileInfo(const char* path, AudioFileInfo* info, std::string* reason) {
  return Open(path, info, reason) != nullptr;
}

bool ReadAudioFile(const char* path, std::vector<int16_t>* values, AudioFileInfo* info,
                   std::string* reason) {
  SoundFile file = Open(path, info, reason);
  if (!file) return false;
  values->clear();
  // The header's frame count is a claim: the reading stops at what is really there, and
  // the claim only bounds what is reserved up front.
  const int64_t claimed = info->frames > 0 && info->frames < SF_COUNT_MAX / kMaxAudioFileChannels
                              ? info->frames * info->channels
                              : 0;
  // A frame count below SF_COUNT_MAX / 8 cannot overflow when multiplied by at most 8 channels; a
  // claim outside that range counts as 0 and leaves the limit to the loop. For stereo the limit of
  // 67108864 values is 33554432 frames.
  if (claimed > kMaxAudioFileValues) {
    *reason = "too long (" + std::to_string(info->frames) + " frames)";
    return false;
  }
  values->reserve(static_cast<size_t>(claimed));
  // Float files are read as full-scale integers, not cast value by value.
  sf_command(file.get(), SFC_SET_SCALE_FLOAT_INT_READ, nullptr, SF_TRUE);
  constexpr sf_count_t kChunkFrames = 4096;
  std::vector<int16_t> chunk(static_cast<size_t>(kChunkFrames) * info->channels);
  for (;;) {
    // Counts frames, not values: 4096 stereo frames fill 8192 values of the chunk.
    const sf_count_t got = sf_readf_short(file.get(), chunk.data(), kChunkFrames);
    if (got <= 0) break;
    const size_t n = static_cast<size_t>(got) * info->channels;
    if (static_cast<int64_t>(values->size() + n) > kMaxAudioFileValues) {
      *reason = "too long";
      values->clear();
      return false;
    }
    values->insert(values->end(), chunk.begin(), chunk.begin() + static_cast<ptrdiff_t>(n));
  }
  // Replaces the header's claim with the number of frames really read.
  info->frames = static_cast<int64_t>(values->size()) / info->channels;
  if (info->frames == 0) {
    *reason = "no sound in it (0 frames)";
    return false;
  }
  return true;
}

}  // namespace platform
