// Text palettes: 256 triples of decimal integers (red green blue), separated by any white
// space. Reading keeps the forgiving behaviour palette files have always had: each value is
// kept as its low 8 bits, and once the text ends or stops being numbers, the remaining entries
// repeat the last values read (zero when nothing could be read). It never fails once the file
// is open.
#include <cctype>
#include <cstdio>
#include <string>

#include "imaging/palette.h"
#include "persist/file_replacement.h"
#include "persist/scoped_file.h"

namespace {
// Reads one optionally signed decimal integer after white space, the way "%d" matches one,
// but without overflow: the value wraps modulo 2^32, which keeps its low 8 bits exact.
bool ReadInteger(std::FILE* f, uint32_t& value) {
  int c;
  do c = std::fgetc(f);
  while (c != EOF && std::isspace(c));
  bool negative = false;
  if (c == '+' || c == '-') {
    negative = c == '-';
    c = std::fgetc(f);
  }
  if (c == EOF || !std::isdigit(c)) return false;
  uint32_t v = 0;
  while (c != EOF && std::isdigit(c)) {
    v = v * 10u + static_cast<uint32_t>(c - '0');
    c = std::fgetc(f);
  }
  if (c != EOF) std::ungetc(c, f);
  value = negative ? 0u - v : v;
  return true;
}
}  // namespace

int NPalette::LoadText(const char* path) {
  loadError_[0] = '\0';
  NScopedFile file(path, "r");
  if (!file) {
    std::snprintf(loadError_, sizeof loadError_, "cannot open the file");
    return 0;
  }
  uint32_t rgb[3] = {0, 0, 0};
  bool more = true;
  for (int i = 0; i < kEntries; ++i) {
    for (int k = 0; k < 3 && more; ++k) more = ReadInteger(file.get(), rgb[k]);
    colours[i] = NColour{static_cast<uint8_t>(rgb[0]), static_cast<uint8_t>(rgb[1]),
                         static_cast<uint8_t>(rgb[2]), 0};
  }
  flags |= kStale;
  return 1;
}

int NPalette::SaveText(const char* path) const {
  if (!path) return 0;
  // Made in memory and replaced as a whole: a failed write keeps the file that was there.
  std::string text;
  text.reserve(kEntries * 12);
  char line[16];
  for (int i = 0; i < kEntries; ++i) {
    const int n = std::snprintf(line, sizeof line, "%d %d %d\n", colours[i].red, colours[i].green,
                                colours[i].blue);
    text.append(line, static_cast<size_t>(n));
  }
  return ReplaceFileContents(path, text.data(), text.size());
}
