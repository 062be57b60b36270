// NWater in a real window: a private Xvfb server, a mouse drag injected through the X test
// extension, screenshots through xwd, the quit key and the window manager's close request.
// Everything started here is stopped here, by process id.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <thread>

#include "imaging/bitmap.h"
#include "platform/process_priority.h"
#include "support/x_session.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using namespace nerix_test;

const std::string kBinary = std::string(NERIX_BINARY_DIR) + "/apps/nwater/NWater";
const std::string kFace = std::string(NERIX_BINARY_DIR) + "/assets/face.pcx";

// The nice value of a process's main thread (field 19 of its stat line).
int NiceOf(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string field;
  for (int k = 0; k < 19 && stat >> field; ++k) {
  }
  return std::atoi(field.c_str());
}

// The log of one run: the opening line and the closing line, each in the ctime form with its
// own line end, so that each is followed by an empty line; nothing else.
bool LogHasItsTwoLines(const fs::path& path) {
  std::ifstream log(path);
  std::stringstream text;
  text << log.rdbuf();
  static const std::regex form(
      "LogFile opened on [A-Z][a-z]{2} [A-Z][a-z]{2} [0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2} "
      "[0-9]{4}\n\n"
      "LogFile closed on [A-Z][a-z]{2} [A-Z][a-z]{2} [0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2} "
      "[0-9]{4}\n\n");
  return std::regex_match(text.str(), form);
}

TEST(NWaterWindow, DragAndKeysDisplaceThePictureAndXOrTheCloseBoxEndIt) {
  if (!XSessionToolsInstalled())
    GTEST_SKIP() << "Xvfb, xwd or ImageMagick's convert is not installed";
  ASSERT_EQ(access(kBinary.c_str(), X_OK), 0) << "NWater is not built";
  ASSERT_EQ(access(kFace.c_str(), R_OK), 0) << "face.pcx is not built";
  XClient x;
  if (!x.Load() || !x.HasTestExtension()) GTEST_SKIP() << "libX11 / libXtst cannot be loaded";

  const fs::path dir = fs::temp_directory_path() / ("nerix_nwater_" + std::to_string(getpid()));
  fs::create_directories(dir);
  fs::copy_file(kFace, dir / "face.pcx", fs::copy_options::overwrite_existing);

  XvfbServer server;
  ASSERT_TRUE(server.Start("400x300x24")) << "Xvfb reported no display";
  const std::string display = server.display;
  ASSERT_TRUE(x.Open(display));

  // Starts the demo in `dir` and waits for its window; false when it did not appear.
  XWindow window = 0;
  WindowBox box;
  auto start = [&](ChildProcess& demo) {
    if (!demo.Spawn({kBinary}, XProgramEnvironment(display, dir), dir.c_str())) return false;
    // Generous limits: they only run out when something is wrong or the machine is very busy.
    for (int k = 0; k < 1200; ++k) {
      if (x.FindWindow("Water Experiment", &window, &box)) return true;
      std::this_thread::sleep_for(25ms);
    }
    return false;
  };

  NBitmap face;
  ASSERT_EQ(face.LoadPcx(kFace.c_str(), nullptr), 1);
  auto expected = [&](int px, int py) {
    const NColour col = face.palette->GetColour(face.pixels[py * face.pitch + px]);
    return (uint32_t{col.red} << 16) | (uint32_t{col.green} << 8) | col.blue;
  };
  auto differing = [&](const Screenshot& s, int x0, int y0, int x1, int y1) {
    int n = 0;
    for (int py = y0; py <= y1; ++py)
      for (int px = x0; px <= x1; ++px) n += s.At(box.x + px, box.y + py) != expected(px, py);
    return n;
  };
  // Until the mouse is used the window shows the picture unchanged (once the first tick
  // has drawn it; a loaded machine may take a while).
  auto showsThePicture = [&](Screenshot* shot) {
    int unchanged = -1;
    for (int k = 0; k < 300 && unchanged != 0; ++k) {
      std::this_thread::sleep_for(50ms);
      if (!Grab(display, shot)) return false;
      unchanged = differing(*shot, 0, 0, 255, 199);
    }
    return unchanged == 0;
  };

  {
    ChildProcess demo;
    ASSERT_TRUE(start(demo)) << "the window did not appear";
    Screenshot before;
    EXPECT_TRUE(showsThePicture(&before))
        << "before the drag the window shows the picture unchanged";

    // Drag with the left button from (60, 100) to (120, 100) of the client area.
    x.Move(box.x + 60, box.y + 100);
    std::this_thread::sleep_for(50ms);
    x.Button(true);
    for (int k = 0; k <= 20; ++k) {
      x.Move(box.x + 60 + 3 * k, box.y + 100);
      std::this_thread::sleep_for(15ms);
    }
    x.Button(false);

    Screenshot after;
    int displaced = 0;
    for (int k = 0; k < 40 && displaced <= 200; ++k) {
      std::this_thread::sleep_for(50ms);
      ASSERT_TRUE(Grab(display, &after));
      displaced = differing(after, 55, 92, 125, 108);
    }
    EXPECT_GT(displaced, 200) << "the picture is displaced along the drag";
    EXPECT_EQ(differing(after, 200, 5, 250, 40), 0) << "far from the drag it is unchanged";
    EXPECT_EQ(differing(after, 0, 0, 255, 0), 0) << "the top row is never redrawn";

    // The priority policy: high while the window is active, where the system allows it.
    errno = 0;
    const int ownNice = getpriority(PRIO_PROCESS, 0);
    const int high = platform::NiceOfPriorityClass(platform::kPriorityHigh);
    EXPECT_EQ(NiceOf(demo.pid), platform::CanRaisePriorityTo(high) ? high : ownNice);

    // Key c calms the pool at once; key 7 then drops a disc at its middle.
    x.Type("c");
    EXPECT_TRUE(showsThePicture(&after)) << "after c the picture is unchanged again";
    x.Type("7");
    int centre = 0;
    for (int k = 0; k < 40 && centre <= 100; ++k) {
      std::this_thread::sleep_for(50ms);
      ASSERT_TRUE(Grab(display, &after));
      centre = differing(after, 108, 80, 148, 120);
    }
    EXPECT_GT(centre, 100) << "key 7 displaces the picture at the middle";

    // Every other key, with the two parameter paths that reach zero (strength before
    // the noise source, radius before key 6), while every source runs; the demo goes on.
    x.Type("1234hhhhhhhhhh2RRRRRR6786lLLLlbBwWjJsSdDrRHmzzzmz c");
    std::this_thread::sleep_for(500ms);
    EXPECT_EQ(demo.Wait(0ms), -1) << "the demo is still running";

    x.Key('x');
    EXPECT_EQ(demo.Wait(30s), 0) << "'x' ends the demo";
    EXPECT_TRUE(LogHasItsTwoLines(dir / "nerix.log"));
  }
  {
    // The second run ends through the window's close, as a window manager asks for it.
    fs::remove(dir / "nerix.log");
    ChildProcess demo;
    ASSERT_TRUE(start(demo)) << "the window did not appear";
    Screenshot shot;
    EXPECT_TRUE(showsThePicture(&shot));
    x.RequestClose(window);
    EXPECT_EQ(demo.Wait(30s), 0) << "closing the window ends the demo";
    EXPECT_TRUE(LogHasItsTwoLines(dir / "nerix.log"));
  }
  x.Close();
  server.Stop();
  fs::remove_all(dir);
}

}  // namespace
