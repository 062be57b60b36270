// NScope against a real sound server: this test starts its own PulseAudio server with a null
// sink and a remap source of its monitor (the default source), plays a sox tone into the
// sink and runs NScope in a child process, which checks that the recorded bytes are the
// tone and that the picture follows them. The child's exit is repeated, because a sound
// library torn down carelessly can crash a process as it ends. The server is stopped by its
// process id. Without PulseAudio, paplay or sox the test says so and skips.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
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

#include "apps/nscope/nscope.h"
#include "platform/message_queue.h"
#include "platform/messages.h"
#include "platform/sound_output.h"

extern char** environ;

namespace {

bool OnPath(const char* program)
{
    const std::string cmd = std::string("command -v ") + program + " >/dev/null 2>&1";
    return std::system(cmd.c_str()) == 0;
}

bool Exists(const std::string& path)
{
    struct stat st;
    return ::stat(path.c_str(), &st) == 0;
}

// Starts a program with extra environment settings, its output to a file; returns the pid.
pid_t Spawn(const std::vector<std::string>& args, const std::vector<std::string>& env, const std::string& log)
{
    std::vector<std::string> envStrings;
    for (char** e = environ; *e; ++e) {
        const std::string s = *e;
        bool replaced = false;
        for (const std::string& mine : env) replaced = replaced || s.compare(0, mine.find('=') + 1, mine, 0, mine.find('=') + 1) == 0;
        if (!replaced && s.rfind("NERIX_SOUND_INPUT=", 0) != 0) envStrings.push_back(s);
    }
    envStrings.insert(envStrings.end(), env.begin(), env.end());
    std::vector<char*> argv, envp;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    for (const std::string& e : envStrings) envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    pid_t pid = -1;
    if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

// Waits for a child; its wait status, or -1 when it had to be killed after the timeout.
int WaitFor(pid_t pid, int timeoutMs)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    int status = 0;
    while (std::chrono::steady_clock::now() < end) {
        if (waitpid(pid, &status, WNOHANG) == pid) return status;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
    return -1;
}

class SoundServer {
public:
    ~SoundServer()
    {
        Stop();
        if (!dir.empty()) std::system(("rm -rf " + dir).c_str());
    }

    // Empty on success, else why the server could not be had.
    std::string Start()
    {
        char dirTemplate[] = "/tmp/nerix-pulse-XXXXXX";
        if (!mkdtemp(dirTemplate)) return "no temporary folder";
        dir = dirTemplate;
        std::ofstream(dir + "/nerix.pa") << "load-module module-native-protocol-unix\n"
                                            "load-module module-null-sink sink_name=nul\n"
                                            "load-module module-remap-source master=nul.monitor source_name=virtmic\n"
                                            "set-default-sink nul\n"
                                            "set-default-source virtmic\n";
        const pid_t starter = Spawn({"pulseaudio", "-D", "-n", "-F", dir + "/nerix.pa", "--exit-idle-time=-1",
                                     "--disallow-exit", "--use-pid-file=yes", "--log-target=file:" + dir + "/pa.log"},
                                    Env(), dir + "/start.log");
        if (starter < 0) return "pulseaudio could not be started";
        const int status = WaitFor(starter, 10000);
        if (status < 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return "pulseaudio did not start (see " + dir + "/pa.log)";
        for (int i = 0; i < 300 && !Exists(dir + "/pulse/native"); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        std::ifstream pidFile(dir + "/pulse/pid");
        pidFile >> pid;
        if (pid <= 0 || !Exists(dir + "/pulse/native")) return "pulseaudio gave no socket or pid (see " + dir + "/pa.log)";
        return "";
    }

    void Stop()
    {
        if (pid <= 0) return;
        kill(pid, SIGTERM);
        for (int i = 0; i < 400 && kill(pid, 0) == 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        if (kill(pid, 0) == 0) kill(pid, SIGKILL);
        pid = -1;
    }

    std::vector<std::string> Env() const
    {
        return {"XDG_RUNTIME_DIR=" + dir, "HOME=" + dir, "PULSE_SERVER=unix:" + dir + "/pulse/native"};
    }

    std::string dir;
    pid_t pid = -1;
};

std::string SelfPath()
{
    char buf[4096];
    const ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    return n > 0 ? std::string(buf, static_cast<size_t>(n)) : std::string();
}

pid_t StartChild(const SoundServer& server, const char* test, const std::string& log)
{
    std::vector<std::string> env = server.Env();
    env.push_back("QT_QPA_PLATFORM=offscreen");
    return Spawn({SelfPath(), std::string("--gtest_filter=NScopeRealServer.DISABLED_") + test, "--gtest_also_run_disabled_tests"},
                 env, server.dir + "/" + log);
}

bool ExitedCleanly(int status) { return status >= 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0; }

std::string Tail(const std::string& path)
{
    std::ifstream f(path);
    std::string all((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    return all.size() > 3000 ? all.substr(all.size() - 3000) : all;
}

TEST(NScopeRealServer, RecordsAndDrawsAToneFromTheServer)
{
    for (const char* tool : {"pulseaudio", "paplay", "sox"})
        if (!OnPath(tool)) GTEST_SKIP() << tool << " is not installed: the real-server test cannot run here";
    SoundServer server;
    const std::string why = server.Start();
    if (!why.empty()) GTEST_SKIP() << "PulseAudio cannot be started here: " << why;

    // A 440 Hz tone at half scale into the null sink, for longer than the test runs.
    const std::string tone = server.dir + "/tone.wav";
    ASSERT_EQ(std::system(("sox -n -r 22000 -c 1 -b 16 " + tone + " synth 30 sine 440 vol 0.5").c_str()), 0);
    const pid_t player = Spawn({"paplay", "--latency-msec=20", "-d", "nul", tone}, server.Env(), server.dir + "/paplay.log");
    ASSERT_GT(player, 0);

    // The recording child, a playing child (at volume 0, so that the tone stays clean) and a
    // row of short runs whose exit must be clean every time, all at once.
    const pid_t recorder = StartChild(server, "ChildSeesTheTone", "recorder.log");
    const pid_t playback = StartChild(server, "ChildPlaysSamplesInOrder", "playback.log");
    ASSERT_GT(recorder, 0);
    ASSERT_GT(playback, 0);
    for (int run = 0; run < 6; ++run) {
        const pid_t brief = StartChild(server, "ChildStartsAndQuits", "brief.log");
        ASSERT_GT(brief, 0);
        const int status = WaitFor(brief, 10000);
        EXPECT_TRUE(ExitedCleanly(status)) << "run " << run << " status " << status << "\n" << Tail(server.dir + "/brief.log");
    }
    const int recorded = WaitFor(recorder, 15000);
    EXPECT_TRUE(ExitedCleanly(recorded)) << Tail(server.dir + "/recorder.log");
    const int played = WaitFor(playback, 15000);
    EXPECT_TRUE(ExitedCleanly(played)) << Tail(server.dir + "/playback.log");
    kill(player, SIGTERM);
    WaitFor(player, 3000);

    // The server goes away while NScope records: it runs on, draws, and quits cleanly.
    const pid_t survivor = StartChild(server, "ChildOutlivesTheServer", "survivor.log");
    ASSERT_GT(survivor, 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    server.Stop();
    const int lost = WaitFor(survivor, 10000);
    EXPECT_TRUE(ExitedCleanly(lost)) << "status " << lost << "\n" << Tail(server.dir + "/survivor.log");
}

// --- The children (run only by the test above, in a process of their own). ---

// Waits for a recorded block that is not silence, keeps it and the picture drawn from it.
class ProbeScope : public nscope::NScope {
public:
    int ticks = 0;
    bool opened = false;
    std::vector<uint8_t> block;
    std::vector<uint8_t> picture;

    int32_t OnTimer(int32_t id, int32_t zero) override
    {
        NScope::OnTimer(id, zero);
        opened = opened || input.device != nullptr;
        const NSample* s = nscope::currentSample;
        int loudest = 0;
        for (int i = 0; s && s->buffer && i < 1000; ++i) loudest = std::max(loudest, std::abs(s->buffer[i] - 128));
        if (s != &samples[0] && loudest > 20) {
            block.assign(s->buffer, s->buffer + 1000);
            picture.assign(frame.pixels, frame.pixels + frame.pitch * frame.height);
        }
        if (!block.empty() || ++ticks > 160) OnChar('x');
        return 1;
    }
};

TEST(NScopeRealServer, DISABLED_ChildSeesTheTone)
{
    ProbeScope scope;
    scope.Run(0);
    ASSERT_TRUE(scope.opened) << "the recording device did not open";
    ASSERT_FALSE(scope.block.empty()) << "only silence was recorded";
    // 440 Hz at 22000 per second: 50 frames a period, 20 rising crossings in 1000 bytes.
    int rising = 0, low = 255, high = 0;
    for (size_t i = 1; i < 1000; ++i) rising += scope.block[i - 1] < 128 && scope.block[i] >= 128;
    for (uint8_t b : scope.block) low = std::min<int>(low, b), high = std::max<int>(high, b);
    EXPECT_NEAR(rising, 20, 2);
    EXPECT_GT(high - low, 60);
    // The picture is the first 320 bytes as dots at byte - 32.
    for (int x = 0; x < 320; ++x) {
        const int y = scope.block[static_cast<size_t>(x)] - 32;
        for (int row = 0; row < 200; ++row)
            ASSERT_EQ(scope.picture[static_cast<size_t>(row) * 320 + x], row == y ? 255 : 0) << x << "," << row;
    }
}

class BriefScope : public nscope::NScope {
public:
    int ticks = 0;
    int32_t OnTimer(int32_t id, int32_t zero) override
    {
        NScope::OnTimer(id, zero);
        if (++ticks == 4) OnChar('x');
        return 1;
    }
};

TEST(NScopeRealServer, DISABLED_ChildStartsAndQuits)
{
    BriefScope scope;
    EXPECT_EQ(scope.Run(0), 1);
    EXPECT_EQ(scope.ticks, 4);
}

// Runs for a second and a half, long past the moment the parent stops the server.
class LongScope : public nscope::NScope {
public:
    int ticks = 0;
    int32_t OnTimer(int32_t id, int32_t zero) override
    {
        NScope::OnTimer(id, zero);
        if (++ticks == 30) OnChar('x');
        return 1;
    }
};

TEST(NScopeRealServer, DISABLED_ChildOutlivesTheServer)
{
    LongScope scope;
    EXPECT_EQ(scope.Run(0), 1);
    EXPECT_EQ(scope.ticks, 30);
}

}  // namespace

namespace {

std::vector<NSample*> g_played;

int32_t Played(int32_t event, NSoundOutput*, NSample* sample)
{
    if (event == 3) g_played.push_back(sample);
    return 1;
}

// Playback into the null sink: samples come back in the order they were queued, and the
// volume, rate and pitch read back as they were set.
TEST(NScopeRealServer, DISABLED_ChildPlaysSamplesInOrder)
{
    NSample samples[4];
    for (NSample& s : samples) {
        ASSERT_EQ(s.Create(1100, 22000, 8, 1), 1);
        for (int i = 0; i < 1100; ++i) s.buffer[i] = static_cast<uint8_t>(128 + 50 * std::sin(i * 0.3));
    }
    NSoundOutput output;
    output.callback = Played;
    ASSERT_EQ(output.Open(&samples[0]), 1);
    EXPECT_EQ(platform::GetWindowClassName(output.handlerWindow), "NRXSOUNDOUTPUT");
    EXPECT_EQ(platform::GetWindowTitle(output.handlerWindow), "SoundOutput Handler");
    EXPECT_EQ(output.SetVolume(0x8000FFFFu), 0x8000FFFFu);
    EXPECT_EQ(output.GetVolume(), 0x8000FFFFu);
    EXPECT_EQ(output.SetRate(1.5), 1.5);
    EXPECT_EQ(output.GetRate(), 1.5);
    EXPECT_EQ(output.SetPitch(0.75), 0.75);
    EXPECT_EQ(output.GetPitch(), 0.75);
    output.SetRate(1.0);
    output.SetVolume(0);
    for (NSample& s : samples) ASSERT_EQ(output.Play(&s), 1);
    EXPECT_EQ(output.Close(), 0);  // still playing
    platform::Message m;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (g_played.size() < 4 && std::chrono::steady_clock::now() < end) {
        while (platform::PeekMessage(&m, true))
            if (m.message != platform::kMsgQuit) platform::DispatchMessage(m);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    ASSERT_EQ(g_played.size(), 4u);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(g_played[static_cast<size_t>(i)], &samples[i]);
        EXPECT_EQ(samples[i].flags & 7u, NSample::DONE);
    }
    // Reset hands back what is still queued.
    for (NSample& s : samples) ASSERT_EQ(output.Play(&s), 1);
    EXPECT_EQ(output.Pause(), 1);
    EXPECT_EQ(output.Restart(), 1);
    EXPECT_EQ(output.Reset(), 1);
    EXPECT_EQ(output.Close(), 1);
}

}  // namespace
