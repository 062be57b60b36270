/*
 * Keeps one setting string per program in a one-line text file in the user's configuration folder.
 * Loading and saving both build their path from ConfigFolder, and its empty result means there is
 * nowhere to keep anything: loading then gives an empty string and saving gives false. Saving
 * writes any setting, but loading gives back only the few forms it accepts.
 */
#include "apps/shared/remembered_input.h"

#include <cstdio>
#include <cstdlib>

#include <sys/stat.h>
#include <unistd.h>

namespace demo {

std::string ConfigFolder() {
  const char* xdg = std::getenv("XDG_CONFIG_HOME");
  if (xdg && *xdg == '/') return std::string(xdg) + "/nerix";
  const char* home = std::getenv("HOME");
  if (home && *home == '/') return std::string(home) + "/.config/nerix";
  return std::string();
}

std::string RememberedInputPath(const std::string& program) {
  const std::string folder = ConfigFolder();
  return folder.empty() ? folder : folder + "/" + program + ".conf";
}

std::string LoadRememberedInput(const std::string& program) {
  const std::string path = RememberedInputPath(program);
  if (path.empty()) return std::string();
  std::FILE* f = std::fopen(path.c_str(), "r");
  if (!f) return std::string();
  char line[1024] = {};
  const bool got = std::fgets(line, sizeof line, f) != nullptr;
  std::fclose(f);
  std::string text = got ? line : "";
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  if (text.rfind("input=", 0) != 0) return std::string();
  text = text.substr(6);
  // Only what the cycle key itself chooses is taken back.
  if (text == "default" || text == "monitor" || (text.rfind("pulse:", 0) == 0 && text.size() > 6))
    return text;
  return std::string();
}

// Written to a fresh temporary beside it and renamed over, so a crash never leaves half a
// line and nothing planted at a fixed name is followed.
bool SaveRememberedInput(const std::string& program, const std::string& setting) {
  const std::string folder = ConfigFolder();
  if (folder.empty()) return false;
  // mkdir makes one level at a time, so /home/u/.config comes before /home/u/.config/nerix. Both
  // results are ignored because the folders usually exist; if one is still missing, mkstemp fails
  // below.
  const std::string parent = folder.substr(0, folder.find_last_of('/'));
  ::mkdir(parent.c_str(), 0700);
  ::mkdir(folder.c_str(), 0700);
  const std::string path = RememberedInputPath(program);
  std::string temporary = path + ".XXXXXX";
  const int fd = ::mkstemp(temporary.data());
  if (fd < 0) return false;
  std::FILE* f = ::fdopen(fd, "w");
  if (!f) {
    ::close(fd);
    std::remove(temporary.c_str());
    return false;
  }
  // fprintf may only fill the buffer, so a full disk can first show in fclose; both must succeed
  // before the old file is replaced.
  const bool written = std::fprintf(f, "input=%s\n", setting.c_str()) > 0;
  const bool closed = std::fclose(f) == 0;
  if (!written || !closed || std::rename(temporary.c_str(), path.c_str()) != 0) {
    std::remove(temporary.c_str());
    return false;
  }
  return true;
}

}  // namespace demo
