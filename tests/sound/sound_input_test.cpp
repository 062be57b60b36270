// NSoundInput over the file input: buffers come back through the handler window in queue
// order, Stop and Reset hand back what is queued, and Close refuses while buffers are out.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <vector>

#include "platform/sample.h"
#include "platform/sound_input.h"
#include "platform/sound_output.h"
#include "support/message_pump.h"
#include "wav_util.h"

namespace {

using nerix_test::PumpFor;
using nerix_test::PumpUntil;

struct Event {
  int32_t event;
  NSample* sample;
  uint32_t flags;
  uint32_t bytes;
};

std::vector<Event> g_events;

int32_t Record(int32_t event, NSoundInput*, NSample* sample) {
  g_events.push_back(
      {event, sample, sample ? sample->flags : 0, sample ? sample->header.bytesRecorded : 0});
  return 1;
}

class SoundInputTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_events.clear();
    // A second of silence at the demos' format; the file input starts when recording does.
    const std::string wav =
        WriteFile("silence.wav", MakeWav(1, 22000, 8, 22000, std::vector<uint8_t>(22000, 128)));
    setting = "file:" + wav;
    setenv("NERIX_SOUND_INPUT", setting.c_str(), 1);
    for (NSample& s : samples) ASSERT_EQ(s.Create(1000, 22000, 8, 1), 1);
    input.callback = Record;
  }
  void TearDown() override {
    input.Reset();
    input.Close();
    unsetenv("NERIX_SOUND_INPUT");
  }
  int Count(int32_t event) const {
    int n = 0;
    for (const Event& e : g_events) n += e.event == event;
    return n;
  }
  std::vector<NSample*> Returned() const {
    std::vector<NSample*> out;
    for (const Event& e : g_events)
      if (e.event == 3) out.push_back(e.sample);
    return out;
  }

  std::string setting;
  NSoundInput input;
  NSample samples[32];
};

TEST_F(SoundInputTest, OpensWithAHiddenHandlerWindow) {
  EXPECT_STREQ(input.name, "object");
  EXPECT_STREQ(input.DefaultName(), "sound input device");
  EXPECT_EQ(input.tag, MakeFourCC("SND>"));
  ASSERT_EQ(input.Open(&samples[0]), 1);
  ASSERT_NE(input.handlerWindow, nullptr);
  EXPECT_EQ(platform::GetWindowClassName(input.handlerWindow), "NRXSOUNDINPUT");
  EXPECT_EQ(platform::GetWindowTitle(input.handlerWindow), "SoundInput Handler");
  EXPECT_FALSE(platform::IsWindowVisible(input.handlerWindow));
  EXPECT_EQ(input.Open(&samples[0]), 0);  // already open
  ASSERT_TRUE(PumpUntil([&] { return Count(1) == 1; }));
  const platform::WindowHandle window = input.handlerWindow;
  EXPECT_EQ(input.Close(), 1);
  EXPECT_EQ(Count(2), 1);
  EXPECT_FALSE(platform::IsWindow(window));
  EXPECT_EQ(input.device, nullptr);
  EXPECT_EQ(input.handlerWindow, nullptr);
}

TEST_F(SoundInputTest, FilledBuffersComeBackInQueueOrder) {
  ASSERT_EQ(input.Open(&samples[0]), 1);
  for (int i = 0; i < 4; ++i) {
    ASSERT_EQ(input.AddBuffer(&samples[i]), 1);
    EXPECT_EQ(samples[i].flags & 7u, NSample::QUEUED);
  }
  // Three and a half buffers of numbered bytes, before the loop runs at all.
  std::vector<uint8_t> bytes(3500);
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i / 1000 + 1);
  EXPECT_EQ(platform::WaveInDeliver(input.device, bytes.data(), 3500), 3500u);
  ASSERT_TRUE(PumpUntil([&] { return Count(3) >= 3; }));
  const std::vector<NSample*> got = Returned();
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(got[i], &samples[i]);
    EXPECT_EQ(samples[i].buffer[0], i + 1);
    EXPECT_EQ(samples[i].buffer[999], i + 1);
    EXPECT_EQ(g_events[static_cast<size_t>(i) + 1].flags & 7u, NSample::DONE);
    EXPECT_EQ(g_events[static_cast<size_t>(i) + 1].bytes, 1000u);
  }
  EXPECT_EQ(samples[3].buffer[499], 4);  // the fourth goes on filling from the file
  // The file input goes on in real time: silence fills the rest of the fourth.
  ASSERT_TRUE(PumpUntil([&] { return Count(3) == 4; }));
  EXPECT_EQ(Returned()[3], &samples[3]);
  EXPECT_EQ(samples[3].buffer[999], 128);
}

TEST_F(SoundInputTest, ResetReturnsEveryQueuedBufferInOrder) {
  ASSERT_EQ(input.Open(&samples[0]), 1);
  for (NSample& s : samples) ASSERT_EQ(input.AddBuffer(&s), 1);
  EXPECT_EQ(input.Close(), 0);  // buffers are queued
  EXPECT_NE(input.device, nullptr);
  EXPECT_EQ(input.Reset(), 1);
  ASSERT_TRUE(PumpUntil([&] { return Count(3) == 32; }));
  const std::vector<NSample*> got = Returned();
  for (int i = 0; i < 32; ++i) {
    EXPECT_EQ(got[i], &samples[i]) << i;
    EXPECT_EQ(samples[i].flags & 7u, NSample::DONE) << i;
  }
  PumpFor(50);
  EXPECT_EQ(Count(3), 32);  // nothing records after a reset
  EXPECT_EQ(input.Close(), 1);
}

