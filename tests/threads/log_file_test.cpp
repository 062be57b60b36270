// NLogFile: the two ctime-form lines and the time format itself.
#include <cstdlib>
#include <ctime>
#include <regex>
#include <string>

#include "persist/test_util.h"
#include "platform/log_file.h"

using namespace nerix_test;

TEST(LogFile, OpenAndCloseWriteTheTwoLines) {
  TempFile f(".log");
  {
    NLogFile log(f.path());
    ASSERT_EQ(log.Open(), 1);
  }  // the destructor closes
  std::vector<uint8_t> bytes = ReadFile(f.path());
  const std::string text(bytes.begin(), bytes.end());
  // Every field has a fixed width, so two runs give texts of equal length. The seconds pattern
  // reaches 69, which leaves room for a leap second, 60.
  const std::string stamp =
      "(Sun|Mon|Tue|Wed|Thu|Fri|Sat) (Jan|Feb|Mar|Apr|May|Jun|Jul|Aug|Sep|Oct|Nov|Dec) "
      "[0-3][0-9] [0-2][0-9]:[0-5][0-9]:[0-6][0-9] [0-9]{4}";
  // regex_match must cover the whole text, so a stray byte before, between or after the two lines
  // fails.
  EXPECT_TRUE(std::regex_match(
      text, std::regex("LogFile opened on " + stamp + "\n\nLogFile closed on " + stamp + "\n\n")))
      << text;

  // Opening again truncates.
  NLogFile again(f.path());
  ASSERT_EQ(again.Open(), 1);
  EXPECT_EQ(again.Close(), 1);
  EXPECT_EQ(again.Close(), 1);  // closing a closed log is harmless
  // The size matches only if the second Open dropped the old text; appending would have doubled
  // it.
  EXPECT_EQ(ReadFile(f.path()).size(), text.size());
}

TEST(LogFile, PathsAndFailures) {
  NLogFile byDefault;
  EXPECT_STREQ(byDefault.path, "nerix.log");
  NLogFile nowhere("/nonexistent/dir/nerix.log");
  EXPECT_EQ(nowhere.Open(), 0);
  EXPECT_EQ(nowhere.file, nullptr);
  const std::string longPath(400, 'a');
  NLogFile cut(longPath.c_str());
  // Of the 400 letters the first 259 are kept.
  EXPECT_EQ(std::string(cut.path), longPath.substr(0, 259));
}

TEST(LogFile, TimeFormatHasTwoDigitDays) {
  const char* old = std::getenv("TZ");
  // Copied before setenv, which may invalidate the pointer from getenv; afterwards `old` only
  // tells whether TZ was set.
  const std::string saved = old ? old : "";
  setenv("TZ", "UTC", 1);
  tzset();
  char out[64];
  NLogFile::FormatTime(0, out, sizeof out);
  EXPECT_STREQ(out, "Thu Jan 01 00:00:00 1970\n");
  NLogFile::FormatTime(1766370245, out, sizeof out);  // 2025-12-22 02:24:05 UTC
  EXPECT_STREQ(out, "Mon Dec 22 02:24:05 2025\n");
  if (old)
    setenv("TZ", saved.c_str(), 1);
  else
    unsetenv("TZ");
  // Makes the C library take up the restored zone, so later tests don't run in UTC.
  tzset();
}
