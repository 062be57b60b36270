// The sound server's capture against a server of the test's own (pulse_server.h): what each
// input setting records, NScope's title through a server that dies and comes back, the
// source cycle and its remembered choice, and a server that never answers. Without
// PulseAudio, paplay or sox the tests say so and skip.
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "apps/nscope/nscope.h"
#include "platform/sound_input.h"
#include "platform/sound_input_choice.h"
#include "platform/window.h"
#include "pulse_server.h"
#include "support/message_pump.h"

namespace {

using Clock = std::chrono::steady_clock;

int64_t MsSince(Clock::time_point t) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t).count();
}

// Rising crossings of the mid level in a block, and how far it swings.
struct Shape {
  int rising = 0;
  int swing = 0;
};

Shape ShapeOf(const uint8_t* b, int n) {
  Shape s;
  int low = 255, high = 0;
  for (int i = 0; i < n; ++i) {
    low = std::min<int>(low, b[i]);
    high = std::max<int>(high, b[i]);
    if (i > 0) s.rising += b[i - 1] < 128 && b[i] >= 128;
  }
  s.swing = high - low;
  return s;
}

struct Recorded {
  std::vector<Shape> blocks;
};
Recorded* g_recorded = nullptr;

int32_t Collect(int32_t event, NSoundInput* input, NSample* sample) {
  if (event == NSoundInput::kEventSample && sample && g_recorded) {
    g_recorded->blocks.push_back(ShapeOf(sample->buffer, 1000));
    input->AddBuffer(sample);
  }
  return 1;
}

class PulseInput : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string missing = nerix_test::MissingSoundTools();
    if (!missing.empty()) GTEST_SKIP() << missing << ": the real-server tests cannot run here";
    const std::string why = server.Start();
    if (!why.empty()) GTEST_SKIP() << "PulseAudio cannot be started here: " << why;
    server.Use();
    // The remembered choice goes to the server's folder, never the user's.
    const char* old = std::getenv("XDG_CONFIG_HOME");
    oldConfig = old ? old : "";
    setenv("XDG_CONFIG_HOME", (server.dir + "/config").c_str(), 1);
    unsetenv("NERIX_SOUND_INPUT");
  }
  void TearDown() override {
    platform::SetSoundInputSetting("");
    if (!oldConfig.empty())
      setenv("XDG_CONFIG_HOME", oldConfig.c_str(), 1);
    else
      unsetenv("XDG_CONFIG_HOME");
  }

  // Records on `setting` until a block swings by more than 40 or `ms` pass.
  Recorded RecordFrom(const std::string& setting, int ms) {
    Recorded recorded;
    g_recorded = &recorded;
    platform::SetSoundInputSetting(setting);
    NSoundInput input;
    input.callback = Collect;
    NSample samples[8];
    for (NSample& s : samples) s.Create(1000, 22000, 8, 1);
    EXPECT_EQ(input.Open(&samples[0]), 1) << setting << ": " << platform::WaveInOpenProblem();
    for (NSample& s : samples) input.AddBuffer(&s);
    nerix_test::PumpUntil(
        [&] { return !recorded.blocks.empty() && recorded.blocks.back().swing > 40; }, ms);
    input.Reset();
    input.Close();
    g_recorded = nullptr;
    return recorded;
  }

  nerix_test::PulseServer server;
  std::string oldConfig;
};

TEST_F(PulseInput, EachSettingRecordsItsOwnSource) {
  ASSERT_GT(server.PlayTone("nul", 440), 0);
  ASSERT_GT(server.PlayTone("other", 880), 0);
  struct Case {
    const char* setting;
    int rising;  // crossings in a block of 1000 at 22000 per second; 0: silence
  } cases[] = {
      {"monitor", 20},              // what plays into the default sink
      {"pulse:other.monitor", 40},  // a source by name
      {"default", 0},               // the silent default source
  };
  for (const Case& c : cases) {
    const Recorded r = RecordFrom(c.setting, c.rising ? 8000 : 2000);
    ASSERT_FALSE(r.blocks.empty()) << c.setting << ": nothing came back";
    const Shape last = r.blocks.back();
    if (c.rising) {
      EXPECT_GT(last.swing, 40) << c.setting;
      EXPECT_NEAR(last.rising, c.rising, 2) << c.setting;
    } else {
      for (const Shape& s : r.blocks) EXPECT_LE(s.swing, 2) << c.setting;
    }
  }
  // A source that is not there: the device opens, then says why it has no sound.
  platform::SetSoundInputSetting("pulse:no.such.source");
  NSoundInput input;
  NSample sample;
  sample.Create(1000, 22000, 8, 1);
  ASSERT_EQ(input.Open(&sample), 1);
  input.AddBuffer(&sample);
  platform::WaveInStatus status;
  EXPECT_TRUE(nerix_test::PumpUntil(
      [&] {
        platform::WaveInGetStatus(input.device, &status);
        return !status.problem.empty();
      },
      3000));
  EXPECT_FALSE(status.live);
  EXPECT_NE(status.problem.find("no.such.source"), std::string::npos) << status.problem;
  input.Reset();
  input.Close();
}

