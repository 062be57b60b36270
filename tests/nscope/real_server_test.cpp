// NScope against a real sound server: this test starts its own PulseAudio server with a null
// sink and a remap source of its monitor (the default source), plays a sox tone into the
// sink and runs NScope in child processes of this test program (real_server_child.cpp),
// then checks that the recorded bytes are the tone and that the picture follows them. The
// children's exit is repeated, because a sound library torn down carelessly can crash a
// process as it ends. The server is stopped by its process id. Without PulseAudio, paplay
// or sox the test says so and skips.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "real_server_child.h"
#include "support/child_process.h"

namespace {

bool OnPath(const char* program) {
  const std::string cmd = std::string("command -v ") + program + " >/dev/null 2>&1";
  return std::system(cmd.c_str()) == 0;
}

bool Exists(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0;
}

// Starts a program with extra environment settings, its output to a file; returns the pid.
pid_t Spawn(const std::vector<std::string>& args, const std::vector<std::string>& env,
            const std::string& log) {
  return nerix_test::StartProcess(args, nerix_test::EnvironmentWith(env, {"NERIX_SOUND_INPUT"}),
                                  nullptr, log);
}

// Waits for a child; its wait status, or -1 when it had to be killed after the timeout.
int WaitFor(pid_t pid, int timeoutMs) {
  const int status = nerix_test::WaitStatus(pid, std::chrono::milliseconds(timeoutMs));
  if (status == -1) {
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
  }
  return status;
}

class SoundServer {
 public:
  ~SoundServer() {
    Stop();
    if (!dir.empty()) std::system(("rm -rf " + dir).c_str());
  }

