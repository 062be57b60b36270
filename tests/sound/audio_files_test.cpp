// Audio files of every common kind through the file input: each plays at the tone's period
// in the sample's format, or the open fails and says why. The files are made here with
// libsndfile (and byte by byte for the damaged ones), never shipped. Also the sample loader's
// chunk walk and nvetool info on such files.
#include <gtest/gtest.h>
#include <sndfile.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/classic_mode.h"
#include "platform/audio_file.h"
#include "platform/sample.h"
#include "platform/sound_input.h"
#include "platform/sound_input_choice.h"
#include "support/message_pump.h"
#include "support/nvetool.h"
#include "wav_util.h"

namespace {

constexpr int kToneHz = 441;
constexpr int kFileRate = 44100;

// One second of a 441 Hz sine, written by libsndfile in `format`; the path.
std::string WriteTone(const std::string& name, int format, int channels = 1) {
  const std::string path = WriteFile(name, {});
  SF_INFO info{};
  info.samplerate = kFileRate;
  info.channels = channels;
  info.format = format;
  SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
  EXPECT_NE(f, nullptr) << name << ": " << sf_strerror(nullptr);
  if (!f) return path;
  std::vector<float> values(static_cast<size_t>(kFileRate) * channels);
  for (int i = 0; i < kFileRate; ++i)
    for (int c = 0; c < channels; ++c)
      values[static_cast<size_t>(i) * channels + c] =
          0.6f * static_cast<float>(std::sin(2 * M_PI * kToneHz * i / double(kFileRate)));
  sf_writef_float(f, values.data(), kFileRate);
  sf_close(f);
  return path;
}

// A 16-bit mono tone WAV whose "fmt " is followed by a "LIST" chunk (as encoders write)
// and an odd-sized chunk with its pad byte before "data".
std::vector<uint8_t> ToneWithListChunk() {
  std::vector<uint8_t> data;
  for (int i = 0; i < kFileRate; ++i) {
    const int v = static_cast<int>(std::lround(16000 * std::sin(2 * M_PI * kToneHz * i / 44100.0)));
    data.push_back(static_cast<uint8_t>(v & 0xFF));
    data.push_back(static_cast<uint8_t>((v >> 8) & 0xFF));
  }
  std::vector<uint8_t> wav = MakeWav(1, kFileRate, 16, static_cast<uint32_t>(data.size()), data);
  const std::vector<uint8_t> extra = {'L', 'I', 'S', 'T', 12,  0, 0,   0,   'I', 'N', 'F',
                                      'O', 'I', 'S', 'F', 'T', 0, 0,   0,   0,   'o', 'd',
                                      'd', ' ', 3,   0,   0,   0, 'a', 'b', 'c', 0};
  wav.insert(wav.begin() + 36, extra.begin(), extra.end());
  PutLe(wav, 4, static_cast<uint32_t>(wav.size() - 8), 4);
  return wav;
}

int32_t Keep(int32_t, NSoundInput*, NSample*) { return 1; }

// Rising crossings of the mid level in the first block the file input gives for `path`;
// -1 (and the reason) when the input does not open.
int RisingCrossings(const std::string& path, std::string* problem) {
  platform::SetSoundInputSetting("file:" + path);
  NSoundInput input;
  input.callback = Keep;
  NSample sample;
  sample.Create(1000, 22000, 8, 1);
  int rising = -1;
  if (input.Open(&sample)) {
    input.AddBuffer(&sample);
    if (nerix_test::PumpUntil([&] { return (sample.flags & NSample::DONE) != 0; })) {
      rising = 0;
      for (int i = 1; i < 1000; ++i)
        rising += sample.buffer[i - 1] < 128 && sample.buffer[i] >= 128;
    }
    input.Reset();
    input.Close();
  } else {
    *problem = platform::WaveInOpenProblem();
  }
  platform::SetSoundInputSetting("");
  return rising;
}

TEST(AudioFiles, EachPlaysTheTonesPeriodOrSaysWhy) {
  std::vector<uint8_t> truncated = MakeWav(1, kFileRate, 16, 88200);
  truncated.resize(30);
  struct Case {
    const char* name;
    std::string path;
    const char* why;  // null: plays
  } cases[] = {
      {"list chunk", WriteFile("list.wav", ToneWithListChunk()), nullptr},
      {"float", WriteTone("float.wav", SF_FORMAT_WAV | SF_FORMAT_FLOAT), nullptr},
      {"24-bit", WriteTone("pcm24.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_24), nullptr},
      {"32-bit", WriteTone("pcm32.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_32), nullptr},
      {"extensible stereo", WriteTone("wavex.wav", SF_FORMAT_WAVEX | SF_FORMAT_PCM_16, 2), nullptr},
      {"aiff", WriteTone("tone.aiff", SF_FORMAT_AIFF | SF_FORMAT_PCM_16), nullptr},
      {"flac", WriteTone("tone.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16), nullptr},
      {"ogg", WriteTone("tone.ogg", SF_FORMAT_OGG | SF_FORMAT_VORBIS), nullptr},
      {"truncated", WriteFile("truncated.wav", truncated), "not a readable audio file"},
      {"zero channels", WriteFile("ch0.wav", MakeWav(0, kFileRate, 16, 4, {0, 0, 0, 0})),
       "not a readable audio file"},
      {"rate 0", WriteFile("rate0.wav", MakeWav(1, 0, 16, 4, {0, 0, 0, 0})),
       "not a readable audio file"},
      {"header only", WriteFile("empty.wav", MakeWav(1, kFileRate, 16, 0)), "0 frames"},
      {"text", WriteFile("text.wav", {'h', 'e', 'l', 'l', 'o', '\n'}), "not a readable audio file"},
      {"missing", "/nonexistent/tone.wav", "not a readable audio file"},
  };
  for (const Case& c : cases) {
    std::string problem;
    const int rising = RisingCrossings(c.path, &problem);
    if (!c.why) {
      // 441 Hz at 22000 per second: 20 rising crossings in a block of 1000.
      EXPECT_NEAR(rising, 20, 1) << c.name << ": " << problem;
    } else {
      EXPECT_EQ(rising, -1) << c.name;
      EXPECT_NE(problem.find(c.why), std::string::npos) << c.name << ": " << problem;
      EXPECT_NE(problem.find(c.path), std::string::npos) << c.name << ": " << problem;
    }
  }
}

// A header that claims 4 GB of sound reads what is really there, reserving nothing more.
TEST(AudioFiles, AClaimedLengthIsNotTrusted) {
  std::vector<uint8_t> huge = MakeWav(8, kFileRate, 16, 0xFFFFFF00u);
  huge.resize(huge.size() + 64, 0);
  std::vector<int16_t> values;
  platform::AudioFileInfo info;
  std::string reason;
  ASSERT_TRUE(platform::ReadAudioFile(WriteFile("huge.wav", huge).c_str(), &values, &info, &reason))
      << reason;
  EXPECT_EQ(info.frames, 4);
  EXPECT_LT(values.capacity(), size_t{1} << 20);
}

TEST(AudioFiles, TheSampleLoaderWalksPastOtherChunks) {
  const std::string path = WriteFile("list_sample.wav", ToneWithListChunk());
  NSample s;
  ASSERT_EQ(s.LoadWave(path.c_str()), 1) << s.loadProblem;
  EXPECT_EQ(s.rate, kFileRate);
  EXPECT_EQ(s.bits, 16);
  EXPECT_EQ(s.channels, 1);
  EXPECT_EQ(s.frames, kFileRate);
  // The first bytes are the tone's, not the chunk after "fmt ".
  EXPECT_EQ(s.buffer[0], 0);
  EXPECT_EQ(s.buffer[1], 0);

  // A good file failing was a plain fault: mended in classic mode too.
  SetClassicMode(true);
  EXPECT_EQ(s.LoadWave(path.c_str()), 1) << s.loadProblem;
  SetClassicMode(false);

  struct Bad {
    const char* name;
    std::vector<uint8_t> bytes;
    const char* why;
  } bad[] = {
      {"nodata",
       [] {
         std::vector<uint8_t> v = MakeWav(1, 22000, 8, 4, {1, 2, 3, 4});
         std::copy_n("JUNK", 4, v.begin() + 36);
         return v;
       }(),
       "no \"data\""},
      {"nofmt",
       [] {
         std::vector<uint8_t> v = MakeWav(1, 22000, 8, 4, {1, 2, 3, 4});
         std::copy_n("JUNK", 4, v.begin() + 12);
         return v;
       }(),
       "no \"fmt \""},
      // A chunk claiming 4 GB stops the walk at the end of the file, not past it.
      {"hugechunk",
       [] {
         std::vector<uint8_t> v = MakeWav(1, 22000, 8, 4, {1, 2, 3, 4});
         v.insert(v.begin() + 36, {'J', 'U', 'N', 'K', 0xF0, 0xFF, 0xFF, 0xFF});
         return v;
       }(),
       "no \"data\""},
  };
  for (const Bad& b : bad) {
    NSample t;
    EXPECT_EQ(t.LoadWave(WriteFile(std::string(b.name) + ".wav", b.bytes).c_str()), 0) << b.name;
    EXPECT_EQ(t.buffer, nullptr);
    EXPECT_NE(std::string(t.loadProblem).find(b.why), std::string::npos)
        << b.name << ": " << t.loadProblem;
  }
}

TEST(AudioFiles, NvetoolInfoReportsAnyAudioFile) {
  const nerix_test::CommandResult flac =
      nerix_test::Nvetool("info " + WriteTone("info.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 2));
  EXPECT_EQ(flac.code, 0) << flac.err;
  EXPECT_NE(flac.out.find("format: FLAC"), std::string::npos) << flac.out;
  EXPECT_NE(flac.out.find("rate: 44100\nchannels: 2\nframes: 44100\n"), std::string::npos)
      << flac.out;
  const nerix_test::CommandResult fl =
      nerix_test::Nvetool("info " + WriteTone("info_float.wav", SF_FORMAT_WAV | SF_FORMAT_FLOAT));
  EXPECT_EQ(fl.code, 0) << fl.err;
  EXPECT_NE(fl.out.find("32 bit float"), std::string::npos) << fl.out;
}

}  // namespace
