// A real window on a private display: an Xvfb server started and stopped by its process id,
// the environment a Qt program needs to draw there, the few X client calls that find the
// window and inject input, and screenshots through xwd and ImageMagick's convert.
#pragma once

#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "support/child_process.h"

namespace nerix_test {

inline constexpr const char* kXvfb = "/usr/bin/Xvfb";
inline constexpr const char* kConvert = "/usr/bin/convert";

// Whether the server and the screenshot tools are there.
inline bool XSessionToolsInstalled() {
  return access(kXvfb, X_OK) == 0 && access(kConvert, X_OK) == 0 &&
         !Capture("command -v xwd").empty();
}

// A private server on a free display number, which it reports on a pipe.
struct XvfbServer {
  ChildProcess process;
  std::string display;  // ":N" once started

  // `screen` is "WIDTHxHEIGHTxDEPTH". False when the server did not start or named no display.
  bool Start(const char* screen) {
    int fds[2];
    // Only the write end goes to the server.
    if (pipe2(fds, O_CLOEXEC) != 0) return false;
    fcntl(fds[1], F_SETFD, 0);
    const bool started = process.Spawn(
        {kXvfb, "-displayfd", std::to_string(fds[1]), "-screen", "0", screen, "-nolisten", "tcp"},
        EnvironmentWith({}));
    close(fds[1]);
    std::string number;
    char ch;
    while (started && read(fds[0], &ch, 1) == 1 && ch != '\n') number += ch;
    close(fds[0]);
    if (!number.empty()) display = ":" + number;
    return !number.empty();
  }
  void Stop() { process.Stop(); }
};

// A Qt program's environment on `display`: the real-window platform, `settings` in place of
// the variables of their names, without those named in `drop`; and under the sanitizers the
// project's leak suppressions (copied to `dir`) with full unwinding at allocation, so that the
// D-Bus client's block that Qt's X11 plugin keeps is matched by its frame (scripts/lsan.supp).
inline std::vector<std::string> XProgramEnvironment(const std::string& display,
                                                    const std::filesystem::path& dir,
                                                    std::vector<std::string> settings = {},
                                                    const std::vector<std::string>& drop = {}) {
  const std::filesystem::path suppressions = dir / "lsan.supp";
  {
    std::ofstream out(suppressions);
    std::ifstream project(std::string(NERIX_SOURCE_DIR) + "/scripts/lsan.supp");
    out << project.rdbuf();
  }
  settings.push_back("DISPLAY=" + display);
  settings.push_back("QT_QPA_PLATFORM=xcb");
  // The X keyboard library reads a string past its length when Qt connects to a real
  // server; strict string checks would stop the program there, not in our code.
  if (const char* asan = std::getenv("ASAN_OPTIONS"))
    settings.push_back(std::string("ASAN_OPTIONS=") + asan +
                       ":strict_string_checks=0:fast_unwind_on_malloc=0");
  if (const char* lsan = std::getenv("LSAN_OPTIONS"))
    settings.push_back(std::string("LSAN_OPTIONS=") + lsan +
                       ":suppressions=" + suppressions.string());
  return EnvironmentWith(settings, drop);
}

// A window's place on the screen (its client area's top-left pixel) and its size.
struct WindowBox {
  int x = -1, y = -1, width = 0, height = 0;
};

// The few X client calls the tests need, loaded at run time (no X development files).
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
  void* (*OpenDisplay)(const char*) = nullptr;
  int (*CloseDisplay)(void*) = nullptr;
  int (*Flush)(void*) = nullptr;
  XWindow (*DefaultRootWindow)(void*) = nullptr;
  int (*QueryTree)(void*, XWindow, XWindow*, XWindow*, XWindow**, unsigned*) = nullptr;
  int (*FetchName)(void*, XWindow, char**) = nullptr;
  int (*Free)(void*) = nullptr;
  int (*GetGeometry)(void*, XWindow, XWindow*, int*, int*, unsigned*, unsigned*, unsigned*,
                     unsigned*) = nullptr;
  int (*TranslateCoordinates)(void*, XWindow, XWindow, int, int, int*, int*, XWindow*) = nullptr;
  XAtom (*InternAtom)(void*, const char*, int) = nullptr;
  int (*SendEvent)(void*, XWindow, int, long, XEventRecord*) = nullptr;
  unsigned char (*KeysymToKeycode)(void*, unsigned long) = nullptr;
  // The X test extension's calls; null without it.
  int (*FakeMotion)(void*, int, int, int, unsigned long) = nullptr;
  int (*FakeButton)(void*, unsigned, int, unsigned long) = nullptr;
  int (*FakeKey)(void*, unsigned, int, unsigned long) = nullptr;

