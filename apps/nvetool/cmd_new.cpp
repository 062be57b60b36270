// nvetool new OUT.nve: writes the default scene of a new world.
#include <cstdio>

#include "command.h"
#include "report.h"
#include "vector/vector_world.h"

namespace {
int RunNew(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: nvetool new OUT.nve\n");
    return 2;
  }
  NVectorWorld world;
  world.NewWorld();
  if (!world.Save(argv[1])) {
    std::fprintf(stderr, "nvetool new: %s: %s\n", nvetool::Shown(argv[1]).c_str(),
                 nvetool::Shown(world.LastError().c_str()).c_str());
    return 1;
  }
  return 0;
}
}  // namespace

NVETOOL_COMMAND(new, "new OUT.nve   write a new world with the default scene", RunNew);
