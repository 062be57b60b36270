// Child processes of a test: started with an environment of the test's choosing, waited for
// with a limit, and stopped by their process id, so that nothing a test starts outlives it.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace nerix_test {

// Everything left to read from `f`.
inline std::string ReadStream(FILE* f) {
  std::string out;
  char buffer[4096];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) out.append(buffer, n);
  return out;
}

// What a shell command writes to its standard output.
inline std::string Capture(const std::string& command) {
  FILE* p = popen(command.c_str(), "r");
  if (!p) return {};
  std::string out = ReadStream(p);
  pclose(p);
  return out;
}

// How a shell command ended: its exit code (-1 when it could not be run or did not exit), and
// what it wrote to its standard output and to its standard error, kept apart.
struct CommandResult {
  int code = -1;
  std::string out, err;
};

inline CommandResult RunCommand(const std::string& command) {
  CommandResult r;
  const char* tmp = std::getenv("TMPDIR");
  std::string errPath = std::string(tmp && *tmp ? tmp : "/tmp") + "/nerix_stderr_XXXXXX";
  const int fd = mkstemp(errPath.data());
  if (fd < 0) return r;
  close(fd);
  // The braces take the command's own redirections first, so "2>&1" in it still joins the
  // two streams into `out`.
  if (FILE* p = popen(("{ " + command + "\n} 2>'" + errPath + "'").c_str(), "r")) {
    r.out = ReadStream(p);
    const int status = pclose(p);
    r.code = status != -1 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  if (FILE* e = std::fopen(errPath.c_str(), "rb")) {
    r.err = ReadStream(e);
    std::fclose(e);
  }
  unlink(errPath.c_str());
  return r;
}

// This process's environment with each of `settings` ("NAME=value") in place of the variable
// of that name, and without the variables named in `drop`.
inline std::vector<std::string> EnvironmentWith(const std::vector<std::string>& settings,
                                                const std::vector<std::string>& drop = {}) {
  auto named = [](const std::string& variable, const std::string& name) {
    return variable.size() > name.size() && variable.compare(0, name.size(), name) == 0 &&
           variable[name.size()] == '=';
  };
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) {
    const std::string s = *e;
    bool replaced = false;
    for (const std::string& setting : settings)
      replaced = replaced || named(s, setting.substr(0, setting.find('=')));
    for (const std::string& name : drop) replaced = replaced || named(s, name);
    if (!replaced) env.push_back(s);
  }
  env.insert(env.end(), settings.begin(), settings.end());
  return env;
}

// Starts args[0] (looked up on PATH when it has no slash) with exactly `env`, in `dir` when
// one is given, its standard output and error appended to `output`. The pid, or -1.
inline pid_t StartProcess(const std::vector<std::string>& args, const std::vector<std::string>& env,
                          const char* dir = nullptr, const std::string& output = "/dev/null") {
  std::vector<char*> argv, envp;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  for (const std::string& e : env) envp.push_back(const_cast<char*>(e.c_str()));
  envp.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (dir) posix_spawn_file_actions_addchdir_np(&actions, dir);
  posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_APPEND,
                                   0644);
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  pid_t pid = -1;
  if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  return pid;
}

// The wait status of a child once it ended within `limit`; -1 while it still runs.
inline int WaitStatus(pid_t pid, std::chrono::milliseconds limit) {
  const auto end = std::chrono::steady_clock::now() + limit;
  for (;;) {
    int status = 0;
    if (waitpid(pid, &status, WNOHANG) == pid) return status;
    if (std::chrono::steady_clock::now() > end) return -1;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

// A child process, stopped (SIGTERM, then SIGKILL) when the test leaves.
struct ChildProcess {
  pid_t pid = -1;

  bool Spawn(const std::vector<std::string>& args, const std::vector<std::string>& env,
             const char* dir = nullptr, const std::string& output = "/dev/null") {
    pid = StartProcess(args, env, dir, output);
    return pid > 0;
  }
  // The exit status (128 + the signal when a signal ended it) once the child ended within
  // `limit`, else -1.
  int Wait(std::chrono::milliseconds limit) {
    if (pid <= 0) return -1;
    const int status = WaitStatus(pid, limit);
    if (status == -1) return -1;
    pid = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }
  void Stop() {
    if (pid <= 0) return;
    kill(pid, SIGTERM);
    if (Wait(std::chrono::seconds(3)) == -1 && pid > 0) {
      kill(pid, SIGKILL);
      Wait(std::chrono::seconds(3));
    }
  }
  ~ChildProcess() { Stop(); }
};

// How many threads this process has now (-1 when the system does not say).
inline int ThreadsOfThisProcess() {
  FILE* f = std::fopen("/proc/self/status", "r");
  if (!f) return -1;
  char line[256];
  int threads = -1;
  while (std::fgets(line, sizeof line, f))
    if (std::sscanf(line, "Threads: %d", &threads) == 1) break;
  std::fclose(f);
  return threads;
}

// Runs body in a forked child and returns the text it reports through a pipe ("" when every
// check held, "SKIP: why" when it cannot run); a child ended by a signal says so. The child leaves
// by _exit: no destructors, no exit handlers, since it shares the test program's files. A child
// that does not finish within `limit` is killed and reported.
inline std::string InChild(const std::function<std::string()>& body,
                           std::chrono::seconds limit = std::chrono::seconds(240)) {
  // A child forked while other threads run may find a lock (the allocator's, say) held by a
  // thread that does not exist in it, and hang: children are forked from one thread only.
  // CTest runs every test in a process of its own; a run of many tests in one process, after
  // tests that started threads, skips these.
  if (const int threads = ThreadsOfThisProcess(); threads > 1)
    return "SKIP: not forked: this process already runs " + std::to_string(threads) +
           " threads (run the test alone)";
  int fds[2];
  if (pipe(fds) != 0) return "pipe failed";
  const pid_t pid = fork();
  if (pid < 0) return "fork failed";
  if (pid == 0) {
    close(fds[0]);
    const std::string result = body();
    ssize_t unused = write(fds[1], result.data(), result.size());
    (void)unused;
    _exit(0);
  }
  close(fds[1]);
  // A child that hangs (a lock some other thread held at the fork, say) is stopped and
  // reported instead of holding the whole test run up.
  std::string result;
  const auto until = std::chrono::steady_clock::now() + limit;
  bool stopped = false;
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        until - std::chrono::steady_clock::now());
    pollfd p{fds[0], POLLIN, 0};
    const int ready = left.count() > 0 ? poll(&p, 1, static_cast<int>(left.count())) : 0;
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) {
      kill(pid, SIGKILL);
      stopped = true;
      break;
    }
    char buffer[256];
    const ssize_t n = read(fds[0], buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    result.append(buffer, static_cast<size_t>(n));
  }
  close(fds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  if (stopped)
    return result + " child did not finish within " + std::to_string(limit.count()) +
           " s and was stopped";
  if (!WIFEXITED(status)) result += " child ended by signal " + std::to_string(WTERMSIG(status));
  return result;
}

}  // namespace nerix_test
