#include "persist/file_replacement.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>

namespace {

constexpr char kPrefix[] = ".nxtmp-";
constexpr size_t kPrefixLength = sizeof kPrefix - 1;
constexpr int kSuffixLength = 6;
constexpr int kMaxLinks = 40;  // as the kernel's own limit on a chain of links

std::string FolderOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

// Follows a chain of links to the file it ends at (existing or not). 0 with errno on a loop.
int ResolveLinks(const std::string& path, std::string& out) {
  std::string current = path;
  for (int hop = 0; hop <= kMaxLinks; ++hop) {
    struct stat st;
    if (lstat(current.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) {
      out = current;
      return 1;
    }
    char buffer[4096];
    const ssize_t n = readlink(current.c_str(), buffer, sizeof buffer - 1);
    if (n <= 0) {
      out = current;
      return 1;
    }
    buffer[n] = 0;
    if (buffer[0] == '/')
      current = buffer;
    else
      current = FolderOf(current) + "/" + buffer;
  }
  errno = ELOOP;
  return 0;
}

std::atomic<const char* const*> g_testSuffixes{nullptr};

// Six letters or digits, different in every call of the process and across processes.
std::string Suffix() {
  if (const char* const* list = g_testSuffixes.load()) {
    if (*list) {
      g_testSuffixes.store(list + 1);
      return *list;
    }
    g_testSuffixes.store(nullptr);
  }
  static std::atomic<uint64_t> counter{0};
  uint64_t x = static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()) ^
               (static_cast<uint64_t>(getpid()) << 32) ^
               (counter.fetch_add(1) * 0x9E3779B97F4A7C15u);
  static const char kAlphabet[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  std::string s;
  for (int i = 0; i < kSuffixLength; ++i) {
    x ^= x >> 33;
    x *= 0xFF51AFD7ED558CCDu;
    x ^= x >> 29;
    s += kAlphabet[x % 36];
  }
  return s;
}

// Removes the temporaries of processes that are gone: what a kill during a save leaves.
void RemoveStaleTemporaries(const std::string& folder) {
  DIR* dir = opendir(folder.c_str());
  if (!dir) return;
  const int dirFd = dirfd(dir);
  const long self = static_cast<long>(getpid());
  while (const dirent* entry = readdir(dir)) {
    long pid = 0;
    if (!IsReplacementTemporary(entry->d_name, &pid) || pid == self) continue;
    if (pid <= 0 || kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH) continue;
    struct stat st;
    if (fstatat(dirFd, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
    if (st.st_uid != geteuid() || S_ISDIR(st.st_mode)) continue;
    unlinkat(dirFd, entry->d_name, 0);
  }
  closedir(dir);
}

// Folders whose entries fill more than this are swept on a thread of their own: reading a
// folder of thousands of entries takes milliseconds, which the writing of the file can hide.
// (A folder's size grows with its entries on the usual file systems; where it says nothing,
// the sweep runs in place.)
constexpr off_t kSweepAsideFrom = 64 << 10;

}  // namespace

void NFileReplacement::SweepFolder(const std::string& folder) {
  struct stat st;
  if (sweepAside_ && stat(folder.c_str(), &st) == 0 && st.st_size >= kSweepAsideFrom) {
    try {
      sweeper_ = std::thread([folder] { RemoveStaleTemporaries(folder); });
      return;
    } catch (...) {
      // no thread to be had: sweep in place
    }
  }
  RemoveStaleTemporaries(folder);
}

void NFileReplacement::FinishSweep() {
  if (sweeper_.joinable()) sweeper_.join();
}

void SetReplacementSuffixesForTesting(const char* const* suffixes) {
  g_testSuffixes.store(suffixes);
}

int IsReplacementTemporary(const char* name, long* pid) {
  if (std::strncmp(name, kPrefix, kPrefixLength) != 0) return 0;
  const char* p = name + kPrefixLength;
  long value = 0;
  int digits = 0;
  for (; *p >= '0' && *p <= '9'; ++p, ++digits) {
    if (digits >= 10) return 0;
    value = value * 10 + (*p - '0');
  }
  if (digits == 0 || *p != '-') return 0;
  ++p;
  for (int i = 0; i < kSuffixLength; ++i, ++p)
    if (!((*p >= 'a' && *p <= 'z') || (*p >= '0' && *p <= '9'))) return 0;
  if (*p != 0) return 0;
  if (pid) *pid = value;
  return 1;
}

NFileReplacement::~NFileReplacement() { Abort(); }

int NFileReplacement::Fail(const char* what, int errorNumber) {
  error_ = std::string(what) + " " + requested_;
  if (errorNumber) error_ += std::string(": ") + std::strerror(errorNumber);
  return 0;
}

void NFileReplacement::SetError(const std::string& what) {
  error_ = "cannot save " + requested_ + ": " + what;
}

int NFileReplacement::Begin(const char* path) {
  Abort();
  error_.clear();
  requested_ = path ? path : "";
  if (requested_.empty()) return Fail("no file name to save to:", 0);
  if (!ResolveLinks(requested_, target_)) return Fail("cannot save", errno);

  struct stat old;
  const bool exists = stat(target_.c_str(), &old) == 0;
  if (exists && S_ISDIR(old.st_mode)) return Fail("cannot save", EISDIR);
  if (exists && !S_ISREG(old.st_mode)) {
    // Renaming would swap a device or pipe for a regular file (for root even /dev/full).
    fd_ = open(target_.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
    if (fd_ < 0) return Fail("cannot save", errno);
    inPlace_ = true;
    writePath_ = target_;
    return 1;
  }

  const std::string folder = FolderOf(target_);
  SweepFolder(folder);
  const std::string stem = folder + "/" + kPrefix + std::to_string(getpid()) + "-";
  int lastError = EEXIST;
  for (int attempt = 0; attempt < 100 && fd_ < 0; ++attempt) {
    temporary_ = stem + Suffix();
    fd_ = open(temporary_.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd_ < 0) {
      lastError = errno;
      if (lastError != EEXIST) break;
    }
  }
  if (fd_ < 0) {
    temporary_.clear();
    return Fail("cannot create a temporary file to save", lastError);
  }
  if (exists) fchmod(fd_, old.st_mode & 07777);
  // Opening the descriptor's own entry reaches this very file whatever happens to its name.
  const std::string self = "/proc/self/fd/" + std::to_string(fd_);
  writePath_ = access(self.c_str(), W_OK) == 0 ? self : temporary_;
  return 1;
}

int NFileReplacement::Commit() {
  if (fd_ < 0) {
    FinishSweep();
    if (error_.empty()) Fail("nothing to save for", 0);
    return 0;
  }
  int ok = 1;
  // The data must be on the disk before the name points at it, or a crash soon after the
  // rename can leave an empty file where the previous one was.
  if (!inPlace_ && fsync(fd_) != 0) ok = Fail("cannot save", errno);
  if (close(fd_) != 0 && ok) ok = Fail("cannot save", errno);
  fd_ = -1;
  if (inPlace_) {
    inPlace_ = false;
    return ok;
  }
  if (ok && rename(temporary_.c_str(), target_.c_str()) != 0) ok = Fail("cannot replace", errno);
  // The folder is not flushed after the rename: a crash may then bring back the old name's
  // file, which is whole, and flushing it would double the cost of a save.
  if (!ok) unlink(temporary_.c_str());
  temporary_.clear();
  FinishSweep();
  return ok;
}

void NFileReplacement::Abort() {
  FinishSweep();
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
  if (!inPlace_ && !temporary_.empty()) unlink(temporary_.c_str());
  inPlace_ = false;
  temporary_.clear();
}

int ReplaceFileContents(const char* path, const void* data, size_t length, std::string* error) {
  NFileReplacement out;
  int ok = out.Begin(path);
  const char* p = static_cast<const char*>(data);
  while (ok && length) {
    const ssize_t n = write(out.Fd(), p, length);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      out.SetError(std::strerror(n < 0 ? errno : ENOSPC));
      ok = 0;
      break;
    }
    p += n;
    length -= static_cast<size_t>(n);
  }
  if (ok) ok = out.Commit();
  if (!ok && error) *error = out.Error();
  return ok;
}