  // Empty on success, else why the server could not be had.
  std::string Start() {
    char dirTemplate[] = "/tmp/nerix-pulse-XXXXXX";
    if (!mkdtemp(dirTemplate)) return "no temporary folder";
    dir = dirTemplate;
    std::ofstream(dir + "/nerix.pa")
        << "load-module module-native-protocol-unix\n"
           "load-module module-null-sink sink_name=nul\n"
           "load-module module-remap-source master=nul.monitor source_name=virtmic\n"
           "set-default-sink nul\n"
           "set-default-source virtmic\n";
    const pid_t starter =
        Spawn({"pulseaudio", "-D", "-n", "-F", dir + "/nerix.pa", "--exit-idle-time=-1",
               "--disallow-exit", "--use-pid-file=yes", "--log-target=file:" + dir + "/pa.log"},
              Env(), dir + "/start.log");
    if (starter < 0) return "pulseaudio could not be started";
    const int status = WaitFor(starter, 10000);
    if (status < 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
      return "pulseaudio did not start (see " + dir + "/pa.log)";
    for (int i = 0; i < 300 && !Exists(dir + "/pulse/native"); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::ifstream pidFile(dir + "/pulse/pid");
    pidFile >> pid;
    if (pid <= 0 || !Exists(dir + "/pulse/native"))
      return "pulseaudio gave no socket or pid (see " + dir + "/pa.log)";
    return "";
  }

  void Stop() {
    if (pid <= 0) return;
    kill(pid, SIGTERM);
    for (int i = 0; i < 400 && kill(pid, 0) == 0; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (kill(pid, 0) == 0) kill(pid, SIGKILL);
    pid = -1;
  }

  std::vector<std::string> Env() const {
    return {"XDG_RUNTIME_DIR=" + dir, "HOME=" + dir, "PULSE_SERVER=unix:" + dir + "/pulse/native"};
  }

  std::string dir;
  pid_t pid = -1;
};

std::string SelfPath() {
  char buf[4096];
  const ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  return n > 0 ? std::string(buf, static_cast<size_t>(n)) : std::string();
}

// Runs one child of real_server_child.cpp in the server's folder; its output goes to
// <child>.log there and its verdict to <child>.result.
pid_t StartChild(const SoundServer& server, const char* child) {
  std::vector<std::string> env = server.Env();
  env.push_back("QT_QPA_PLATFORM=offscreen");
  // The described picture: the first 320 bytes of the newest block, drawn at the tick.
  env.push_back("NERIX_CLASSIC=1");
  return Spawn({SelfPath(), std::string(kRealServerChildOption) + child, server.dir}, env,
               server.dir + "/" + child + ".log");
}

bool ExitedCleanly(int status) {
  return status >= 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

std::string ReadAll(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}

std::string Tail(const std::string& path) {
  const std::string all = ReadAll(path);
  return all.size() > 3000 ? all.substr(all.size() - 3000) : all;
}

// A child ended well: a clean exit and "ok" as its verdict; otherwise what it said.
void ExpectChildOk(const SoundServer& server, const char* child, int status) {
  const std::string result = ReadAll(server.dir + "/" + child + ".result");
  EXPECT_TRUE(ExitedCleanly(status)) << child << " status " << status << "\n"
                                     << Tail(server.dir + "/" + child + ".log");
  EXPECT_EQ(result, "ok") << child << "\n" << Tail(server.dir + "/" + child + ".log");
}

TEST(NScopeRealServer, RecordsAndDrawsAToneFromTheServer) {
  for (const char* tool : {"pulseaudio", "paplay", "sox"})
    if (!OnPath(tool))
      GTEST_SKIP() << tool << " is not installed: the real-server test cannot run here";
  SoundServer server;
  const std::string why = server.Start();
  if (!why.empty()) GTEST_SKIP() << "PulseAudio cannot be started here: " << why;

  // A 440 Hz tone at half scale into the null sink, for longer than the test runs.
  const std::string tone = server.dir + "/tone.wav";
  ASSERT_EQ(
      std::system(("sox -n -r 22000 -c 1 -b 16 " + tone + " synth 30 sine 440 vol 0.5").c_str()),
      0);
  const pid_t player = Spawn({"paplay", "--latency-msec=20", "-d", "nul", tone}, server.Env(),
                             server.dir + "/paplay.log");
  ASSERT_GT(player, 0);

  // The recording child, a playing child (at volume 0, so that the tone stays clean) and a
  // row of short runs whose exit must be clean every time, all at once.
  const pid_t recorder = StartChild(server, kChildRecord);
  const pid_t playback = StartChild(server, kChildPlayback);
  ASSERT_GT(recorder, 0);
  ASSERT_GT(playback, 0);
  for (int run = 0; run < 6; ++run) {
    const pid_t brief = StartChild(server, kChildBrief);
    ASSERT_GT(brief, 0);
    SCOPED_TRACE("short run " + std::to_string(run));
    ExpectChildOk(server, kChildBrief, WaitFor(brief, 10000));
  }
  ExpectChildOk(server, kChildRecord, WaitFor(recorder, 15000));
  ExpectChildOk(server, kChildPlayback, WaitFor(playback, 15000));
  kill(player, SIGTERM);
  WaitFor(player, 3000);

  // What the recorder kept: the first block that was not silence, and the picture drawn
  // from it. 440 Hz at 22000 per second is a period of 50 frames, about 20 in a block.
  const std::string block = ReadAll(server.dir + "/block.bin");
  const std::string picture = ReadAll(server.dir + "/picture.bin");
  ASSERT_EQ(block.size(), 1000u) << "only silence was recorded";
  ASSERT_EQ(picture.size(), 320u * 200u);
  auto byte = [&](size_t i) { return static_cast<int>(static_cast<uint8_t>(block[i])); };
  std::vector<double> rising;  // where the tone crosses 128 upwards, between two frames
  int low = 255, high = 0;
  for (size_t i = 1; i < 1000; ++i)
    if (byte(i - 1) < 128 && byte(i) >= 128)
      rising.push_back(static_cast<double>(i - 1) +
                       (128.0 - byte(i - 1)) / (byte(i) - byte(i - 1)));
  for (size_t i = 0; i < 1000; ++i) low = std::min(low, byte(i)), high = std::max(high, byte(i));
  ASSERT_GE(rising.size(), 18u) << "low " << low << " high " << high;
  EXPECT_LE(rising.size(), 21u);
  const double period = (rising.back() - rising.front()) / static_cast<double>(rising.size() - 1);
  EXPECT_NEAR(period, 50.0, 1.0) << rising.size() << " crossings";
  // Half scale is about 64 either side of 128.
  EXPECT_GT(high - low, 90);
  EXPECT_LT(high - low, 160);
  // The picture is the first 320 bytes as white dots at byte - 32 on black.
  for (int x = 0; x < 320; ++x) {
    const int y = byte(static_cast<size_t>(x)) - 32;
    for (int row = 0; row < 200; ++row)
      ASSERT_EQ(static_cast<uint8_t>(picture[static_cast<size_t>(row) * 320 + x]),
                row == y ? 255 : 0)
          << x << "," << row;
  }

  // The server goes away while NScope records: it runs on, draws, and quits cleanly.
  const pid_t survivor = StartChild(server, kChildOutlive);
  ASSERT_GT(survivor, 0);
  for (int i = 0; i < 1000 && !Exists(server.dir + "/recording"); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_TRUE(Exists(server.dir + "/recording")) << "the survivor recorded nothing";
  server.Stop();
  ExpectChildOk(server, kChildOutlive, WaitFor(survivor, 10000));
}

}  // namespace
