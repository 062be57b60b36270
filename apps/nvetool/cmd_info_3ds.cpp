// nvetool info IN.3ds [--json] [--geometry]: a 3DS file shown as the world that File > Import
// makes of it, printed as for world files. Answers "not mine" (-1) for other files.
#include <cstdio>
#include <string>

#include "command.h"
#include "import3ds/import_world.h"
#include "vector/vector_world.h"
#include "world_info.h"

namespace {

int RunInfo3DS(int argc, char** argv) {
  InfoArgs args;
  if (!ParseInfoArgs(argc, argv, args) || !args.path || !Is3DSFile(args.path)) return -1;
  const char* path = args.path;
  NVectorWorld world;
  NImport3DSState state;
  if (!Import3DSWorld(world, path, state, 0)) {
    std::fprintf(stderr, "nvetool info: %s: 3DS-Import failed.\n", path);
    return 1;
  }
  const std::string prefix = std::string("nvetool info: ") + path;
  Print3DSNotes(state, prefix.c_str(), stderr);
  return PrintWorldInfo(world, args.json, args.geometry);
}

}  // namespace

NVETOOL_COMMAND(info,
                "info IN.3ds [--json] [--geometry]   a 3DS file as the world File > Import makes",
                RunInfo3DS);
