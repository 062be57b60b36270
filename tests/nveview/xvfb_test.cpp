// The real nveview on the sample world in a real window: a private Xvfb server, screenshots
// through xwd, and Alt+X to quit. Everything started here is stopped here, by process id.
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

const std::string kBinary = std::string(NERIX_BINARY_DIR) + "/apps/nveview/nveview";
const std::string kSample = std::string(NERIX_BINARY_DIR) + "/assets/sample.nve";
const char* kXvfb = "/usr/bin/Xvfb";
const char* kConvert = "/usr/bin/convert";
const char* kTitle = "Nerix Vector Engine - sample.nve";

std::string Capture(const std::string& command) {
  std::string out;
  FILE* p = popen(command.c_str(), "r");
  if (!p) return out;
  char buffer[4096];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, p)) > 0) out.append(buffer, n);
  pclose(p);
  return out;
}

// A child process, stopped (SIGTERM, then SIGKILL) when the test leaves.
struct Child {
  pid_t pid = -1;
  bool Spawn(const std::vector<std::string>& args, const std::vector<std::string>& env, const char* dir) {
    std::vector<char*> argv, envp;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    for (const std::string& e : env) envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (dir) posix_spawn_file_actions_addchdir_np(&actions, dir);
    const int devnull = open("/dev/null", O_WRONLY);
    posix_spawn_file_actions_adddup2(&actions, devnull, 1);
    posix_spawn_file_actions_adddup2(&actions, devnull, 2);
    const int rc = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    close(devnull);
    if (rc != 0) pid = -1;
    return rc == 0;
  }
  // The exit status once the child ended within `limit`, else -1.
  int Wait(std::chrono::milliseconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (pid > 0) {
      int status = 0;
      if (waitpid(pid, &status, WNOHANG) == pid) {
        pid = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      }
      if (std::chrono::steady_clock::now() > end) return -1;
      std::this_thread::sleep_for(10ms);
    }
    return -1;
  }
  void Stop() {
    if (pid <= 0) return;
    kill(pid, SIGTERM);
    if (Wait(3s) == -1 && pid > 0) {
      kill(pid, SIGKILL);
      Wait(3s);
    }
  }
  ~Child() { Stop(); }
};

// A window's place on the screen and its size.
struct WindowBox {
  int x = -1, y = -1, width = 0, height = 0;
};

// The few X client calls the test needs, loaded at run time (no X development files).
using XWindow = unsigned long;
using XAtom = unsigned long;

// The client-message form of an X event, padded to the size of every X event.
union XEventRecord {
  struct {
    int type;
    unsigned long serial;
    int sendEvent;
    void* display;
    XWindow window;
    XAtom messageType;
    int format;
    long data[5];
  } message;
  long pad[24];
};

struct XClient {
  void* display = nullptr;
  int (*CloseDisplay)(void*) = nullptr;
  int (*Flush)(void*) = nullptr;
  XWindow (*DefaultRootWindow)(void*) = nullptr;
  int (*QueryTree)(void*, XWindow, XWindow*, XWindow*, XWindow**, unsigned*) = nullptr;
  int (*FetchName)(void*, XWindow, char**) = nullptr;
  int (*Free)(void*) = nullptr;
  int (*GetGeometry)(void*, XWindow, XWindow*, int*, int*, unsigned*, unsigned*, unsigned*, unsigned*) = nullptr;
  XAtom (*InternAtom)(void*, const char*, int) = nullptr;
  int (*SendEvent)(void*, XWindow, int, long, XEventRecord*) = nullptr;
  unsigned char (*KeysymToKeycode)(void*, unsigned long) = nullptr;
  int (*FakeKey)(void*, unsigned, int, unsigned long) = nullptr;  // null without the X test extension

