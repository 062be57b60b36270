// The whole demo on the offscreen platform: Run with our face.pcx, the window showing the
// picture pixel for pixel, the priority policy, the quit key and the close request, the
// picture argument; and the face picture itself.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "apps/nwater/nwater.h"
#include "platform/message_queue.h"
#include "platform/messages.h"
#include "platform/process_priority.h"
#include "platform/program_entry.h"
#include "platform/window_device_context.h"
#include "support/pcx_header.h"

// After the engine headers: the toolkit defines `slots` as a macro.
#include <QTimer>

namespace {

const std::string kFace = std::string(NERIX_BINARY_DIR) + "/assets/face.pcx";

// Runs a few ticks, checks the window, then leaves by a key or the window's close.
class ScriptedWater : public NWater {
 public:
  bool closeWindow = false;
  int ticks = 0;
  int wrongPixels = -1;
  uint32_t classAfterInit = 0;
  bool initDone = false;
  NPalette shown;

  int32_t OnInit(int32_t argument) override {
    const int32_t r = NWater::OnInit(argument);
    classAfterInit = priorityClass;
    initDone = true;
    return r;
  }
  int32_t OnTimer(int32_t id, int32_t zero) override {
    NWater::OnTimer(id, zero);
    if (++ticks == 2) {
      // What the window shows is the picture's colours, pixel for pixel.
      NBitmap picture;
      if (picture.LoadPcx(kFace.c_str(), nullptr) == 1 && picture.Scale(256, 200) == 1) {
        wrongPixels = 0;
        for (int y = 0; y < 200; ++y)
          for (int x = 0; x < 256; ++x) {
            const NColour c = picture.palette->GetColour(picture.pixels[y * 256 + x]);
            const uint32_t expected = (uint32_t{c.red} << 16) | (uint32_t{c.green} << 8) | c.blue;
            wrongPixels += deviceContext->Pixel(x, y) != expected;
          }
      }
      GetPalette(&shown, 0, 256);
      if (closeWindow)
        platform::PostMessage(window, platform::kMsgClose, 0, 0);
      else
        platform::PostMessage(window, platform::kMsgChar, 'x', 0);
    }
    return 1;
  }
};

class WaterRun : public ::testing::Test {
 protected:
  void SetUp() override {
    errno = 0;
    nice = getpriority(PRIO_PROCESS, 0);
    ASSERT_EQ(platform::RegisterProgramClasses(), 1);
  }
  void TearDown() override {
    platform::UnregisterProgramClasses();
    setpriority(PRIO_PROCESS, 0, nice);
  }
  int nice = 0;
};

TEST_F(WaterRun, ShowsTheFaceAndEndsWithTheQuitKeyOrTheClose) {
  ASSERT_EQ(access(kFace.c_str(), R_OK), 0) << "face.pcx is not built";
  for (bool close : {false, true}) {
    auto water = std::make_unique<ScriptedWater>();
    water->closeWindow = close;
    water->picturePath = kFace.c_str();
    ASSERT_EQ(water->Run(0), 1);
    EXPECT_EQ(water->wrongPixels, 0);
    EXPECT_EQ(water->window, nullptr) << "OnExit closed the display";
    EXPECT_EQ(water->frame.pixels, nullptr);
    EXPECT_EQ(water->texture.pixels, nullptr);
    EXPECT_EQ(water->shown.GetColour(255).red, 255) << "the display's palette is the picture's";
    // The priority policy: high after OnInit, idle from the start of OnExit, each only
    // when the system allowed the change.
    if (platform::SetPriorityClass(platform::kPriorityHigh)) {
      EXPECT_EQ(water->classAfterInit, platform::kPriorityHigh);
    }
    if (platform::CanRaisePriorityTo(platform::NiceOfPriorityClass(platform::kPriorityHigh))) {
      EXPECT_EQ(water->priorityClass, platform::kPriorityIdle);
    }
    setpriority(PRIO_PROCESS, 0, nice);
  }
}

TEST_F(WaterRun, MissingPictureGivesABlackPictureAndTheDemoStillRuns) {
  struct Blank : ScriptedWater {
    int32_t OnTimer(int32_t id, int32_t zero) override {
      NWater::OnTimer(id, zero);
      black = deviceContext->Pixel(10, 10) == 0 && deviceContext->Pixel(200, 150) == 0;
      platform::PostMessage(window, platform::kMsgChar, 'x', 0);
      return 1;
    }
    bool black = false;
  } blank;
  blank.picturePath = "no such picture.pcx";
  ASSERT_EQ(blank.Run(0), 1);
  EXPECT_TRUE(blank.black);
}

// A small 256-colour PCX of our own: w x h pixels below 0xC0 (so each packed byte is one
// pixel) and a palette of distinct colours.
std::string WriteSmallPcx(int w, int h) {
  std::vector<uint8_t> file = nerix_test::PcxHeader8(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) file.push_back(static_cast<uint8_t>((x * 3 + y * 5) % 0xC0));
  file.push_back(0x0C);
  for (int i = 0; i < 256; ++i) {
    file.push_back(static_cast<uint8_t>(i));
    file.push_back(static_cast<uint8_t>(255 - i));
    file.push_back(static_cast<uint8_t>(i / 2));
  }
  const std::string path =
      ::testing::TempDir() + "nerix_small_" + std::to_string(getpid()) + ".pcx";
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));
  return path;
}

