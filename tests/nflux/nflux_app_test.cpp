// The NFlux application: the tick (trace, blur, corner pixels) on its own frame, resizing
// to any size and back, and whole runs on the file input with and without "nflux.map".
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "apps/nflux/nflux.h"
#include "core/classic_mode.h"
#include "platform/message_queue.h"
#include "platform/messages.h"
#include "support/test_files.h"
#include "support/wav_bytes.h"

namespace {

std::string WriteToneWav() {
  // One file per test: ctest runs them side by side.
  const std::string path = std::string(NERIX_BINARY_DIR) + "/tests/nflux_tone_" +
                           ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".wav";
  nerix_test::WriteFile(path, nerix_test::ToneWav8(500, 90));
  return path;
}

void ExpectCorners(const NFrame& frame) {
  const int32_t w = frame.width, h = frame.height;
  const uint8_t* p = frame.pixels;
  EXPECT_EQ(p[0], 196);
  EXPECT_EQ(p[w - 1], 196);
  EXPECT_EQ(p[static_cast<size_t>(h - 1) * frame.pitch], 196);
  EXPECT_EQ(p[static_cast<size_t>(h - 1) * frame.pitch + w - 1], 196);
}

TEST(NFluxApp, TickDrawsBlursAndMarksTheCornersAtEverySize) {
  nflux::NFlux flux;
  ASSERT_EQ(flux.frame.Create(320, 200, 8), 1);
  flux.frame.Clear(0);
  for (NSample& s : flux.samples) {
    ASSERT_EQ(s.Create(1000, 22000, 8, 1), 1);
    std::memset(s.buffer, 128, 1000);
  }
  nflux::currentSample = &flux.samples[0];
  flux.width = 320;  // the display's width, as a size event sets it
  flux.OnTimer(0, 0);
  ExpectCorners(flux.frame);
  // Silence drawn then blurred once: row 100 at (2 x 196 + t) >> 2 in the middle columns.
  EXPECT_GT(flux.frame.pixels[100 * 320 + 160], 0);

  struct Size {
    int32_t w, h, frameW, frameH;
  } sizes[] = {{402, 100, 404, 100},
               {0, 0, 404, 100},
               {1, 1, 4, 1},
               {1500, 30, 1500, 30},
               {320, 200, 320, 200}};
  for (const Size& s : sizes) {
    flux.width = s.w;
    flux.height = s.h;
    flux.OnSize(s.w, s.h);
    EXPECT_EQ(flux.frame.width, s.frameW) << s.w;
    EXPECT_EQ(flux.frame.height, s.frameH) << s.w;
    flux.OnTimer(0, 0);  // a frame wider than the block, and one row, draw safely too
    ExpectCorners(flux.frame);
  }
}

// Runs NFlux for about ten ticks on the file input and quits with "x" ("X" does nothing).
class TimedFlux : public nflux::NFlux {
 public:
  int ticks = 0;
  bool returned = false;  // a block came back and became the current one
  bool traced = false;
  NColour traceColour;
  uint32_t flagsWhileOpen = 0;

