// NLogFile: the program-wide log "nerix.log". Open truncates the file and writes the start
// line; Close (also run by the destructor) writes the end line. Each line carries the local
// time in the ctime form "Www Mmm dd hh:mm:ss yyyy" and is followed by an empty line.
// Nothing else is ever written to the log. Plain C++; no platform headers.
#pragma once

#include <cstdint>
#include <cstdio>

class NLogFile {
 public:
  // path: file to write; null means "nerix.log" in the current directory. Longer paths than
  // the buffer holds are cut, never overrun.
  explicit NLogFile(const char* path = nullptr);
  ~NLogFile();
  NLogFile(const NLogFile&) = delete;
  NLogFile& operator=(const NLogFile&) = delete;

  // Truncates the file and writes "LogFile opened on <time>\n\n"; 0 when it cannot be opened
  // (the program goes on without a log). Opening an open log closes it first.
  int32_t Open();
  // Writes "LogFile closed on <time>\n\n" and closes the file when it is open; always 1.
  int32_t Close();

  // Formats t (local time) in the ctime form with its trailing line end into out, which holds
  // at least 32 bytes.
  static void FormatTime(int64_t t, char* out, size_t size);

  char path[260];
  FILE* file = nullptr;
};