// NScope on the monitor: the title names it; the server killed, the title says the
// connection is lost and the trace is cleared; the server back, the title returns.
class WatchedScope : public nscope::NScope {
 public:
  explicit WatchedScope(nerix_test::PulseServer& s) : server(s) {}

  int32_t OnTimer(int32_t id, int32_t zero) override {
    NScope::OnTimer(id, zero);
    const std::string title = platform::GetWindowTitle(window);
    titles.push_back(title);
    if (MsSince(start) > 25000) Quit();
    switch (phase) {
      case 0:  // live and drawing the tone
        if (title == kLiveTitle && Lit() > 100) {
          server.Kill(SIGKILL);
          mark = Clock::now();
          phase = 1;
        }
        break;
      case 1:
        if (title.find("no sound: connection to the sound server lost") != std::string::npos) {
          lostMs = MsSince(mark);
          clearedWhileLost = Lit() == 0;
          restartProblem = server.Start();
          server.PlayTone("nul", 440);
          mark = Clock::now();
          phase = 2;
        }
        break;
      case 2:
        if (title == kLiveTitle) {
          backMs = MsSince(mark);
          Quit();
        }
        break;
    }
    return 1;
  }

  int Lit() const {
    int n = 0;
    for (int32_t y = 0; y < frame.height; ++y)
      for (int32_t x = 0; x < frame.width; ++x) n += frame.pixels[y * frame.pitch + x] != 0;
    return n;
  }

  static constexpr const char* kLiveTitle = "NScope - Monitor of Null Output";
  nerix_test::PulseServer& server;
  Clock::time_point start = Clock::now();
  Clock::time_point mark;
  int phase = 0;
  int64_t lostMs = -1, backMs = -1;
  bool clearedWhileLost = false;
  std::string restartProblem;
  std::vector<std::string> titles;
};

TEST_F(PulseInput, NScopeShowsALostServerAndReconnects) {
  ASSERT_GT(server.PlayTone("nul", 440), 0);
  setenv("NERIX_SOUND_INPUT", "monitor", 1);
  WatchedScope scope(server);
  EXPECT_EQ(scope.Run(0), 1);
  unsetenv("NERIX_SOUND_INPUT");
  std::string seen;
  for (const std::string& t : scope.titles)
    if (seen.empty() || seen.substr(seen.rfind('\n') + 1) != t) seen += "\n" + t;
  ASSERT_EQ(scope.phase, 2) << "titles:" << seen;
  EXPECT_EQ(scope.restartProblem, "");
  // Ticks are 50 ms apart: the loss shows within a second, the return within a few.
  EXPECT_LT(scope.lostMs, 1000) << seen;
  EXPECT_TRUE(scope.clearedWhileLost);
  EXPECT_GE(scope.backMs, 0) << "titles:" << seen;
  EXPECT_LT(scope.backMs, 6000) << seen;
}

// "s" steps from the default source to the monitor and on to the other sources; the title
// follows, and the last choice is what the next start opens.
class CyclingScope : public nscope::NScope {
 public:
  int32_t OnTimer(int32_t id, int32_t zero) override {
    NScope::OnTimer(id, zero);
    ++ticks;
    if (ticks % 4 == 0) {
      titles.push_back(platform::GetWindowTitle(window));
      settings.push_back(InputSetting());
      if (presses-- > 0)
        OnChar('s');
      else
        Quit();
    }
    return 1;
  }
  int ticks = 0;
  int presses = 0;
  std::vector<std::string> titles, settings;
};

