// NScope's picture and its run: dots at byte - 32, clipping, the quit key, the file input.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "apps/nscope/nscope.h"
#include "support/test_files.h"
#include "support/wav_bytes.h"

namespace {

// One lit row per column (or none), as a list of rows; -1 for a dark column.
std::vector<int> LitRows(const NFrame& frame) {
  std::vector<int> rows(static_cast<size_t>(frame.width), -1);
  for (int32_t x = 0; x < frame.width; ++x)
    for (int32_t y = 0; y < frame.height; ++y) {
      const uint8_t v = frame.pixels[static_cast<size_t>(y) * frame.pitch + x];
      if (v == 0) continue;
      EXPECT_EQ(v, 255) << x << "," << y;
      EXPECT_EQ(rows[static_cast<size_t>(x)], -1) << "two dots in column " << x;
      rows[static_cast<size_t>(x)] = y;
    }
  return rows;
}

TEST(NScope, DrawsOneDotPerColumnAtByteMinus32) {
  nscope::NScope scope;
  ASSERT_EQ(scope.frame.Create(320, 200, 8), 1);
  ASSERT_EQ(scope.samples[0].Create(1000, 22000, 8, 1), 1);
  nscope::currentSample = &scope.samples[0];
  uint8_t* b = scope.samples[0].buffer;

  std::memset(b, 128, 1000);
  std::memset(scope.frame.pixels, 77, 320 * 200);  // the tick clears what was there
  scope.OnTimer(0, 0);
  EXPECT_EQ(LitRows(scope.frame), std::vector<int>(320, 96));

  // Full scale and the edges of what fits: only bytes 32 ... 231 are drawn.
  const uint8_t values[] = {0, 255, 31, 32, 231, 232, 128};
  for (int x = 0; x < 1000; ++x) b[x] = values[x % 7];
  scope.OnTimer(0, 0);
  const std::vector<int> rows = LitRows(scope.frame);
  for (int x = 0; x < 320; ++x) {
    const int v = values[x % 7];
    EXPECT_EQ(rows[static_cast<size_t>(x)], v >= 32 && v <= 231 ? v - 32 : -1) << x;
  }
}

std::string WriteToneWav() {
  const std::string path = std::string(NERIX_BINARY_DIR) + "/tests/nscope_tone.wav";
  nerix_test::WriteFile(path, nerix_test::ToneWav8(440, 60));
  return path;
}

// A run on the file input: "X" at the third tick does nothing, "x" at the sixth quits.
class KeyedScope : public nscope::NScope {
 public:
  int ticks = 0;
  int32_t OnTimer(int32_t id, int32_t zero) override {
    NScope::OnTimer(id, zero);
    ++ticks;
    if (ticks == 3) OnChar('X');
    if (ticks == 6) OnChar('x');
    return 1;
  }
};

TEST(NScope, RunsOnTheFileInputAndQuitsOnLowerCaseX) {
  setenv("NERIX_SOUND_INPUT", ("file:" + WriteToneWav()).c_str(), 1);
  KeyedScope scope;
  EXPECT_EQ(scope.Run(0), 1);
  unsetenv("NERIX_SOUND_INPUT");
  EXPECT_EQ(scope.ticks, 6);
  EXPECT_NE(nscope::currentSample, &scope.samples[0]);  // blocks came back
  EXPECT_EQ(scope.window, nullptr);
  EXPECT_EQ(scope.input.device, nullptr);
  for (const NSample& s : scope.samples) EXPECT_EQ(s.buffer, nullptr);
}

}  // namespace