  int32_t OnTimer(int32_t id, int32_t zero) override {
    NFlux::OnTimer(id, zero);
    returned = returned || nflux::currentSample != &samples[0];
    for (int32_t i = 0; i < frame.width * frame.height && !traced; ++i)
      traced = frame.pixels[i] == 196 && i > frame.width;
    if (++ticks == 10) {
      NPalette p;
      frame.GetColours(&p, 0, 256);
      traceColour = p.GetColour(196);
      flagsWhileOpen = flags;
      OnChar('X');
      OnChar('x');
    }
    return 1;
  }
};

void RunFluxIn(const std::string& dir, nflux::NFlux& flux) {
  const std::string setting = "file:" + WriteToneWav();
  setenv("NERIX_SOUND_INPUT", setting.c_str(), 1);
  char old[4096];
  ASSERT_NE(getcwd(old, sizeof old), nullptr);
  ASSERT_EQ(chdir(dir.c_str()), 0);
  EXPECT_EQ(flux.Run(0), 1);
  ASSERT_EQ(chdir(old), 0);
  unsetenv("NERIX_SOUND_INPUT");
}

TEST(NFluxApp, RunsOnTheFileInputWithItsColourMap) {
  TimedFlux flux;
  RunFluxIn(std::string(NERIX_BINARY_DIR) + "/assets", flux);
  EXPECT_EQ(flux.ticks, 10);
  EXPECT_TRUE(flux.returned);
  EXPECT_TRUE(flux.traced);
  EXPECT_TRUE(flux.flagsWhileOpen & NDisplay::RESIZABLE);
  EXPECT_EQ(flux.traceColour, (NColour{255, 255, 255, 0}));
  EXPECT_EQ(flux.window, nullptr);  // OnExit closed the display
  EXPECT_EQ(flux.input.device, nullptr);
}

TEST(NFluxApp, RunsWithoutAColourMap) {
  // The classic demo reads the map from the working folder only.
  SetClassicMode(true);
  TimedFlux flux;
  RunFluxIn(std::string(NERIX_BINARY_DIR) + "/tests", flux);  // no nflux.map here
  SetClassicMode(false);
  EXPECT_EQ(flux.ticks, 10);
  EXPECT_TRUE(flux.traced);
  EXPECT_EQ(flux.traceColour, (NColour{0, 0, 0, 0}));
}

TEST(NFluxApp, FindsItsColourMapBesideTheBuildFromAnyFolder) {
  TimedFlux flux;
  RunFluxIn(std::string(NERIX_BINARY_DIR) + "/tests", flux);  // no nflux.map here either
  EXPECT_EQ(flux.ticks, 10);
  EXPECT_EQ(flux.traceColour, (NColour{255, 255, 255, 0}));
  EXPECT_EQ(flux.dataProblem, "");
}

}  // namespace

namespace {

// Size events through the display window while NFlux runs: 402 wide (a 404-pixel frame),
// minimised to 0 x 0 and back to the start size; every tick in between draws safely.
class ResizedFlux : public nflux::NFlux {
 public:
  struct Seen {
    int32_t displayWidth, frameWidth, frameHeight;
    bool corners;
  };
  int ticks = 0;
  std::vector<Seen> seen;

  int32_t OnTimer(int32_t id, int32_t zero) override {
    NFlux::OnTimer(id, zero);
    const int32_t w = frame.width, h = frame.height;
    const uint8_t* p = frame.pixels;
    const size_t last = static_cast<size_t>(h - 1) * frame.pitch;
    seen.push_back(
        {width, w, h, p[0] == 196 && p[w - 1] == 196 && p[last] == 196 && p[last + w - 1] == 196});
    auto size = [&](uint32_t code, uint32_t sw, uint32_t sh) {
      platform::SendMessage(window, platform::kMsgSize, code,
                            static_cast<intptr_t>((sh << 16) | sw));
    };
    ++ticks;
    if (ticks == 2) size(platform::kSizeRestored, 402, 150);
    if (ticks == 4) size(platform::kSizeMinimized, 0, 0);
    if (ticks == 6) size(platform::kSizeRestored, 320, 200);
    if (ticks == 8) OnChar('x');
    return 1;
  }
};

TEST(NFluxApp, FollowsSizeEventsDownToZeroAndBack) {
  ResizedFlux flux;
  RunFluxIn(std::string(NERIX_BINARY_DIR) + "/assets", flux);
  ASSERT_EQ(flux.ticks, 8);
  const ResizedFlux::Seen expected[] = {
      {320, 320, 200, true}, {320, 320, 200, true}, {402, 404, 150, true}, {402, 404, 150, true},
      {0, 404, 150, true},   {0, 404, 150, true},   {320, 320, 200, true}, {320, 320, 200, true},
  };
  for (size_t i = 0; i < flux.seen.size(); ++i) {
    EXPECT_EQ(flux.seen[i].displayWidth, expected[i].displayWidth) << "tick " << i + 1;
    EXPECT_EQ(flux.seen[i].frameWidth, expected[i].frameWidth) << "tick " << i + 1;
    EXPECT_EQ(flux.seen[i].frameHeight, expected[i].frameHeight) << "tick " << i + 1;
    EXPECT_TRUE(flux.seen[i].corners) << "tick " << i + 1;
  }
}

}  // namespace
