// nvetool pcx IN.pcx OUT.png | nvetool pcx IN.pcx --dump
//
// Decodes a 256-colour PCX file as the engine imports it (NBitmap::LoadPcx) and writes the
// picture as a PNG through its palette, or prints a text dump for scripts: "WIDTH HEIGHT",
// then 256 lines "R G B" (the palette as loaded), then HEIGHT lines of WIDTH space-separated
// palette indices. Exit 0 on success, 1 when the file is refused or the output cannot be
// written (with the reason on stderr), 2 for wrong arguments.
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <string>

#include "command.h"
#include "imaging/bitmap.h"
#include "png_writer.h"
#include "report.h"

namespace {

int Dump(const NBitmap& bitmap) {
  std::string out;
  out.reserve(static_cast<size_t>(bitmap.width) * static_cast<size_t>(bitmap.height) * 4 + 4096);
  char line[64];
  std::snprintf(line, sizeof line, "%d %d\n", bitmap.width, bitmap.height);
  out += line;
  for (int i = 0; i < NPalette::kEntries; ++i) {
    const NColour c = bitmap.palette->GetColour(i);
    std::snprintf(line, sizeof line, "%d %d %d\n", c.red, c.green, c.blue);
    out += line;
  }
  for (int32_t y = 0; y < bitmap.height; ++y) {
    const uint8_t* row = bitmap.pixels + static_cast<size_t>(y) * static_cast<size_t>(bitmap.pitch);
    for (int32_t x = 0; x < bitmap.width; ++x) {
      if (x) out += ' ';
      std::snprintf(line, sizeof line, "%u", row[x]);
      out += line;
    }
    out += '\n';
  }
  if (std::fwrite(out.data(), 1, out.size(), stdout) != out.size() || std::fflush(stdout) != 0) {
    std::fprintf(stderr, "nvetool pcx: cannot write the dump\n");
    return 1;
  }
  return 0;
}

int ToPng(const NBitmap& bitmap, const char* path) {
  const size_t count = static_cast<size_t>(bitmap.width) * static_cast<size_t>(bitmap.height);
  std::unique_ptr<uint32_t[]> argb(new (std::nothrow) uint32_t[count ? count : 1]);
  if (!argb) {
    std::fprintf(stderr, "nvetool pcx: out of memory\n");
    return 1;
  }
  uint32_t colours[NPalette::kEntries];
  for (int i = 0; i < NPalette::kEntries; ++i) {
    const NColour c = bitmap.palette->GetColour(i);
    colours[i] = 0xFF000000u | static_cast<uint32_t>(c.red) << 16 |
                 static_cast<uint32_t>(c.green) << 8 | c.blue;
  }
  for (int32_t y = 0; y < bitmap.height; ++y) {
    const uint8_t* row = bitmap.pixels + static_cast<size_t>(y) * static_cast<size_t>(bitmap.pitch);
    uint32_t* out = argb.get() + static_cast<size_t>(y) * static_cast<size_t>(bitmap.width);
    for (int32_t x = 0; x < bitmap.width; ++x) out[x] = colours[row[x]];
  }
  std::string why;
  if (!WritePng(path, bitmap.width, bitmap.height, argb.get(), &why)) {
    std::fprintf(stderr, "nvetool pcx: cannot write %s: %s\n", nvetool::Shown(path).c_str(),
                 nvetool::Shown(why.c_str()).c_str());
    return 1;
  }
  return 0;
}

int RunPcx(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: nvetool pcx IN.pcx OUT.png | nvetool pcx IN.pcx --dump\n");
    return 2;
  }
  NBitmap bitmap;
  if (!bitmap.LoadPcx(argv[1])) {
    std::fprintf(stderr, "nvetool pcx: %s: %s\n", nvetool::Shown(argv[1]).c_str(),
                 bitmap.LoadError());
    return 1;
  }
  if (std::strcmp(argv[2], "--dump") == 0) return Dump(bitmap);
  return ToPng(bitmap, argv[2]);
}

}  // namespace

NVETOOL_COMMAND(
    pcx,
    "pcx IN.pcx OUT.png   a 256-colour PCX as PNG; pcx IN.pcx --dump   a 256-colour PCX as text",
    RunPcx);
