// NWater in a real window: a private Xvfb server, a mouse drag injected through the X test
// extension, screenshots through xwd, and the quit key. Everything started here is stopped
// here, by process id.
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "imaging/bitmap.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

const std::string kBinary = std::string(NERIX_BINARY_DIR) + "/apps/nwater/NWater";
const std::string kFace = std::string(NERIX_BINARY_DIR) + "/assets/face.pcx";
const char* kConvert = "/usr/bin/convert";

// The few X client calls the test needs, loaded at run time (no X development files).
struct XClient {
    void* x11 = nullptr;
    void* xtst = nullptr;
    void* (*OpenDisplay)(const char*) = nullptr;
    int (*CloseDisplay)(void*) = nullptr;
    int (*Flush)(void*) = nullptr;
    unsigned char (*KeysymToKeycode)(void*, unsigned long) = nullptr;
    int (*FakeMotion)(void*, int, int, int, unsigned long) = nullptr;
    int (*FakeButton)(void*, unsigned, int, unsigned long) = nullptr;
    int (*FakeKey)(void*, unsigned, int, unsigned long) = nullptr;
    void* display = nullptr;

    bool Load() {
        x11 = dlopen("libX11.so.6", RTLD_NOW);
        xtst = dlopen("libXtst.so.6", RTLD_NOW);
        if (!x11 || !xtst) return false;
        OpenDisplay = reinterpret_cast<void* (*)(const char*)>(dlsym(x11, "XOpenDisplay"));
        CloseDisplay = reinterpret_cast<int (*)(void*)>(dlsym(x11, "XCloseDisplay"));
        Flush = reinterpret_cast<int (*)(void*)>(dlsym(x11, "XFlush"));
        KeysymToKeycode = reinterpret_cast<unsigned char (*)(void*, unsigned long)>(dlsym(x11, "XKeysymToKeycode"));
        FakeMotion = reinterpret_cast<int (*)(void*, int, int, int, unsigned long)>(dlsym(xtst, "XTestFakeMotionEvent"));
        FakeButton = reinterpret_cast<int (*)(void*, unsigned, int, unsigned long)>(dlsym(xtst, "XTestFakeButtonEvent"));
        FakeKey = reinterpret_cast<int (*)(void*, unsigned, int, unsigned long)>(dlsym(xtst, "XTestFakeKeyEvent"));
        return OpenDisplay && CloseDisplay && Flush && KeysymToKeycode && FakeMotion && FakeButton && FakeKey;
    }
    void Move(int x, int y) {
        FakeMotion(display, -1, x, y, 0);
        Flush(display);
    }
    void Button(bool down) {
        FakeButton(display, 1, down ? 1 : 0, 0);
        Flush(display);
    }
    void Key(unsigned long keysym) {
        const unsigned code = KeysymToKeycode(display, keysym);
        FakeKey(display, code, 1, 0);
        FakeKey(display, code, 0, 0);
        Flush(display);
    }
    ~XClient() {
        if (display) CloseDisplay(display);
        // The libraries stay loaded: X keeps exit handlers inside them.
    }
};

