// nvetool info on WAV files, run as a user would run it.
#include <gtest/gtest.h>

#include <string>

#include "support/nvetool.h"
#include "wav_util.h"

namespace {

using nerix_test::CommandResult;

// nvetool info on one file.
CommandResult Info(const std::string& path) { return nerix_test::Nvetool("info " + path); }

TEST(NvetoolInfoWav, ReportsTheFormatOrRefuses) {
  const CommandResult ok =
      Info(WriteFile("info.wav", MakeWav(2, 44100, 16, 40, std::vector<uint8_t>(40, 0))));
  EXPECT_EQ(ok.code, 0) << ok.err;
  EXPECT_NE(ok.out.find("rate: 44100\nbits: 16\nchannels: 2\nframes: 10\n"), std::string::npos)
      << ok.out;

  const CommandResult bad =
      Info(WriteFile("info_bad.wav", MakeWav(0, 44100, 16, 40, std::vector<uint8_t>(40, 0))));
  EXPECT_EQ(bad.code, 1);
  EXPECT_NE(bad.err.find("cannot load this WAV file"), std::string::npos) << bad.err;
  EXPECT_TRUE(bad.out.empty());

  // Not a WAV file: left to the other handlers, which refuse it as unsupported.
  const CommandResult other =
      Info(WriteFile("info_other.bin", {'N', 'O', 'T', ' ', 'W', 'A', 'V', 'E', 0, 0, 0, 0}));
  EXPECT_EQ(other.code, 1);
  EXPECT_EQ(other.err.find("cannot load this WAV file"), std::string::npos) << other.err;
}

}  // namespace
