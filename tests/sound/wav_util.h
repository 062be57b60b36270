// Test helpers: canonical 44-byte WAV files written byte by byte.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>

inline void PutLe(std::vector<uint8_t>& v, size_t at, uint32_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i) v[at + i] = static_cast<uint8_t>(value >> (8 * i));
}

// A canonical header for `dataSize` bytes; the data bytes follow when given.
inline std::vector<uint8_t> MakeWav(uint16_t channels, uint32_t rate, uint16_t bits, uint32_t dataSize,
                                    const std::vector<uint8_t>& data = {})
{
    std::vector<uint8_t> v(44, 0);
    std::copy_n("RIFF", 4, v.begin());
    PutLe(v, 4, 36 + dataSize, 4);
    std::copy_n("WAVEfmt ", 8, v.begin() + 8);
    PutLe(v, 16, 16, 4);
    PutLe(v, 20, 1, 2);
    PutLe(v, 22, channels, 2);
    PutLe(v, 24, rate, 4);
    const uint32_t align = channels * ((bits + 7u) >> 3);
    PutLe(v, 28, rate * align, 4);
    PutLe(v, 32, align, 2);
    PutLe(v, 34, bits, 2);
    std::copy_n("data", 4, v.begin() + 36);
    PutLe(v, 40, dataSize, 4);
    v.insert(v.end(), data.begin(), data.end());
    return v;
}

// Files carry the running test's name: ctest runs the tests of this program side by side,
// and one test rewriting a file another is reading would make it look damaged.
inline std::string WriteFile(const std::string& name, const std::vector<uint8_t>& bytes)
{
    const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
    const std::string path = std::string(NERIX_BINARY_DIR) + "/tests/sound_" + (test ? test->name() : "none") + "_" + name;
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (f) {
        if (!bytes.empty()) std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
    }
    return path;
}
