// The three demos run as programs and end on SIGINT or SIGTERM through their normal close
// path: exit status 0 and the log's closing line written. A picture or colour map found
// nowhere is named on stderr and in the log.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <string>
#include <thread>

#include "support/child_process.h"
#include "support/test_files.h"
#include "support/wav_bytes.h"

namespace {

std::string ReadAll(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}

// Runs `program` in a fresh folder on the file input, sends `signal` after `waitMs`; the
// wait status, what it wrote, and its log.
struct Ended {
  int status = -1;
  std::string output, log;
};

Ended RunAndSignal(const std::string& program, const std::vector<std::string>& args, int signal,
                   int waitMs) {
  char dirTemplate[] = "/tmp/nerix-demo-XXXXXX";
  Ended ended;
  if (!mkdtemp(dirTemplate)) return ended;
  const std::string dir = dirTemplate;
  nerix_test::WriteFile(dir + "/tone.wav", nerix_test::ToneWav8(440, 60));
  std::vector<std::string> argv{std::string(NERIX_BINARY_DIR) + "/apps/" + program};
  argv.insert(argv.end(), args.begin(), args.end());
  const pid_t pid = nerix_test::StartProcess(
      argv,
      nerix_test::EnvironmentWith({"QT_QPA_PLATFORM=offscreen", "NERIX_SOUND_INPUT=file:tone.wav",
                                   "XDG_CONFIG_HOME=" + dir + "/config"},
                                  {"NERIX_CLASSIC"}),
      dir.c_str(), dir + "/output.txt");
  if (pid <= 0) return ended;
  std::this_thread::sleep_for(std::chrono::milliseconds(waitMs));
  kill(pid, signal);
  ended.status = nerix_test::WaitStatus(pid, std::chrono::milliseconds(10000));
  if (ended.status == -1) {
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
  }
  ended.output = ReadAll(dir + "/output.txt");
  ended.log = ReadAll(dir + "/nerix.log");
  std::system(("rm -rf '" + dir + "'").c_str());
  return ended;
}

TEST(DemoExit, SignalsEndEachDemoThroughItsClosePath) {
  struct Case {
    const char* program;
    int signal;
  } cases[] = {
      {"nscope/NScope", SIGTERM}, {"nscope/NScope", SIGINT},  {"nflux/NFlux", SIGTERM},
      {"nflux/NFlux", SIGINT},    {"nwater/NWater", SIGTERM}, {"nwater/NWater", SIGINT},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.program) + " signal " + std::to_string(c.signal));
    const Ended e = RunAndSignal(c.program, {}, c.signal, 1500);
    ASSERT_NE(e.status, -1) << "did not end";
    EXPECT_TRUE(WIFEXITED(e.status) && WEXITSTATUS(e.status) == 0) << e.status << "\n" << e.output;
    EXPECT_NE(e.log.find("LogFile opened on"), std::string::npos) << e.log;
    EXPECT_NE(e.log.find("LogFile closed on"), std::string::npos) << e.log;
  }
}

TEST(DemoExit, AnUnusablePictureIsNamedWithItsReason) {
  const Ended e = RunAndSignal("nwater/NWater", {"missing.pcx"}, SIGTERM, 1000);
  EXPECT_TRUE(WIFEXITED(e.status) && WEXITSTATUS(e.status) == 0) << e.output;
  for (const std::string* text : {&e.output, &e.log})
    EXPECT_NE(text->find("NWater: no picture: cannot use missing.pcx: "), std::string::npos)
        << *text;
}

}  // namespace
