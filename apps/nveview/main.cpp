// nveview: the world viewer ("ZUDura32 Viewer"). Usage: nveview [FILE.NVE | FILE.3DS]
#include <cstdio>
#include <cstring>

#include "nerix_version.h"
#include "platform/program_entry.h"
#include "viewer_main.h"

int main(int argc, char** argv) {
  // Answered before the toolkit starts, so that it works without a display.
  if (argc > 1 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
    std::printf(
        "usage: nveview [FILE]\n"
        "Shows and edits a 3D world. FILE is a world file (*.nve), which is opened,\n"
        "or a 3D-Studio file (*.3ds), which is imported into a new world.\n");
    return 0;
  }
  if (argc > 1 && std::strcmp(argv[1], "--version") == 0) return NPrintVersion("nveview");
  return NProgramEntry(argc, argv, ViewerMain, NProgramKind::Program);
}
