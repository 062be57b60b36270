// Stale temporaries (left by processes killed during a save) are swept from the folder of the
// next replacement there; a folder of thousands of entries, when the caller asks, on a thread of
// its own while the file is written. Either way the sweep is done once Commit returns, and only
// the temporaries of processes that are gone go.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>
#include <vector>

#include "persist/file_replacement.h"
#include "support/test_files.h"

namespace {

using nerix_test::ReadFile;
using nerix_test::TempFolder;
using nerix_test::WriteFile;

// A process id that names no process, found without starting one: a child would carry this
// test program's size into the peak that other tests here measure for their children.
pid_t GonePid() {
  long most = 32768;
  if (FILE* f = std::fopen("/proc/sys/kernel/pid_max", "r")) {
    if (std::fscanf(f, "%ld", &most) != 1) most = 32768;
    std::fclose(f);
  }
  for (pid_t pid = static_cast<pid_t>(most - 1); pid > 1; --pid)
    if (kill(pid, 0) != 0 && errno == ESRCH) return pid;
  return 0;
}

TEST(FileReplacementSweep, OnlyTemporariesOfGoneProcessesGoInSmallAndLargeFolders) {
  for (int fillers : {0, 4000}) {
    SCOPED_TRACE(std::to_string(fillers) + " other files");
    TempFolder f("sweep");
    const std::string dir = f.path + "/";
    // Made with bare calls: this program's size is part of the peak that other tests here
    // measure in children.
    for (int i = 0; i < fillers; ++i)
      close(open((dir + "filler_file_" + std::to_string(i)).c_str(), O_WRONLY | O_CREAT, 0600));
    const pid_t gonePid = GonePid();
    ASSERT_GT(gonePid, 1);
    const std::string gone = std::to_string(gonePid);
    const std::string removed[] = {".nxtmp-" + gone + "-abc123", ".nxtmp-" + gone + "-zz99zz"};
    const std::string kept[] = {".nxtmp-1-abcdef", ".nxtmp-" + gone + "-abc",
                                ".nxtmp-" + gone + "-ABCDEF", "notours.tmp", ".nxtmp--abcdef"};
    for (const std::string& n : removed) WriteFile(dir + n, {'t'});
    for (const std::string& n : kept) WriteFile(dir + n, {'k'});
    NFileReplacement out;
    out.SetSweepAside(true);
    ASSERT_EQ(out.Begin((dir + "out").c_str()), 1) << out.Error();
    ASSERT_EQ(write(out.Fd(), "x", 1), 1);
    ASSERT_EQ(out.Commit(), 1) << out.Error();
    EXPECT_EQ(ReadFile(dir + "out"), std::vector<uint8_t>{'x'});
    for (const std::string& n : removed) EXPECT_EQ(access((dir + n).c_str(), F_OK), -1) << n;
    for (const std::string& n : kept) EXPECT_EQ(access((dir + n).c_str(), F_OK), 0) << n;
  }
}

}  // namespace