  template <typename F>
  static bool Bind(void* library, const char* name, F* function) {
    *function = library ? reinterpret_cast<F>(dlsym(library, name)) : nullptr;
    return *function != nullptr;
  }
  bool Open(const std::string& name) {
    void* x11 = dlopen("libX11.so.6", RTLD_NOW);
    void* (*open)(const char*) = nullptr;
    if (!Bind(x11, "XOpenDisplay", &open) || !Bind(x11, "XCloseDisplay", &CloseDisplay) ||
        !Bind(x11, "XFlush", &Flush) || !Bind(x11, "XDefaultRootWindow", &DefaultRootWindow) ||
        !Bind(x11, "XQueryTree", &QueryTree) || !Bind(x11, "XFetchName", &FetchName) || !Bind(x11, "XFree", &Free) ||
        !Bind(x11, "XGetGeometry", &GetGeometry) || !Bind(x11, "XInternAtom", &InternAtom) ||
        !Bind(x11, "XSendEvent", &SendEvent) || !Bind(x11, "XKeysymToKeycode", &KeysymToKeycode))
      return false;
    Bind(dlopen("libXtst.so.6", RTLD_NOW), "XTestFakeKeyEvent", &FakeKey);
    display = open(name.c_str());
    return display != nullptr;
  }
  // The top-level window with this title, and its place and size (there is no window
  // manager: the window is not reparented and has no frame).
  bool FindWindow(const char* title, XWindow* window, WindowBox* box) {
    const XWindow root = DefaultRootWindow(display);
    XWindow rootReturn = 0, parent = 0, *children = nullptr;
    unsigned count = 0;
    if (!QueryTree(display, root, &rootReturn, &parent, &children, &count)) return false;
    bool found = false;
    for (unsigned k = 0; k < count && !found; ++k) {
      char* name = nullptr;
      if (FetchName(display, children[k], &name) && name && std::strcmp(name, title) == 0) {
        unsigned w = 0, h = 0, border = 0, depth = 0;
        found = GetGeometry(display, children[k], &rootReturn, &box->x, &box->y, &w, &h, &border, &depth) && w && h;
        box->width = static_cast<int>(w);
        box->height = static_cast<int>(h);
        *window = children[k];
      }
      if (name) Free(name);
    }
    if (children) Free(children);
    return found;
  }
  // Alt+X through the X test extension; without it, what a window manager sends when the
  // user closes the window. Both end the program the same way.
  void AltXOrClose(XWindow window) {
    if (FakeKey) {
      const unsigned alt = KeysymToKeycode(display, 0xFFE9), x = KeysymToKeycode(display, 'x');  // XK_Alt_L, XK_x
      FakeKey(display, alt, 1, 0);
      FakeKey(display, x, 1, 0);
      FakeKey(display, x, 0, 0);
      FakeKey(display, alt, 0, 0);
    } else {
      XEventRecord event{};
      event.message.type = 33;  // ClientMessage
      event.message.window = window;
      event.message.messageType = InternAtom(display, "WM_PROTOCOLS", 0);
      event.message.format = 32;
      event.message.data[0] = static_cast<long>(InternAtom(display, "WM_DELETE_WINDOW", 0));
      SendEvent(display, window, 0, 0, &event);
    }
    Flush(display);
  }
  ~XClient() {
    if (display) CloseDisplay(display);
    // The libraries stay loaded: X keeps exit handlers inside them.
  }
};

// The viewer's environment: the private display, the real-window platform, its profile in
// the test's folder, and under the sanitizers the project's leak suppressions plus one for
// the D-Bus client library that Qt's X11 plugin loads (it keeps a block for the process life).
std::vector<std::string> Environment(const std::string& display, const fs::path& dir) {
  const fs::path suppressions = dir / "lsan.supp";
  {
    std::ofstream out(suppressions);
    std::ifstream project(std::string(NERIX_SOURCE_DIR) + "/scripts/lsan.supp");
    out << project.rdbuf() << "\nleak:libdbus-1.so\n";
  }
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) {
    const std::string s = *e;
    if (s.rfind("DISPLAY=", 0) == 0 || s.rfind("QT_QPA_PLATFORM=", 0) == 0 || s.rfind("XDG_CONFIG_HOME=", 0) == 0 ||
        s.rfind("NERIX_DISPLAY_DEPTH=", 0) == 0)
      continue;
    // The X keyboard library reads a string past its length when Qt connects to a real
    // server; strict string checks would stop the viewer there, not in our code.
    if (s.rfind("ASAN_OPTIONS=", 0) == 0) {
      env.push_back(s + ":strict_string_checks=0");
      continue;
    }
    if (s.rfind("LSAN_OPTIONS=", 0) == 0) {
      env.push_back(s + ":suppressions=" + suppressions.string());
      continue;
    }
    env.push_back(s);
  }
  env.push_back("DISPLAY=" + display);
  env.push_back("QT_QPA_PLATFORM=xcb");
  env.push_back("XDG_CONFIG_HOME=" + (dir / "config").string());
  return env;
}

struct Screenshot {
  int width = 0, height = 0;
  std::vector<uint8_t> rgb;
  void At(int x, int y, int* r, int* g, int* b) const {
    const size_t k = (static_cast<size_t>(y) * width + x) * 3;
    *r = rgb[k];
    *g = rgb[k + 1];
    *b = rgb[k + 2];
  }
};

