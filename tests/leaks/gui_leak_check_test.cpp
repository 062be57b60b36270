// The leak check of a sanitizer run must fail exactly when our code leaks: a small Qt window
// program, built here with the sanitizers, exits 0 on a real X display with the project's
// suppressions (so the libraries' own blocks, such as the D-Bus client's, are not reported),
// and exits non-zero with a report naming the leaking function when it loses a block.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "support/child_process.h"
#include "support/x_session.h"

using namespace nerix_test;

namespace {

bool SanitizedBuild() {
#if defined(__SANITIZE_ADDRESS__)
  return true;
#else
  return false;
#endif
}

}  // namespace

TEST(GuiLeakCheck, APlantedLeakFailsTheRunAndACleanProgramPasses) {
  if (!SanitizedBuild()) GTEST_SKIP() << "only meaningful in the sanitizer build";
  if (!XSessionToolsInstalled()) GTEST_SKIP() << "Xvfb or the screenshot tools are missing";
  const std::filesystem::path dir =
      std::filesystem::path(NERIX_BINARY_DIR) / ("leak_probe_" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  const std::string source = std::string(NERIX_SOURCE_DIR) + "/tests/leaks/probe/leak_probe.cpp";
  const std::string compile =
      "c++ -std=c++20 -g -fPIC -fsanitize=address,undefined "
      "-fno-omit-frame-pointer '" +
      source + "' $(pkg-config --cflags --libs Qt6Widgets) -o ";
  for (const char* variant : {"clean", "leak"}) {
    const std::string out = (dir / variant).string();
    const CommandResult built = RunCommand(
        compile + "'" + out + "'" + (std::string(variant) == "leak" ? " -DNERIX_PLANT_LEAK" : ""));
    ASSERT_EQ(built.code, 0) << built.err;
  }

  XvfbServer server;
  ASSERT_TRUE(server.Start("320x240x24"));
  const std::vector<std::string> env = XProgramEnvironment(server.display, dir);
  struct {
    const char* variant;
    bool leaks;
  } runs[] = {{"clean", false}, {"leak", true}};
  for (const auto& r : runs) {
    SCOPED_TRACE(r.variant);
    const std::string log = (dir / (std::string(r.variant) + ".log")).string();
    ChildProcess probe;
    ASSERT_TRUE(probe.Spawn({(dir / r.variant).string(), "-platform", "xcb"}, env, nullptr, log));
    const int code = probe.Wait(std::chrono::seconds(60));
    std::string report;
    if (FILE* f = std::fopen(log.c_str(), "rb")) {
      report = ReadStream(f);
      std::fclose(f);
    }
    if (r.leaks) {
      EXPECT_NE(code, 0) << report;
      EXPECT_NE(report.find("PlantedLeak"), std::string::npos) << report;
    } else {
      EXPECT_EQ(code, 0) << report;
    }
  }
  server.Stop();
  std::filesystem::remove_all(dir);
}
