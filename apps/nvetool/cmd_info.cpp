// nvetool info FILE [--json] [--geometry]: the contents of a world file. Answers "not mine"
// (-1) for other files so that the other `info` handlers get them.
#include <cstdio>
#include <string>

#include "command.h"
#include "load_world.h"
#include "vector/vector_world.h"
#include "report.h"
#include "world_info.h"

namespace {
int RunInfo(int argc, char** argv) {
  InfoArgs args;
  if (!ParseInfoArgs(argc, argv, args) || !args.path || !IsWorldFile(args.path)) return -1;
  const char* path = args.path;
  NVectorWorld world;
  std::string error;
  if (!LoadWorldFile(path, world, error)) {
    std::fprintf(stderr, "nvetool info: %s: %s\n", nvetool::Shown(path).c_str(),
                 nvetool::Shown(error.c_str()).c_str());
    return 1;
  }
  return PrintWorldInfo(world, args.json, args.geometry);
}
}  // namespace

NVETOOL_COMMAND(info,
                "info FILE [--json] [--geometry]   a world file: objects, selections, textures",
                RunInfo);
