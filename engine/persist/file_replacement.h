// NFileReplacement: replaces a file as a whole, so that readers and crashes only ever see the
// old contents or the new ones.
//
// Begin(path) creates a temporary of a short fixed-form name (".nxtmp-PID-XXXXXX", whatever the
// length of the target's name) in the target's folder with O_CREAT | O_EXCL | O_NOFOLLOW, so a
// file or link already standing at that name is never opened; the caller writes through Fd()
// or opens WritePath() (the descriptor's own /proc entry where there is one, which reaches the
// created file even if its name is swapped). Commit() flushes the data to the disk, then
// renames the temporary over the target. Abort() or the destructor removes the temporary.
//
// Links: a path that is a symbolic link (through any chain of links) replaces the file at the
// end of the chain and keeps the links; a dangling link gets its target created. A target that
// exists but is not a regular file (a device, a pipe) cannot be replaced by renaming, so it is
// written in place. A replaced file keeps its permission bits; a new one gets those the umask
// gives. Temporaries of this naming left by processes that no longer run (killed during a save)
// are removed from the folder by the next replacement there, when they belong to the same user:
// Begin looks for them, and with SetSweepAside in a large folder on a thread of its own while
// the caller writes; Commit or Abort then waits for that look to end.
//
// Error() always names the file the caller asked for, never the temporary.
#pragma once

#include <cstddef>
#include <string>
#include <thread>

class NFileReplacement {
 public:
  NFileReplacement() = default;
  ~NFileReplacement();
  NFileReplacement(const NFileReplacement&) = delete;
  NFileReplacement& operator=(const NFileReplacement&) = delete;

  // Before Begin: a large folder may be swept of stale temporaries on a thread of its own.
  void SetSweepAside(bool on) { sweepAside_ = on; }
  int Begin(const char* path);  // 1/0
  int Fd() const { return fd_; }
  const char* WritePath() const { return writePath_.c_str(); }
  const char* TemporaryPath() const { return temporary_.c_str(); }  // "" when in place
  const char* Target() const { return target_.c_str(); }            // the file finally written
  int Commit();  // 1/0; the temporary is gone afterwards either way
  void Abort();
  // Records a failure of the caller's own writing, in the same form as the helper's.
  void SetError(const std::string& what);
  const std::string& Error() const { return error_; }

 private:
  int Fail(const char* what, int errorNumber);
  void SweepFolder(const std::string& folder);
  void FinishSweep();

  std::thread sweeper_;  // removing stale temporaries of a large folder
  bool sweepAside_ = false;
  int fd_ = -1;
  bool inPlace_ = false;
  std::string requested_, target_, temporary_, writePath_, error_;
};

// Replaces path with exactly these bytes; 1/0, with the reason in *error when given.
int ReplaceFileContents(const char* path, const void* data, size_t length,
                        std::string* error = nullptr);

// Tests only: the suffixes of the next temporaries' names are taken in turn from this
// null-terminated list of six-character texts (then random again); null ends it at once.
// Lets a test plant a file or link exactly where a save will try to create its temporary.
void SetReplacementSuffixesForTesting(const char* const* suffixes);

// 1 when name (a bare file name) has the form of this helper's temporaries; *pid receives the
// owning process id.
int IsReplacementTemporary(const char* name, long* pid);
