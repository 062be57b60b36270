// The scoped file handle: closed on every path, and a writer learns whether its bytes landed.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <utility>

#include "persist/scoped_file.h"
#include "support/test_files.h"

namespace {

TEST(ScopedFile, CloseReportsWhetherTheBytesReachedTheFile) {
  nerix_test::TempFile path(".txt");
  {
    NScopedFile f(path.path(), "w");
    ASSERT_TRUE(f);
    EXPECT_GT(std::fputs("kept", f.get()), 0);
    NScopedFile moved(std::move(f));  // the handle moves; it is closed once
    EXPECT_FALSE(f);
    EXPECT_TRUE(moved.Close());
    EXPECT_FALSE(moved.Close());  // nothing left to close
  }
  EXPECT_EQ(nerix_test::ReadFile(path.path()).size(), 4u);
  EXPECT_FALSE(NScopedFile(nullptr, "r"));
  EXPECT_FALSE(NScopedFile((path.path() + std::string(".absent/x")).c_str(), "r"));

  // A full device takes the bytes into stdio's buffer; only the close finds out.
  if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  NScopedFile full("/dev/full", "w");
  ASSERT_TRUE(full);
  std::fputs("lost", full.get());
  EXPECT_FALSE(full.Close());
}

}  // namespace
