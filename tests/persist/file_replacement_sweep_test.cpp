// Stale temporaries (left by processes killed during a save) are swept from the folder of the
// next replacement there; a folder of thousands of entries, when the caller asks, on a thread of
// its own while the file is written. Either way the sweep is done once Commit returns, and only
// the temporaries of processes that are gone go.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "persist/file_replacement.h"
#include "support/test_files.h"

namespace {

using nerix_test::ReadFile;
using nerix_test::TempFolder;
using nerix_test::WriteFile;

pid_t GonePid() {
  const pid_t pid = fork();
  if (pid == 0) _exit(0);
  waitpid(pid, nullptr, 0);
  return pid;
}

TEST(FileReplacementSweep, OnlyTemporariesOfGoneProcessesGoInSmallAndLargeFolders) {
  for (int fillers : {0, 4000}) {
    SCOPED_TRACE(std::to_string(fillers) + " other files");
    TempFolder f("sweep");
    const std::string dir = f.path + "/";
    for (int i = 0; i < fillers; ++i) WriteFile(dir + "filler_file_" + std::to_string(i), {});
    const std::string gone = std::to_string(GonePid());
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
