// nvetool info IN.3ds [--json] [--geometry]: a 3DS file shown as the world that File > Import
// makes of it, printed as for world files. Answers "not mine" (-1) for other files.
#include <cstdio>
#include <cstring>
#include <string>

#include "command.h"
#include "import3ds/import_world.h"
#include "vector/vector_world.h"
#include "world_info.h"

namespace {

int RunInfo3DS(int argc, char** argv) {
  const char* path = nullptr;
  bool json = false, geometry = false;
  for (int i = 1; i < argc; ++i) {
    if (!std::strcmp(argv[i], "--json")) json = true;
    else if (!std::strcmp(argv[i], "--geometry")) geometry = true;
    else if (!path && argv[i][0] != '-') path = argv[i];
    else return -1;  // an option another handler may know
  }
  if (!path || !Is3DSFile(path)) return -1;
  NVectorWorld world;
  NImport3DSState state;
  if (!Import3DSWorld(world, path, state, 0)) {
    std::fprintf(stderr, "nvetool info: %s: 3DS-Import failed.\n", path);
    return 1;
  }
  const std::string prefix = std::string("nvetool info: ") + path;
  Print3DSNotes(state, prefix.c_str(), stderr);
  return PrintWorldInfo(world, json, geometry);
}

}  // namespace

NVETOOL_COMMAND(info, "info IN.3ds [--json] [--geometry]   a 3DS file as the world File > Import makes", RunInfo3DS);