// A child process that is stopped (SIGTERM, then SIGKILL) when the test leaves.
struct Child {
    pid_t pid = -1;
    bool Spawn(const std::vector<std::string>& args, const std::vector<std::string>& env, const char* dir,
               int keepFd = -1) {
        std::vector<char*> argv;
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        std::vector<char*> envp;
        for (const std::string& e : env) envp.push_back(const_cast<char*>(e.c_str()));
        envp.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        if (dir) posix_spawn_file_actions_addchdir_np(&actions, dir);
        const int devnull = open("/dev/null", O_WRONLY);
        posix_spawn_file_actions_adddup2(&actions, devnull, 2);
        if (keepFd < 0) posix_spawn_file_actions_adddup2(&actions, devnull, 1);
        const int rc = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
        posix_spawn_file_actions_destroy(&actions);
        close(devnull);
        if (rc != 0) pid = -1;
        return rc == 0;
    }
    // Waits up to `limit` for the child to end; its exit status or -1.
    int Wait(std::chrono::milliseconds limit) {
        const auto end = std::chrono::steady_clock::now() + limit;
        while (pid > 0) {
            int status = 0;
            const pid_t r = waitpid(pid, &status, WNOHANG);
            if (r == pid) {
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

// The demo's environment: the private display, the real-window platform, and under the
// sanitizers the project's leak suppressions plus one for the D-Bus client library that
// Qt's X11 platform plugin loads (it keeps a block for the life of the process).
std::vector<std::string> Environment(const std::string& display, const fs::path& dir) {
    std::vector<std::string> env;
    const fs::path suppressions = dir / "lsan.supp";
    {
        std::ofstream out(suppressions);
        std::ifstream project(std::string(NERIX_SOURCE_DIR) + "/scripts/lsan.supp");
        out << project.rdbuf() << "\nleak:libdbus-1.so\n";
    }
    for (char** e = environ; *e; ++e) {
        const std::string s = *e;
        if (s.rfind("DISPLAY=", 0) == 0 || s.rfind("QT_QPA_PLATFORM=", 0) == 0) continue;
        // The X keyboard library reads a string with strndup past its length when Qt connects
        // to a real server; strict string checks would stop the demo there, not in our code.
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
    return env;
}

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

struct Screenshot {
    int width = 0, height = 0;
    std::vector<uint8_t> rgb;
    uint32_t At(int x, int y) const {
        const size_t k = (static_cast<size_t>(y) * width + x) * 3;
        return (uint32_t{rgb[k]} << 16) | (uint32_t{rgb[k + 1]} << 8) | rgb[k + 2];
    }
};

// The whole screen through xwd, converted to a binary PPM.
bool Grab(const std::string& display, Screenshot* shot) {
    const std::string data = Capture("xwd -root -silent -display " + display + " | " + kConvert + " xwd:- ppm:-");
    // Header tokens, with the comment lines some writers put between them.
    size_t at = 0;
    auto token = [&]() {
        std::string t;
        while (at < data.size()) {
            const char ch = data[at];
            if (ch == '#') {
                while (at < data.size() && data[at] != '\n') ++at;
            } else if (std::isspace(static_cast<unsigned char>(ch))) {
                if (!t.empty()) break;
                ++at;
            } else {
                t += ch;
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
    ++at;  // the single white-space byte before the pixels
    shot->rgb.resize(static_cast<size_t>(shot->width) * shot->height * 3);
    if (data.size() < at + shot->rgb.size()) return false;
    std::memcpy(shot->rgb.data(), data.data() + at, shot->rgb.size());
    return true;
}

bool WindowOrigin(const std::string& display, int* x, int* y) {
    const std::string info = Capture("xwininfo -display " + display + " -name 'Water Experiment' 2>/dev/null");
    const auto px = info.find("Absolute upper-left X:");
    const auto py = info.find("Absolute upper-left Y:");
    if (px == std::string::npos || py == std::string::npos) return false;
    *x = std::atoi(info.c_str() + px + 22);
    *y = std::atoi(info.c_str() + py + 22);
    return true;
}

TEST(NWaterWindow, DragDisplacesThePictureWhereItWentAndXQuits) {
    if (access("/usr/bin/Xvfb", X_OK) != 0 || access(kConvert, X_OK) != 0 || Capture("command -v xwd").empty() ||
        Capture("command -v xwininfo").empty())
        GTEST_SKIP() << "Xvfb, xwd, xwininfo or ImageMagick's convert is not installed";
    if (access(kBinary.c_str(), X_OK) != 0 || access(kFace.c_str(), R_OK) != 0)
        GTEST_SKIP() << "NWater or face.pcx is not built";
    XClient x;
    if (!x.Load()) GTEST_SKIP() << "libX11 / libXtst cannot be loaded";

    const fs::path dir = fs::temp_directory_path() / ("nerix_nwater_" + std::to_string(getpid()));
    fs::create_directories(dir);
    fs::copy_file(kFace, dir / "face.pcx", fs::copy_options::overwrite_existing);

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
        const char* argv[] = {"/usr/bin/Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "400x300x24", "-nolisten", "tcp", nullptr};
        ASSERT_EQ(posix_spawn(&server.pid, argv[0], &a, nullptr, const_cast<char**>(argv), environ), 0);
        posix_spawn_file_actions_destroy(&a);
        close(devnull);
        close(pipeFds[1]);
    }
    std::string number;
    char c;
    while (read(pipeFds[0], &c, 1) == 1 && c != '\n') number += c;
    close(pipeFds[0]);
    ASSERT_FALSE(number.empty()) << "Xvfb reported no display";
    const std::string display = ":" + number;

    Child demo;
    ASSERT_TRUE(demo.Spawn({kBinary}, Environment(display, dir), dir.c_str()));
    int wx = -1, wy = -1;
    // Generous limits: they only run out when something is wrong or the machine is very busy.
    for (int k = 0; k < 1200 && !WindowOrigin(display, &wx, &wy); ++k) std::this_thread::sleep_for(25ms);
    ASSERT_GE(wx, 0) << "the window did not appear";
    x.display = x.OpenDisplay(display.c_str());
    ASSERT_NE(x.display, nullptr);

    NBitmap face;
    ASSERT_EQ(face.LoadPcx(kFace.c_str(), nullptr), 1);
    auto expected = [&](int px, int py) {
        const NColour col = face.palette->GetColour(face.pixels[py * face.pitch + px]);
        return (uint32_t{col.red} << 16) | (uint32_t{col.green} << 8) | col.blue;
    };
    auto differing = [&](const Screenshot& s, int x0, int y0, int x1, int y1) {
        int n = 0;
        for (int py = y0; py <= y1; ++py)
            for (int px = x0; px <= x1; ++px) n += s.At(wx + px, wy + py) != expected(px, py);
        return n;
    };

    // Until the mouse is used the window shows the picture unchanged (once the first tick
    // has drawn it; a loaded machine may take a while).
    Screenshot before;
    int unchanged = -1;
    for (int k = 0; k < 300 && unchanged != 0; ++k) {
        std::this_thread::sleep_for(50ms);
        ASSERT_TRUE(Grab(display, &before));
        unchanged = differing(before, 0, 0, 255, 199);
    }
    EXPECT_EQ(unchanged, 0) << "before the drag the window shows the picture unchanged";

    // Drag with the left button from (60, 100) to (120, 100) of the client area.
    x.Move(wx + 60, wy + 100);
    std::this_thread::sleep_for(50ms);
    x.Button(true);
    for (int k = 0; k <= 20; ++k) {
        x.Move(wx + 60 + 3 * k, wy + 100);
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

    {
        // For the failure message: the demo's nice value (the priority policy is visible here).
        std::ifstream stat("/proc/" + std::to_string(demo.pid) + "/stat");
        std::string field;
        for (int k = 0; k < 19 && stat >> field; ++k) {}
        std::printf("demo nice before 'x': %s\n", field.c_str());
    }
    x.Key('x');
    x.CloseDisplay(x.display);  // before the server goes, or the client library exits the test
    x.display = nullptr;
    EXPECT_EQ(demo.Wait(30s), 0) << "'x' ends the demo";
    std::ifstream log(dir / "nerix.log");
    std::stringstream text;
    text << log.rdbuf();
    EXPECT_NE(text.str().find("LogFile opened on "), std::string::npos);
    EXPECT_NE(text.str().find("LogFile closed on "), std::string::npos);
    demo.Stop();
    server.Stop();
    fs::remove_all(dir);
}

}  // namespace