// The whole screen through xwd, as a binary PPM (whose header may hold comment lines).
bool Grab(const std::string& display, Screenshot* shot) {
  const std::string data = Capture("xwd -root -silent -display " + display + " | " + kConvert + " xwd:- ppm:-");
  size_t at = 0;
  auto token = [&] {
    std::string t;
    while (at < data.size()) {
      const char c = data[at];
      if (c == '#' && t.empty()) {
        while (at < data.size() && data[at] != '\n') ++at;
      } else if (std::isspace(static_cast<unsigned char>(c))) {
        if (!t.empty()) break;
        ++at;
      } else {
        t += c;
        ++at;
      }
    }
    return t;
  };
  const std::string magic = token();
  shot->width = std::atoi(token().c_str());
  shot->height = std::atoi(token().c_str());
  const int maxValue = std::atoi(token().c_str());
  if (magic != "P6" || maxValue != 255 || shot->width <= 0 || shot->height <= 0) return false;
  ++at;  // the one white-space byte before the pixels
  shot->rgb.resize(static_cast<size_t>(shot->width) * shot->height * 3);
  if (data.size() < at + shot->rgb.size()) return false;
  std::memcpy(shot->rgb.data(), data.data() + at, shot->rgb.size());
  return true;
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
      int r, g, b;
      s.At(x, y, &r, &g, &b);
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
  if (access(kXvfb, X_OK) != 0 || access(kConvert, X_OK) != 0 || Capture("command -v xwd").empty())
    GTEST_SKIP() << "Xvfb, xwd or ImageMagick's convert is not installed";
  if (access(kBinary.c_str(), X_OK) != 0 || access(kSample.c_str(), R_OK) != 0)
    GTEST_SKIP() << "nveview or the sample world is not built";

  const fs::path dir = fs::temp_directory_path() / ("nerix_nveview_" + std::to_string(getpid()));
  fs::create_directories(dir);

  // A private server on a free display number, which it reports on the pipe.
  int pipeFds[2];
  ASSERT_EQ(pipe(pipeFds), 0);
  Child server;
  {
    posix_spawn_file_actions_t a;
    posix_spawn_file_actions_init(&a);
    const int devnull = open("/dev/null", O_WRONLY);
    posix_spawn_file_actions_adddup2(&a, devnull, 1);
    posix_spawn_file_actions_adddup2(&a, devnull, 2);
    posix_spawn_file_actions_addclose(&a, pipeFds[0]);
    const std::string fd = std::to_string(pipeFds[1]);
    const char* argv[] = {kXvfb, "-displayfd", fd.c_str(), "-screen", "0", "640x480x24", "-nolisten", "tcp", nullptr};
    ASSERT_EQ(posix_spawn(&server.pid, argv[0], &a, nullptr, const_cast<char**>(argv), environ), 0);
    posix_spawn_file_actions_destroy(&a);
    close(devnull);
    close(pipeFds[1]);
  }
  std::string number;
  char ch;
  while (read(pipeFds[0], &ch, 1) == 1 && ch != '\n') number += ch;
  close(pipeFds[0]);
  ASSERT_FALSE(number.empty()) << "Xvfb reported no display";
  const std::string display = ":" + number;

  XClient x;
  ASSERT_TRUE(x.Open(display)) << "libX11 cannot be used";
  Child viewer;
  ASSERT_TRUE(viewer.Spawn({kBinary, kSample}, Environment(display, dir), dir.c_str()));
  WindowBox window;
  XWindow handle = 0;
  // Generous limits: they only run out when something is wrong or the machine is very busy.
  for (int k = 0; k < 1200 && !x.FindWindow(kTitle, &handle, &window); ++k) std::this_thread::sleep_for(25ms);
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

  // Alt+X ends the program, which then writes its placements into its profile (the viewer
  // asks for the focus when it starts, so the key reaches it without a window manager).
  x.AltXOrClose(handle);
  EXPECT_EQ(viewer.Wait(30s), 0) << (x.FakeKey ? "Alt+X" : "the close request") << " ends the viewer";
  std::ifstream profile(dir / "config" / "Nerix" / "nveview.ini");
  std::stringstream text;
  text << profile.rdbuf();
  EXPECT_NE(text.str().find("MainWindow=20 20 400 300"), std::string::npos) << text.str();
  viewer.Stop();
  x.CloseDisplay(x.display);  // before the server goes, or the client library ends the test
  x.display = nullptr;
  server.Stop();
  fs::remove_all(dir);
}

}  // namespace
