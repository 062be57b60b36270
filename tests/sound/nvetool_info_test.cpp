// nvetool info on WAV files, run as a user would run it.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "wav_util.h"

namespace {

struct Result {
    int status;
    std::string out, err;
};

Result Info(const std::string& path)
{
    const std::string base = std::string(NERIX_BINARY_DIR) + "/tests/sound_info_run";
    const std::string cmd = std::string(NERIX_BINARY_DIR) + "/apps/nvetool/nvetool info " + path + " >" + base +
                            ".out 2>" + base + ".err";
    const int raw = std::system(cmd.c_str());
    auto slurp = [](const std::string& p) {
        std::ifstream f(p);
        std::stringstream s;
        s << f.rdbuf();
        return s.str();
    };
    return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, slurp(base + ".out"), slurp(base + ".err")};
}

TEST(NvetoolInfoWav, ReportsTheFormatOrRefuses)
{
    const Result ok = Info(WriteFile("info.wav", MakeWav(2, 44100, 16, 40, std::vector<uint8_t>(40, 0))));
    EXPECT_EQ(ok.status, 0) << ok.err;
    EXPECT_NE(ok.out.find("rate: 44100\nbits: 16\nchannels: 2\nframes: 10\n"), std::string::npos) << ok.out;

    const Result bad = Info(WriteFile("info_bad.wav", MakeWav(0, 44100, 16, 40, std::vector<uint8_t>(40, 0))));
    EXPECT_EQ(bad.status, 1);
    EXPECT_NE(bad.err.find("cannot load this WAV file"), std::string::npos) << bad.err;
    EXPECT_TRUE(bad.out.empty());

    // Not a WAV file: left to the other handlers, which refuse it as unsupported.
    const Result other = Info(WriteFile("info_other.bin", {'N', 'O', 'T', ' ', 'W', 'A', 'V', 'E', 0, 0, 0, 0}));
    EXPECT_EQ(other.status, 1);
    EXPECT_EQ(other.err.find("cannot load this WAV file"), std::string::npos) << other.err;
}

}  // namespace
