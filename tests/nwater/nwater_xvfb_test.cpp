// NWater in a real window: a private Xvfb server, a mouse drag injected through the X test
// extension, screenshots through xwd, the quit key and the window manager's close request.
// Everything started here is stopped here, by process id.
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "imaging/bitmap.h"
#include "platform/process_priority.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

const std::string kBinary = std::string(NERIX_BINARY_DIR) + "/apps/nwater/NWater";
const std::string kFace = std::string(NERIX_BINARY_DIR) + "/assets/face.pcx";
const char* kConvert = "/usr/bin/convert";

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
    void* x11 = nullptr;
    void* xtst = nullptr;
    void* (*OpenDisplay)(const char*) = nullptr;
    int (*CloseDisplay)(void*) = nullptr;
    int (*Flush)(void*) = nullptr;
    unsigned char (*KeysymToKeycode)(void*, unsigned long) = nullptr;
    XWindow (*DefaultRootWindow)(void*) = nullptr;
    int (*QueryTree)(void*, XWindow, XWindow*, XWindow*, XWindow**, unsigned*) = nullptr;
    int (*FetchName)(void*, XWindow, char**) = nullptr;
    int (*Free)(void*) = nullptr;
    int (*TranslateCoordinates)(void*, XWindow, XWindow, int, int, int*, int*, XWindow*) = nullptr;
    XAtom (*InternAtom)(void*, const char*, int) = nullptr;
    int (*SendEvent)(void*, XWindow, int, long, XEventRecord*) = nullptr;
    int (*FakeMotion)(void*, int, int, int, unsigned long) = nullptr;
    int (*FakeButton)(void*, unsigned, int, unsigned long) = nullptr;
    int (*FakeKey)(void*, unsigned, int, unsigned long) = nullptr;
    void* display = nullptr;

    template <typename F>
    bool Bind(void* library, const char* name, F* function) {
        *function = reinterpret_cast<F>(dlsym(library, name));
        return *function != nullptr;
    }
    bool Load() {
        x11 = dlopen("libX11.so.6", RTLD_NOW);
        xtst = dlopen("libXtst.so.6", RTLD_NOW);
        if (!x11 || !xtst) return false;
        return Bind(x11, "XOpenDisplay", &OpenDisplay) && Bind(x11, "XCloseDisplay", &CloseDisplay) &&
               Bind(x11, "XFlush", &Flush) && Bind(x11, "XKeysymToKeycode", &KeysymToKeycode) &&
               Bind(x11, "XDefaultRootWindow", &DefaultRootWindow) && Bind(x11, "XQueryTree", &QueryTree) &&
               Bind(x11, "XFetchName", &FetchName) && Bind(x11, "XFree", &Free) &&
               Bind(x11, "XTranslateCoordinates", &TranslateCoordinates) && Bind(x11, "XInternAtom", &InternAtom) &&
               Bind(x11, "XSendEvent", &SendEvent) && Bind(xtst, "XTestFakeMotionEvent", &FakeMotion) &&
               Bind(xtst, "XTestFakeButtonEvent", &FakeButton) && Bind(xtst, "XTestFakeKeyEvent", &FakeKey);
    }
    // The top-level window with this title and the screen position of its client area's
    // top-left pixel (there is no window manager, so the client area is the whole window).
    bool FindWindow(const char* title, XWindow* window, int* x, int* y) {
        const XWindow root = DefaultRootWindow(display);
        XWindow rootReturn = 0, parent = 0, *children = nullptr;
        unsigned count = 0;
        if (!QueryTree(display, root, &rootReturn, &parent, &children, &count)) return false;
        bool found = false;
        for (unsigned k = 0; k < count && !found; ++k) {
            char* name = nullptr;
            if (FetchName(display, children[k], &name) && name) {
                XWindow child = 0;
                found = std::strcmp(name, title) == 0 &&
                        TranslateCoordinates(display, children[k], root, 0, 0, x, y, &child);
                if (found) *window = children[k];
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
    // Types printable ASCII text, with the shift key for upper-case letters.
    void Type(const std::string& text) {
        constexpr unsigned long kShift = 0xFFE1;  // Shift_L
        const unsigned shift = KeysymToKeycode(display, kShift);
        for (char ch : text) {
            const bool upper = std::isupper(static_cast<unsigned char>(ch)) != 0;
            if (upper) FakeKey(display, shift, 1, 0);
            Key(static_cast<unsigned long>(std::tolower(static_cast<unsigned char>(ch))));
            if (upper) FakeKey(display, shift, 0, 0);
            Flush(display);
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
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

// The nice value of a process's main thread (field 19 of its stat line).
int NiceOf(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string field;
    for (int k = 0; k < 19 && stat >> field; ++k) {}
    return std::atoi(field.c_str());
}

// The log of one run: the opening line and the closing line, each in the ctime form with its
// own line end, so that each is followed by an empty line; nothing else.
bool LogHasItsTwoLines(const fs::path& path) {
    std::ifstream log(path);
    std::stringstream text;
    text << log.rdbuf();
    static const std::regex form(
        "LogFile opened on [A-Z][a-z]{2} [A-Z][a-z]{2} [0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2} [0-9]{4}\n\n"
        "LogFile closed on [A-Z][a-z]{2} [A-Z][a-z]{2} [0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2} [0-9]{4}\n\n");
    return std::regex_match(text.str(), form);
}

TEST(NWaterWindow, DragAndKeysDisplaceThePictureAndXOrTheCloseBoxEndIt) {
    if (access("/usr/bin/Xvfb", X_OK) != 0 || access(kConvert, X_OK) != 0 || Capture("command -v xwd").empty())
        GTEST_SKIP() << "Xvfb, xwd or ImageMagick's convert is not installed";
    ASSERT_EQ(access(kBinary.c_str(), X_OK), 0) << "NWater is not built";
    ASSERT_EQ(access(kFace.c_str(), R_OK), 0) << "face.pcx is not built";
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
    x.display = x.OpenDisplay(display.c_str());
    ASSERT_NE(x.display, nullptr);

    // Starts the demo in `dir` and waits for its window; false when it did not appear.
    XWindow window = 0;
    int wx = -1, wy = -1;
    auto start = [&](Child& demo) {
        if (!demo.Spawn({kBinary}, Environment(display, dir), dir.c_str())) return false;
        // Generous limits: they only run out when something is wrong or the machine is very busy.
        for (int k = 0; k < 1200; ++k) {
            if (x.FindWindow("Water Experiment", &window, &wx, &wy)) return true;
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
            for (int px = x0; px <= x1; ++px) n += s.At(wx + px, wy + py) != expected(px, py);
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
        Child demo;
        ASSERT_TRUE(start(demo)) << "the window did not appear";
        Screenshot before;
        EXPECT_TRUE(showsThePicture(&before)) << "before the drag the window shows the picture unchanged";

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
        Child demo;
        ASSERT_TRUE(start(demo)) << "the window did not appear";
        Screenshot shot;
        EXPECT_TRUE(showsThePicture(&shot));
        x.RequestClose(window);
        EXPECT_EQ(demo.Wait(30s), 0) << "closing the window ends the demo";
        EXPECT_TRUE(LogHasItsTwoLines(dir / "nerix.log"));
    }
    x.CloseDisplay(x.display);  // before the server goes, or the client library exits the test
    x.display = nullptr;
    server.Stop();
    fs::remove_all(dir);
}

}  // namespace
