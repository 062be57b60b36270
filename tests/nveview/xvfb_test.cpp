// The real nveview on the sample world in a real window: a private Xvfb server, screenshots
// through xwd, and Alt+X to quit. Everything started here is stopped here, by process id.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <thread>

#include "support/x_session.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using namespace nerix_test;

const std::string kBinary = std::string(NERIX_BINARY_DIR) + "/apps/nveview/nveview";
const std::string kSample = std::string(NERIX_BINARY_DIR) + "/assets/sample.nve";
const char* kTitle = "Nerix Vector Engine - sample.nve";

// Alt+X through the X test extension; without it, what a window manager sends when the
// user closes the window. Both end the program the same way.
void AltXOrClose(XClient& x, XWindow window) {
  if (x.FakeKey)
    x.Key('x', 0xFFE9);  // XK_x with XK_Alt_L held
  else
    x.RequestClose(window);
}

// What the window shows of the sample world: pixels of its red sphere, blue cube and green
// pyramid, and how many shades of red (Gouraud shading gives many, a flat fill one).
struct SceneCount {
  int red = 0, green = 0, blue = 0;
  size_t redShades = 0;
};
SceneCount CountScene(const Screenshot& s, const WindowBox& w) {
  SceneCount c;
  std::set<int> shades;
  for (int y = std::max(0, w.y); y < std::min(s.height, w.y + w.height); ++y)
    for (int x = std::max(0, w.x); x < std::min(s.width, w.x + w.width); ++x) {
      const uint32_t pixel = s.At(x, y);
      const int r = static_cast<int>(pixel >> 16), g = (pixel >> 8) & 0xFF, b = pixel & 0xFF;
      if (r > g + 60 && r > b + 60) {
        ++c.red;
        shades.insert(r);
      } else if (g > r + 60 && g > b + 60) {
        ++c.green;
      } else if (b > r + 60 && b > g + 60) {
        ++c.blue;
      }
    }
  c.redShades = shades.size();
  return c;
}

TEST(ViewerWindow, ShowsTheSampleWorldAndQuitsWithAltX) {
  if (!XSessionToolsInstalled())
    GTEST_SKIP() << "Xvfb, xwd or ImageMagick's convert is not installed";
  if (access(kBinary.c_str(), X_OK) != 0 || access(kSample.c_str(), R_OK) != 0)
    GTEST_SKIP() << "nveview or the sample world is not built";

  const fs::path dir = fs::temp_directory_path() / ("nerix_nveview_" + std::to_string(getpid()));
  fs::create_directories(dir);

  XvfbServer server;
  ASSERT_TRUE(server.Start("640x480x24")) << "Xvfb reported no display";
  const std::string display = server.display;

  XClient x;
  ASSERT_TRUE(x.Open(display)) << "libX11 cannot be used";
  // The viewer's profile goes to the test's folder.
  ChildProcess viewer;
  ASSERT_TRUE(viewer.Spawn(
      {kBinary, kSample},
      XProgramEnvironment(display, dir, {"XDG_CONFIG_HOME=" + (dir / "config").string()},
                          {"NERIX_DISPLAY_DEPTH"}),
      dir.c_str()));
  WindowBox window;
  XWindow handle = 0;
  // Generous limits: they only run out when something is wrong or the machine is very busy.
  for (int k = 0; k < 1200 && !x.FindWindow(kTitle, &handle, &window); ++k)
    std::this_thread::sleep_for(25ms);
  ASSERT_GE(window.x, 0) << "no window titled \"" << kTitle << "\" appeared";
  // The default placement "20 20 400 300": 380 x 280 at (20, 20).
  EXPECT_EQ(window.width, 380);
  EXPECT_EQ(window.height, 280);

  Screenshot shot;
  SceneCount scene;
  for (int k = 0; k < 300; ++k) {
    std::this_thread::sleep_for(50ms);
    ASSERT_TRUE(Grab(display, &shot));
    scene = CountScene(shot, window);
    if (scene.red > 400 && scene.green > 100 && scene.blue > 400 && scene.redShades > 8) break;
  }
  EXPECT_GT(scene.red, 400) << "the red sphere";
  EXPECT_GT(scene.blue, 400) << "the blue cube";
  EXPECT_GT(scene.green, 100) << "the green pyramid";
  EXPECT_GT(scene.redShades, 8u) << "the sphere is Gouraud-shaded";

  // A drag with the real mouse turns the picture; undoing it leaves nothing unsaved, so Alt+X
  // below is not stopped by the unsaved-changes question.
  if (x.HasTestExtension()) {
    const auto inside = [&](const Screenshot& a, const Screenshot& b) {
      int changed = 0;
      for (int yy = window.y; yy < window.y + window.height && yy < a.height; ++yy)
        for (int xx = window.x; xx < window.x + window.width && xx < a.width; ++xx)
          changed += a.At(xx, yy) != b.At(xx, yy);
      return changed;
    };
    Screenshot before;
    ASSERT_TRUE(Grab(display, &before));
    const int cx = window.x + window.width / 2, cy = window.y + window.height / 2;
    x.Move(cx, cy);
    std::this_thread::sleep_for(50ms);
    x.Button(true);
    for (int step = 1; step <= 10; ++step) {
      x.Move(cx + 6 * step, cy + 2 * step);
      std::this_thread::sleep_for(20ms);
    }
    x.Button(false);
    Screenshot turned;
    int changed = 0;
    for (int k = 0; k < 100 && changed < 500; ++k) {
      std::this_thread::sleep_for(50ms);
      ASSERT_TRUE(Grab(display, &turned));
      changed = inside(before, turned);
    }
    EXPECT_GE(changed, 500) << "the drag did not turn the picture";
    constexpr unsigned long kControl = 0xFFE3;  // Control_L
    x.Key('z', kControl);
    std::this_thread::sleep_for(300ms);
  }

  // Alt+X ends the program, which then writes its placements into its profile (the viewer
  // asks for the focus when it starts, so the key reaches it without a window manager).
  AltXOrClose(x, handle);
  EXPECT_EQ(viewer.Wait(30s), 0) << (x.FakeKey ? "Alt+X" : "the close request")
                                 << " ends the viewer";
  std::ifstream profile(dir / "config" / "Nerix" / "nveview.ini");
  std::stringstream text;
  text << profile.rdbuf();
  EXPECT_NE(text.str().find("MainWindow=20 20 400 300"), std::string::npos) << text.str();
  viewer.Stop();
  x.Close();
  server.Stop();
  fs::remove_all(dir);
}

}  // namespace