  template <typename F>
  static bool Bind(void* library, const char* name, F* function) {
    *function = library ? reinterpret_cast<F>(dlsym(library, name)) : nullptr;
    return *function != nullptr;
  }
  // Loads libX11 (false without it) and, where it is there, the X test extension.
  bool Load() {
    void* x11 = dlopen("libX11.so.6", RTLD_NOW);
    if (!Bind(x11, "XOpenDisplay", &OpenDisplay) || !Bind(x11, "XCloseDisplay", &CloseDisplay) ||
        !Bind(x11, "XFlush", &Flush) || !Bind(x11, "XDefaultRootWindow", &DefaultRootWindow) ||
        !Bind(x11, "XQueryTree", &QueryTree) || !Bind(x11, "XFetchName", &FetchName) ||
        !Bind(x11, "XFree", &Free) || !Bind(x11, "XGetGeometry", &GetGeometry) ||
        !Bind(x11, "XTranslateCoordinates", &TranslateCoordinates) ||
        !Bind(x11, "XInternAtom", &InternAtom) || !Bind(x11, "XSendEvent", &SendEvent) ||
        !Bind(x11, "XKeysymToKeycode", &KeysymToKeycode))
      return false;
    void* xtst = dlopen("libXtst.so.6", RTLD_NOW);
    Bind(xtst, "XTestFakeMotionEvent", &FakeMotion);
    Bind(xtst, "XTestFakeButtonEvent", &FakeButton);
    Bind(xtst, "XTestFakeKeyEvent", &FakeKey);
    return true;
  }
  bool HasTestExtension() const { return FakeMotion && FakeButton && FakeKey; }
  // Loads the library when needed and connects to `name`.
  bool Open(const std::string& name) {
    if (!OpenDisplay && !Load()) return false;
    display = OpenDisplay(name.c_str());
    return display != nullptr;
  }
  // Call before the server goes, or the client library ends the test program.
  void Close() {
    if (display) CloseDisplay(display);
    display = nullptr;
  }
  ~XClient() {
    Close();
    // The libraries stay loaded: X keeps exit handlers inside them.
  }

  // The top-level window with this title, and its box (there is no window manager: the
  // window is not reparented and has no frame, so its client area is the whole window).
  bool FindWindow(const char* title, XWindow* window, WindowBox* box) {
    const XWindow root = DefaultRootWindow(display);
    XWindow rootReturn = 0, parent = 0, *children = nullptr;
    unsigned count = 0;
    if (!QueryTree(display, root, &rootReturn, &parent, &children, &count)) return false;
    bool found = false;
    for (unsigned k = 0; k < count && !found; ++k) {
      char* name = nullptr;
      if (FetchName(display, children[k], &name) && name && std::strcmp(name, title) == 0) {
        int gx = 0, gy = 0;
        unsigned w = 0, h = 0, border = 0, depth = 0;
        XWindow child = 0;
        found = GetGeometry(display, children[k], &rootReturn, &gx, &gy, &w, &h, &border, &depth) &&
                TranslateCoordinates(display, children[k], root, 0, 0, &box->x, &box->y, &child);
        box->width = static_cast<int>(w);
        box->height = static_cast<int>(h);
        *window = children[k];
      }
      if (name) Free(name);
    }
    if (children) Free(children);
    return found;
  }

  // What a window manager sends when the user closes a window.
  void RequestClose(XWindow window) {
    XEventRecord event{};
    event.message.type = 33;  // ClientMessage
    event.message.window = window;
    event.message.messageType = InternAtom(display, "WM_PROTOCOLS", 0);
    event.message.format = 32;
    event.message.data[0] = static_cast<long>(InternAtom(display, "WM_DELETE_WINDOW", 0));
    SendEvent(display, window, 0, 0, &event);
    Flush(display);
  }
  // The input calls below need the X test extension.
  void Move(int x, int y) {
    FakeMotion(display, -1, x, y, 0);
    Flush(display);
  }
  void Button(bool down) {
    FakeButton(display, 1, down ? 1 : 0, 0);
    Flush(display);
  }
  // A key pressed and released, with `modifier` (a keysym such as Shift_L) held when not 0.
  void Key(unsigned long keysym, unsigned long modifier = 0) {
    const unsigned code = KeysymToKeycode(display, keysym);
    const unsigned held = modifier ? KeysymToKeycode(display, modifier) : 0;
    if (held) FakeKey(display, held, 1, 0);
    FakeKey(display, code, 1, 0);
    FakeKey(display, code, 0, 0);
    if (held) FakeKey(display, held, 0, 0);
    Flush(display);
  }
  // Types printable ASCII text, with the shift key for upper-case letters.
  void Type(const std::string& text) {
    constexpr unsigned long kShift = 0xFFE1;  // Shift_L
    for (char ch : text) {
      const unsigned char c = static_cast<unsigned char>(ch);
      Key(static_cast<unsigned long>(std::tolower(c)), std::isupper(c) ? kShift : 0);
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  }
};

struct Screenshot {
  int width = 0, height = 0;
  std::vector<uint8_t> rgb;
  // The pixel as 0xRRGGBB.
  uint32_t At(int x, int y) const {
    const size_t k = (static_cast<size_t>(y) * width + x) * 3;
    return (uint32_t{rgb[k]} << 16) | (uint32_t{rgb[k + 1]} << 8) | rgb[k + 2];
  }
};

// The whole screen through xwd, as a binary PPM (whose header may hold comment lines).
inline bool Grab(const std::string& display, Screenshot* shot) {
  const std::string data =
      Capture("xwd -root -silent -display " + display + " | " + kConvert + " xwd:- ppm:-");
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

}  // namespace nerix_test
