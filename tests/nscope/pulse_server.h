// A PulseAudio server of a test's own, in a temporary folder: a null sink "nul" (the
// default sink), a silent default source "quiet", and a second null sink "other" whose
// monitor is a source to name. Clients of this process reach it through PULSE_SERVER (set
// by Use, restored by the destructor); it takes anonymous clients, so no cookie is needed.
// It is stopped by its process id, and can be killed and started again on the same socket.
#pragma once

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "support/child_process.h"

namespace nerix_test {

inline bool ToolOnPath(const char* program) {
  const std::string cmd = std::string("command -v ") + program + " >/dev/null 2>&1";
  return std::system(cmd.c_str()) == 0;
}

class PulseServer {
 public:
  ~PulseServer() {
    for (pid_t player : players_) {
      kill(player, SIGTERM);
      if (WaitStatus(player, std::chrono::milliseconds(3000)) == -1) {
        kill(player, SIGKILL);
        WaitStatus(player, std::chrono::milliseconds(3000));
      }
    }
    Kill(SIGTERM);
    if (!oldServer_.empty())
      setenv("PULSE_SERVER", oldServer_.c_str(), 1);
    else
      unsetenv("PULSE_SERVER");
    if (!dir.empty()) std::system(("rm -rf '" + dir + "'").c_str());
  }

  // Empty on success, else why the server could not be had.
  std::string Start() {
    if (dir.empty()) {
      char dirTemplate[] = "/tmp/nerix-pa-XXXXXX";
      if (!mkdtemp(dirTemplate)) return "no temporary folder";
      dir = dirTemplate;
      std::ofstream(dir + "/nerix.pa")
          << "load-module module-native-protocol-unix auth-anonymous=1\n"
             "load-module module-null-sink sink_name=nul\n"
             "load-module module-null-sink sink_name=other\n"
             "load-module module-null-source source_name=quiet\n"
             "set-default-sink nul\n"
             "set-default-source quiet\n";
    }
    ::unlink((dir + "/pulse/pid").c_str());
    const pid_t starter = StartProcess(
        {"pulseaudio", "-D", "-n", "-F", dir + "/nerix.pa", "--exit-idle-time=-1",
         "--disallow-exit", "--use-pid-file=yes", "--log-target=file:" + dir + "/pa.log"},
        EnvironmentWith(Env(), {"PULSE_SERVER"}), nullptr, dir + "/start.log");
    if (starter < 0) return "pulseaudio could not be started";
    const int status = WaitStatus(starter, std::chrono::milliseconds(10000));
    if (status == -1) {
      kill(starter, SIGKILL);
      return "pulseaudio did not start in time";
    }
    struct stat st;
    for (int i = 0; i < 300 && ::stat((dir + "/pulse/native").c_str(), &st) != 0; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::ifstream pidFile(dir + "/pulse/pid");
    pid = -1;
    pidFile >> pid;
    if (pid <= 0) return "pulseaudio gave no pid (see " + dir + "/pa.log)";
    return "";
  }

  // Points this process's sound clients at the server.
  void Use() {
    const char* old = std::getenv("PULSE_SERVER");
    oldServer_ = old ? old : "";
    setenv("PULSE_SERVER", Address().c_str(), 1);
  }

  // Ends the server by its pid and waits until it is gone.
  void Kill(int signal) {
    if (pid <= 0) return;
    kill(pid, signal);
    for (int i = 0; i < 400 && kill(pid, 0) == 0; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (kill(pid, 0) == 0) kill(pid, SIGKILL);
    pid = -1;
  }

  // Plays a looping tone into `sink` (paplay, by pid, stopped with the server's test).
  pid_t PlayTone(const std::string& sink, int hz) {
    const std::string tone = dir + "/tone" + std::to_string(hz) + ".wav";
    const std::string make =
        "sox -n -r 22000 -c 1 -b 16 " + tone + " synth 30 sine " + std::to_string(hz) + " vol 0.5";
    if (std::system(make.c_str()) != 0) return -1;
    const pid_t player =
        StartProcess({"paplay", "--latency-msec=20", "-d", sink, tone},
                     EnvironmentWith(Env(), {"PULSE_SERVER"}), nullptr, dir + "/paplay.log");
    if (player > 0) players_.push_back(player);
    return player;
  }

  std::string Address() const { return "unix:" + dir + "/pulse/native"; }
  std::vector<std::string> Env() const {
    return {"XDG_RUNTIME_DIR=" + dir, "HOME=" + dir, "PULSE_SERVER=" + Address()};
  }

  std::string dir;
  pid_t pid = -1;

 private:
  std::string oldServer_;
  std::vector<pid_t> players_;
};

// Why a real-server test cannot run here, or empty.
inline std::string MissingSoundTools() {
  for (const char* tool : {"pulseaudio", "paplay", "sox"})
    if (!ToolOnPath(tool)) return std::string(tool) + " is not installed";
  return "";
}

}  // namespace nerix_test