TEST_F(PulseInput, TheCycleKeyStepsThroughTheSourcesAndIsRemembered) {
  CyclingScope scope;
  scope.presses = 2;
  EXPECT_EQ(scope.Run(0), 1);
  ASSERT_EQ(scope.settings.size(), 3u);
  EXPECT_EQ(scope.settings[0], "default");
  EXPECT_EQ(scope.settings[1], "monitor");
  EXPECT_EQ(scope.settings[2].rfind("pulse:", 0), 0u) << scope.settings[2];
  EXPECT_NE(scope.settings[2], "pulse:nul.monitor");  // that one is "monitor"
  EXPECT_EQ(scope.titles[1].rfind("NScope - ", 0), 0u) << scope.titles[1];
  EXPECT_NE(scope.titles[1].find("Monitor of Null Output"), std::string::npos) << scope.titles[1];

  std::ifstream remembered(server.dir + "/config/nerix/NScope.conf");
  std::string line;
  std::getline(remembered, line);
  EXPECT_EQ(line, "input=" + scope.settings[2]);

  CyclingScope next;
  EXPECT_EQ(next.Run(0), 1);
  ASSERT_EQ(next.settings.size(), 1u);
  EXPECT_EQ(next.settings[0], scope.settings[2]);
}

// A socket that takes the connection and never says a word: opening gives up after a
// short wait and says the server does not answer (the toolkit's devices are not tried: they
// would wait for the same server far longer); listing the sources gives up too.
TEST(PulseInputSilentServer, NothingHangsWhenTheServerNeverAnswers) {
  char dirTemplate[] = "/tmp/nerix-mute-XXXXXX";
  ASSERT_NE(mkdtemp(dirTemplate), nullptr);
  const std::string path = std::string(dirTemplate) + "/native";
  const int listener = socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(listener, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
  ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(listen(listener, 8), 0);
  const char* old = std::getenv("PULSE_SERVER");
  const std::string oldServer = old ? old : "";
  setenv("PULSE_SERVER", ("unix:" + path).c_str(), 1);

  for (const char* setting : {"monitor", "pulse:x", "default"}) {
    platform::SetSoundInputSetting(setting);
    NSoundInput input;
    NSample sample;
    sample.Create(1000, 22000, 8, 1);
    EXPECT_EQ(input.Open(&sample), 0) << setting;
    EXPECT_EQ(platform::WaveInOpenProblem(), "the sound server does not answer") << setting;
  }
  platform::SetSoundInputSetting("");
  std::vector<platform::SoundSource> sources;
  EXPECT_FALSE(platform::ListSoundSources(&sources, nullptr, 300));
  EXPECT_TRUE(sources.empty());

  if (!oldServer.empty())
    setenv("PULSE_SERVER", oldServer.c_str(), 1);
  else
    unsetenv("PULSE_SERVER");
  close(listener);
  unlink(path.c_str());
  rmdir(dirTemplate);
}

}  // namespace

namespace {

// Started while the server is away: the title says so, and once the server is there the
// demo opens its input by itself.
class WaitingScope : public nscope::NScope {
 public:
  explicit WaitingScope(nerix_test::PulseServer& s) : server(s) {}
  int32_t OnTimer(int32_t id, int32_t zero) override {
    NScope::OnTimer(id, zero);
    const std::string title = platform::GetWindowTitle(window);
    if (MsSince(start) > 20000) Quit();
    if (!restarted && title == "NScope - no sound: no sound server") {
      sawNoServer = true;
      restartProblem = server.Start();
      restarted = true;
      mark = Clock::now();
    } else if (restarted && title == "NScope - Monitor of Null Output") {
      backMs = MsSince(mark);
      Quit();
    }
    return 1;
  }
  nerix_test::PulseServer& server;
  Clock::time_point start = Clock::now(), mark;
  bool sawNoServer = false, restarted = false;
  int64_t backMs = -1;
  std::string restartProblem;
};

TEST_F(PulseInput, ADemoStartedWithoutAServerOpensOnceItComes) {
  server.Kill(SIGKILL);
  setenv("NERIX_SOUND_INPUT", "monitor", 1);
  WaitingScope scope(server);
  EXPECT_EQ(scope.Run(0), 1);
  unsetenv("NERIX_SOUND_INPUT");
  EXPECT_TRUE(scope.sawNoServer);
  EXPECT_EQ(scope.restartProblem, "");
  EXPECT_GE(scope.backMs, 0);
  EXPECT_LT(scope.backMs, 8000);
}

}  // namespace
