// NScope's picture and its run: dots at byte - 32, clipping, the quit key, the file input.
#include <gtest/gtest.h>

#include <cstdlib>
#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "apps/nscope/nscope.h"
#include "core/classic_mode.h"
#include "platform/messages.h"
#include "platform/window_frame.h"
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
  // The described view draws the block's first 320 bytes.
  SetClassicMode(true);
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
  SetClassicMode(false);
}

// Outside classic mode the view shows the newest 320 frames of the block.
TEST(NScope, ShowsTheNewestFramesOfTheBlock) {
  nscope::NScope scope;
  ASSERT_EQ(scope.frame.Create(320, 200, 8), 1);
  ASSERT_EQ(scope.samples[0].Create(1000, 22000, 8, 1), 1);
  nscope::currentSample = &scope.samples[0];
  for (int x = 0; x < 1000; ++x) scope.samples[0].buffer[x] = static_cast<uint8_t>(40 + x % 150);
  scope.OnTimer(0, 0);
  const std::vector<int> rows = LitRows(scope.frame);
  for (int x = 0; x < 320; ++x) EXPECT_EQ(rows[static_cast<size_t>(x)], 8 + (680 + x) % 150) << x;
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

namespace {

// Joined dots: each column after the first holds the segment from just past the last dot
// to its own, so the trace has no gaps; the first column keeps its single dot.
TEST(NScope, JoinedDotsFillEachColumnToThePreviousDot) {
  nscope::NScope scope;
  ASSERT_EQ(scope.frame.Create(320, 200, 8), 1);
  ASSERT_EQ(scope.samples[0].Create(1000, 22000, 8, 1), 1);
  nscope::currentSample = &scope.samples[0];
  const uint8_t values[] = {128, 148, 148, 100, 20, 250, 60};  // rises, holds, falls, clips
  for (int x = 0; x < 1000; ++x) scope.samples[0].buffer[x] = values[x % 7];
  scope.OnChar('l');
  scope.OnTimer(0, 0);
  for (int32_t x = 0; x < 14; ++x) {
    const int at = 680 + x;  // the newest 320 frames of the block
    const int y = values[at % 7] - 32, previous = x ? values[(at - 1) % 7] - 32 : y;
    int lit = 0;
    for (int32_t row = 0; row < 200; ++row)
      lit += scope.frame.pixels[row * scope.frame.pitch + x] != 0;
    // The rows from just past the previous dot to this one, as far as they are on screen.
    const int from = x == 0 || y == previous ? y : previous + (y > previous ? 1 : -1);
    int expected = 0;
    for (int r = std::min(from, y); r <= std::max(from, y); ++r) expected += r >= 0 && r < 200;
    EXPECT_EQ(lit, expected) << "column " << x;
  }
}

// On the file input: "t" makes every picture of a steady tone start at a rising crossing of
// the mid level, so successive pictures agree; "f" holds the picture while blocks go on.
class TriggeredScope : public nscope::NScope {
 public:
  int ticks = 0;
  std::vector<std::vector<int>> triggeredRows, frozenRows;
  std::vector<const NSample*> frozenBlocks;
  int32_t OnTimer(int32_t id, int32_t zero) override {
    NScope::OnTimer(id, zero);
    ++ticks;
    if (ticks == 4) OnChar('t');
    if (ticks > 6 && ticks <= 12) triggeredRows.push_back(LitRows(frame));
    if (ticks == 12) OnChar('f');
    if (ticks > 12 && ticks <= 18) {
      frozenRows.push_back(LitRows(frame));
      frozenBlocks.push_back(nscope::currentSample);
    }
    if (ticks == 18) OnChar('x');
    return 1;
  }
};

TEST(NScope, TriggerSteadiesAToneAndFreezeHoldsThePicture) {
  setenv("NERIX_SOUND_INPUT", ("file:" + WriteToneWav()).c_str(), 1);
  TriggeredScope scope;
  EXPECT_EQ(scope.Run(0), 1);
  unsetenv("NERIX_SOUND_INPUT");
  ASSERT_EQ(scope.triggeredRows.size(), 6u);
  for (const std::vector<int>& rows : scope.triggeredRows) {
    // The first column is at the mid level (row 96) and the trace rises from it.
    EXPECT_NEAR(rows[0], 96, 4);
    EXPECT_GT(rows[3], rows[0]);
    for (size_t x = 0; x < rows.size(); ++x)
      EXPECT_NEAR(rows[x], scope.triggeredRows[0][x], 3) << "column " << x;
  }
  ASSERT_EQ(scope.frozenRows.size(), 6u);
  for (const std::vector<int>& rows : scope.frozenRows) EXPECT_EQ(rows, scope.frozenRows[0]);
  EXPECT_NE(scope.frozenBlocks.front(), scope.frozenBlocks.back());  // sound went on
}

// q and Escape quit like x; F11 toggles full screen; in classic mode none of them acts.
class KeyScope : public nscope::NScope {
 public:
  std::function<void(KeyScope&)> press;
  int ticks = 0;
  bool fullScreen = false, normalAgain = false;
  int32_t OnTimer(int32_t id, int32_t zero) override {
    NScope::OnTimer(id, zero);
    ++ticks;
    if (ticks == 2) press(*this);
    if (ticks == 4) {
      OnKeyDown(static_cast<int32_t>(platform::kKeyF1 + 10));
      fullScreen = platform::IsWindowFullScreen(window);
      OnKeyDown(static_cast<int32_t>(platform::kKeyF1 + 10));
      normalAgain = !platform::IsWindowFullScreen(window);
    }
    if (ticks == 6) OnChar('x');
    return 1;
  }
};

TEST(NScope, QAndEscapeQuitAndF11TogglesFullScreen) {
  setenv("NERIX_SOUND_INPUT", ("file:" + WriteToneWav()).c_str(), 1);
  struct Case {
    const char* name;
    bool classic;
    std::function<void(KeyScope&)> press;
    int ticks;  // when the run ended
  } cases[] = {
      {"q", false, [](KeyScope& s) { s.OnChar('q'); }, 2},
      {"Escape", false, [](KeyScope& s) { s.OnKeyDown(platform::kKeyEscape); }, 2},
      {"classic q", true, [](KeyScope& s) { s.OnChar('q'); }, 6},
      {"classic Escape", true, [](KeyScope& s) { s.OnKeyDown(platform::kKeyEscape); }, 6},
  };
  for (const Case& c : cases) {
    SetClassicMode(c.classic);
    KeyScope scope;
    scope.press = c.press;
    EXPECT_EQ(scope.Run(0), 1) << c.name;
    SetClassicMode(false);
    EXPECT_EQ(scope.ticks, c.ticks) << c.name;
    if (c.ticks == 6) {
      EXPECT_EQ(scope.fullScreen, !c.classic) << c.name;
      EXPECT_TRUE(scope.normalAgain) << c.name;
    }
  }
  unsetenv("NERIX_SOUND_INPUT");
}

}  // namespace
