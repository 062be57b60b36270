// The whole demo on the offscreen platform: Run with our face.pcx, the window showing the
// picture pixel for pixel, the priority policy, the quit key and the close request.
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <cerrno>
#include <string>

#include "apps/nwater/nwater.h"
#include "platform/message_queue.h"
#include "platform/messages.h"
#include "platform/process_priority.h"
#include "platform/program_entry.h"
#include "platform/window_device_context.h"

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
            picture.LoadPcx(kFace.c_str(), nullptr);
            picture.Scale(256, 200);
            wrongPixels = 0;
            for (int y = 0; y < 200; ++y)
                for (int x = 0; x < 256; ++x) {
                    const NColour c = picture.palette->GetColour(picture.pixels[y * 256 + x]);
                    const uint32_t expected = (uint32_t{c.red} << 16) | (uint32_t{c.green} << 8) | c.blue;
                    wrongPixels += deviceContext->Pixel(x, y) != expected;
                }
            GetPalette(&shown, 0, 256);
            if (closeWindow) platform::PostMessage(window, platform::kMsgClose, 0, 0);
            else platform::PostMessage(window, platform::kMsgChar, 'x', 0);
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

}  // namespace
