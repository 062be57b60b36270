// Test helpers: WAV files of support/wav_bytes.h written under the running test's name.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/wav_bytes.h"

using nerix_test::MakeWav;
using nerix_test::PutLe;

// Files carry the running test's name: ctest runs the tests of this program side by side,
// and one test rewriting a file another is reading would make it look damaged.
inline std::string WriteFile(const std::string& name, const std::vector<uint8_t>& bytes) {
  const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
  const std::string path =
      std::string(NERIX_BINARY_DIR) + "/tests/sound_" + (test ? test->name() : "none") + "_" + name;
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (f) {
    if (!bytes.empty()) std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
  }
  return path;
}
