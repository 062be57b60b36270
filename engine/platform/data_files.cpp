/*
 * Finds data files by trying a fixed list of places in order. DataFileCandidates builds the list,
 * and both the search and the message text walk it, so the message names the same places that were
 * tried.
 */
#include "platform/data_files.h"

#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

bool IsReadableFile(const std::string& path) {
  struct stat st;
  // stat follows symbolic links, so a link to a regular file counts, while a folder of that name
  // is passed over.
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(path.c_str(), R_OK) == 0;
}

}  // namespace

std::vector<std::string> DataFileCandidates(const std::string& name) {
  std::vector<std::string> places{name};
  if (name.empty() || name.find('/') != std::string::npos) return places;
  places.push_back(std::string(NERIX_BUILD_ASSETS_DIR) + "/" + name);
  places.push_back(std::string(NERIX_DATA_DIR) + "/" + name);
  return places;
}

std::string FindDataFile(const std::string& name) {
  for (const std::string& path : DataFileCandidates(name))
    if (IsReadableFile(path)) return path;
  return std::string();
}

std::string DataFileSearchText(const std::string& name) {
  std::string text = name + " (looked in ";
  const std::vector<std::string> places = DataFileCandidates(name);
  for (size_t i = 0; i < places.size(); ++i) {
    if (i) text += ", ";
    text += places[i] == name && name.find('/') == std::string::npos ? "./" + name : places[i];
  }
  return text + ")";
}

}  // namespace platform