TEST_F(SoundInputTest, StopReturnsThePartFilledBufferAndKeepsTheRest) {
  ASSERT_EQ(input.Open(&samples[0]), 1);
  ASSERT_EQ(input.AddBuffer(&samples[0]), 1);
  ASSERT_EQ(input.AddBuffer(&samples[1]), 1);
  const uint8_t some[10] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
  ASSERT_EQ(platform::WaveInDeliver(input.device, some, 10), 10u);
  EXPECT_EQ(input.Stop(), 1);
  EXPECT_EQ(platform::WaveInDeliver(input.device, some, 10), 0u);  // stopped: nothing taken
  ASSERT_TRUE(PumpUntil([&] { return Count(3) == 1; }));
  PumpFor(30);
  ASSERT_EQ(Count(3), 1);
  EXPECT_EQ(g_events.back().sample, &samples[0]);
  EXPECT_EQ(g_events.back().bytes, 10u);
  EXPECT_EQ(samples[1].flags & 7u, NSample::QUEUED);
  EXPECT_EQ(input.Close(), 0);
}

TEST_F(SoundInputTest, ReturnsOnTheirWayAreDroppedWithTheWindow) {
  ASSERT_EQ(input.Open(&samples[0]), 1);
  for (int i = 0; i < 4; ++i) ASSERT_EQ(input.AddBuffer(&samples[i]), 1);
  ASSERT_EQ(input.Reset(), 1);
  ASSERT_EQ(input.Close(), 1);
  PumpFor(30);
  EXPECT_EQ(Count(3), 0);
}

TEST_F(SoundInputTest, RefusesWithoutADeviceAndStaysUsable) {
  // A missing or unloadable file is a device that cannot be opened.
  setenv("NERIX_SOUND_INPUT", "file:/nonexistent/none.wav", 1);
  EXPECT_EQ(input.Open(&samples[0]), 0);
  EXPECT_EQ(input.device, nullptr);
  EXPECT_EQ(input.handlerWindow, nullptr);
  EXPECT_EQ(input.AddBuffer(&samples[0]), 0);
  EXPECT_EQ(samples[0].flags, 0u);
  EXPECT_EQ(input.Start(), 0);
  EXPECT_EQ(input.Stop(), 0);
  EXPECT_EQ(input.Reset(), 0);
  EXPECT_EQ(input.Close(), 1);
  // A sample format no device takes.
  setenv("NERIX_SOUND_INPUT", setting.c_str(), 1);
  NSample odd;
  ASSERT_EQ(odd.Create(10, 22000, 24, 1), 1);
  EXPECT_EQ(input.Open(&odd), 0);
  EXPECT_EQ(input.Open(&samples[0]), 1);
}

}  // namespace

namespace {

// The file input converts what it plays: a 16-bit stereo tone at 44100 arrives as the
// sample's 8-bit mono at 22000 with the tone's period.
TEST_F(SoundInputTest, FileInputConvertsToTheSampleFormat) {
  std::vector<uint8_t> tone;
  for (int i = 0; i < 44100; ++i) {
    const int v = static_cast<int>(std::lround(16000 * std::sin(2 * M_PI * 441 * i / 44100.0)));
    for (int c = 0; c < 2; ++c) {
      tone.push_back(static_cast<uint8_t>(v & 0xFF));
      tone.push_back(static_cast<uint8_t>((v >> 8) & 0xFF));
    }
  }
  const std::string wav =
      WriteFile("tone16.wav", MakeWav(2, 44100, 16, static_cast<uint32_t>(tone.size()), tone));
  setenv("NERIX_SOUND_INPUT", ("file:" + wav).c_str(), 1);
  ASSERT_EQ(input.Open(&samples[0]), 1);
  ASSERT_EQ(input.AddBuffer(&samples[0]), 1);
  ASSERT_TRUE(PumpUntil([&] { return Count(3) == 1; }));
  // 441 Hz at 22000 per second: a period of 49.9 frames, so 20 rising crossings in 1000.
  int rising = 0;
  for (int i = 1; i < 1000; ++i)
    rising += samples[0].buffer[i - 1] < 128 && samples[0].buffer[i] >= 128;
  EXPECT_NEAR(rising, 20, 1);
}

// Without a sound server there is no recording device: Open fails at once, nothing waits.
TEST_F(SoundInputTest, NoSoundServerMeansNoDevice) {
  unsetenv("NERIX_SOUND_INPUT");
  const std::string config = WriteFile(
      "client.conf", {'a', 'u', 't', 'o', 's', 'p', 'a', 'w', 'n', ' ', '=', ' ', 'n', 'o', '\n'});
  setenv("PULSE_CLIENTCONFIG", config.c_str(), 1);
  setenv("PULSE_SERVER", "unix:/nonexistent/pulse/native", 1);
  EXPECT_EQ(input.Open(&samples[0]), 0);
  EXPECT_EQ(input.handlerWindow, nullptr);
  EXPECT_EQ(input.AddBuffer(&samples[0]), 0);
  NSoundOutput output;
  EXPECT_EQ(output.Open(&samples[0]), 0);
  EXPECT_EQ(output.handlerWindow, nullptr);
  EXPECT_EQ(output.Play(&samples[0]), 0);
  EXPECT_EQ(output.GetVolume(), 0u);
  EXPECT_EQ(output.GetRate(), 0.0);
  EXPECT_EQ(output.SetPitch(1.5), 1.5);
  EXPECT_EQ(output.Close(), 1);
  unsetenv("PULSE_SERVER");
  unsetenv("PULSE_CLIENTCONFIG");
}

}  // namespace
