// nvetool info FILE [--json] [--geometry]: the contents of a world file. Answers "not mine"
// (-1) for other files so that the other `info` handlers get them.
#include <cstdio>
#include <cstring>
#include <string>

#include "command.h"
#include "load_world.h"
#include "vector/vector_world.h"
#include "world_info.h"

namespace {
int RunInfo(int argc, char** argv) {
  const char* path = nullptr;
  bool json = false, geometry = false;
  for (int i = 1; i < argc; ++i) {
    if (!std::strcmp(argv[i], "--json")) json = true;
    else if (!std::strcmp(argv[i], "--geometry")) geometry = true;
    else if (!path && argv[i][0] != '-') path = argv[i];
    else return -1;  // an option another handler may know
  }
  if (!path || !IsWorldFile(path)) return -1;
  NVectorWorld world;
  std::string error;
  if (!LoadWorldFile(path, world, error)) {
    std::fprintf(stderr, "nvetool info: %s: %s\n", path, error.c_str());
    return 1;
  }
  return PrintWorldInfo(world, json, geometry);
}
}  // namespace

NVETOOL_COMMAND(info, "info FILE [--json] [--geometry]   a world file: objects, selections, textures", RunInfo);
