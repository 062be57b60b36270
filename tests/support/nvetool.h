// nvetool as the build made it, run from a shell as a user runs it.
#pragma once

#include <string>

#include "support/child_process.h"

namespace nerix_test {

inline std::string NvetoolPath() { return std::string(NERIX_BINARY_DIR) + "/apps/nvetool/nvetool"; }

// nvetool with `args`, shell words that the caller quotes where needed.
inline CommandResult Nvetool(const std::string& args) {
  return RunCommand(NvetoolPath() + " " + args);
}

}  // namespace nerix_test
