// Why a file cannot be read, in the words the viewer's messages use: "no such file", "is a
// directory", "permission denied", "not a regular file"; "" when it looks readable. It only
// asks the file system (stat, access) and never opens the file, so a FIFO or a device is
// named, not waited on.
#pragma once

#include <string>

namespace viewer {
std::string FileReason(const std::string& path);
}
