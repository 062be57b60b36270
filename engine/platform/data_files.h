// Where a program finds the data files it ships with ("face.pcx", "nflux.map", ...).
//
// Contract:
// - FindDataFile(name) looks in the working folder first, then in the build's assets folder,
//   then in the installed data folder, and returns the first path that names a readable
//   regular file; empty when none does.
// - DataFileSearchText(name) lists the places looked in, for the message of a file found
//   nowhere ("face.pcx (looked in ./face.pcx, /.../assets/face.pcx, ...)").
// - Names holding a '/' are taken as given (the working folder only).
#pragma once

#include <string>
#include <vector>

namespace platform {

std::vector<std::string> DataFileCandidates(const std::string& name);
std::string FindDataFile(const std::string& name);
std::string DataFileSearchText(const std::string& name);

}  // namespace platform
