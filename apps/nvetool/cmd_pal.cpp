// nvetool pal IN.pal OUT.txt | nvetool pal IN.txt OUT.pal
//
// Converts between the two palette forms: 768-byte 6-bit PAL files and text palettes of 256
// decimal triples. The direction follows the file names: the ".pal" side (any case) is the
// PAL file. Text is read the forgiving way palettes always are (missing triples repeat the
// last one read). Exit 0 on success, 1 when a file cannot be read or written, 2 for wrong
// arguments.
#include <cstdio>
#include <cstring>
#include <strings.h>

#include "command.h"
#include "imaging/palette.h"
#include "report.h"

namespace {

bool IsPalName(const char* path) {
  const size_t n = std::strlen(path);
  return n >= 4 && strcasecmp(path + n - 4, ".pal") == 0;
}

int RunPal(int argc, char** argv) {
  if (argc != 3 || IsPalName(argv[1]) == IsPalName(argv[2])) {
    std::fprintf(stderr, "usage: nvetool pal IN.pal OUT.txt | nvetool pal IN.txt OUT.pal\n");
    return 2;
  }
  const char* in = argv[1];
  const char* out = argv[2];
  NPalette palette;
  if (IsPalName(in)) {
    if (!palette.LoadPal(in)) {
      std::fprintf(stderr, "nvetool pal: %s: cannot read a 768-byte PAL file\n",
                   nvetool::Shown(in).c_str());
      return 1;
    }
    if (!palette.SaveText(out)) {
      std::fprintf(stderr, "nvetool pal: cannot write %s\n", nvetool::Shown(out).c_str());
      return 1;
    }
    return 0;
  }
  if (!palette.LoadText(in)) {
    std::fprintf(stderr, "nvetool pal: %s: cannot open the text palette\n",
                 nvetool::Shown(in).c_str());
    return 1;
  }
  if (!palette.SavePal(out)) {
    std::fprintf(stderr, "nvetool pal: cannot write %s\n", nvetool::Shown(out).c_str());
    return 1;
  }
  return 0;
}

}  // namespace

NVETOOL_COMMAND(
    pal,
    "pal IN.pal OUT.txt   a PAL file as a text palette; pal IN.txt OUT.pal   a text palette as a "
    "PAL file",
    RunPal);