TEST_F(WaterRun, ThePictureArgumentIsLoadedAndScaledToTheDisplay) {
  std::string path = WriteSmallPcx(64, 50);
  NBitmap scaled;
  ASSERT_EQ(scaled.LoadPcx(path.c_str(), nullptr), 1);
  ASSERT_EQ(scaled.Scale(256, 200), 1);
  int wrong = -1;
  // Once the first ticks have drawn, compare the window with the scaled picture and quit.
  QTimer::singleShot(300, [&] {
    platform::WindowHandle windows[8];
    const int n = platform::EnumThreadWindows(windows, 8);
    for (int k = 0; k < n && k < 8; ++k) {
      if (platform::GetWindowClassName(windows[k]) != "NOSDISPLAY") continue;
      const NWindowDeviceContext* dc = platform::GetDC(windows[k]);
      wrong = 0;
      for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 256; ++x) {
          const NColour c = scaled.palette->GetColour(scaled.pixels[y * scaled.pitch + x]);
          wrong += dc->Pixel(x, y) != ((uint32_t{c.red} << 16) | (uint32_t{c.green} << 8) | c.blue);
        }
      platform::PostMessage(windows[k], platform::kMsgChar, 'x', 0);
    }
  });
  char program[] = "NWater";
  char* argv[] = {program, path.data(), nullptr};
  EXPECT_EQ(NWaterBody(2, argv), 1);
  EXPECT_EQ(wrong, 0) << "the window shows the argument's picture, scaled to 256 x 200";
  std::remove(path.c_str());
}

// Shaded rendering subtracts slopes from palette indices, so our face's palette must grow
// brighter with the index, in every channel.
TEST(WaterFace, OurPictureIs256By200WithAPaletteOrderedByBrightness) {
  ASSERT_EQ(access(kFace.c_str(), R_OK), 0) << "face.pcx is not built";
  NBitmap face;
  ASSERT_EQ(face.LoadPcx(kFace.c_str(), nullptr), 1);
  EXPECT_EQ(face.width, 256);
  EXPECT_EQ(face.height, 200);
  for (int i = 1; i < 256; ++i) {
    const NColour a = face.palette->GetColour(i - 1), b = face.palette->GetColour(i);
    EXPECT_TRUE(b.red >= a.red && b.green >= a.green && b.blue >= a.blue) << "entry " << i;
  }
  EXPECT_LT(face.palette->GetColour(0).red + 0, 16);
  EXPECT_GT(face.palette->GetColour(255).green + 0, 240);
  bool used[256] = {};
  int distinct = 0;
  for (int k = 0; k < 256 * 200; ++k) {
    distinct += !used[face.pixels[k]];
    used[face.pixels[k]] = true;
  }
  EXPECT_GT(distinct, 100) << "a picture with many shades, not a few flat areas";
}

}  // namespace
