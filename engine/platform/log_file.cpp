#include "platform/log_file.h"

#include <cstring>
#include <ctime>

namespace {
const char* const kDays[7] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
const char* const kMonths[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                 "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

void WriteLine(FILE* file, const char* what) {
  char stamp[64];
  NLogFile::FormatTime(static_cast<int64_t>(std::time(nullptr)), stamp, sizeof stamp);
  std::fprintf(file, "LogFile %s on %s\n", what, stamp);
  std::fflush(file);
}
}  // namespace

NLogFile::NLogFile(const char* p) {
  const char* source = p ? p : "nerix.log";
  std::strncpy(path, source, sizeof path - 1);
  path[sizeof path - 1] = '\0';
}

NLogFile::~NLogFile() { Close(); }

void NLogFile::FormatTime(int64_t t, char* out, size_t size) {
  std::time_t tt = static_cast<std::time_t>(t);
  std::tm tm{};
  if (!localtime_r(&tt, &tm)) std::memset(&tm, 0, sizeof tm);
  // Written field by field rather than with ctime(): the day of the month always has two
  // digits here, and the day and month names never depend on the locale.
  std::snprintf(out, size, "%s %s %02d %02d:%02d:%02d %4d%s", kDays[(tm.tm_wday % 7 + 7) % 7],
                kMonths[(tm.tm_mon % 12 + 12) % 12], tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec,
                tm.tm_year + 1900, "\n");
}

int32_t NLogFile::Open() {
  if (file) Close();
  file = std::fopen(path, "w");
  if (!file) return 0;
  WriteLine(file, "opened");
  return 1;
}

int32_t NLogFile::Close() {
  if (file) {
    WriteLine(file, "closed");
    std::fclose(file);
    file = nullptr;
  }
  return 1;
}
