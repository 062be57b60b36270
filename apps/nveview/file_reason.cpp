/*
 * Turns what stat and access report about a path into a short reason, testing the file type before
 * the read permission.
 */
#include "file_reason.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace viewer {

std::string FileReason(const std::string& path) {
  struct stat info {};
  if (path.empty() || ::stat(path.c_str(), &info) != 0)
    return errno == EACCES ? "permission denied" : "no such file";
  if (S_ISDIR(info.st_mode)) return "is a directory";
  if (!S_ISREG(info.st_mode)) return "not a regular file";
  // access checks with the real user id, not the effective one.
  if (::access(path.c_str(), R_OK) != 0) return "permission denied";
  return {};
}

}  // namespace viewer
