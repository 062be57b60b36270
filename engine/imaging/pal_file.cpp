// The PAL file form of NPalette: 768 bytes of 6-bit red, green, blue triples (text palettes
// are read and written by text_palette.cpp).
#include <cstdio>

#include "imaging/palette.h"
#include "persist/file_replacement.h"
#include "persist/scoped_file.h"

int NPalette::LoadPal(const char* path) {
  loadError_[0] = '\0';
  NScopedFile file(path, "rb");
  if (!file) {
    std::snprintf(loadError_, sizeof loadError_, "cannot open the file");
    return 0;
  }
  uint8_t bytes[kPalFileSize];
  const size_t got = std::fread(bytes, 1, sizeof bytes, file.get());
  // Entries are replaced as far as whole triples were read, even when the file is short. The
  // colours changed, so the pixel-value table is stale from here on.
  const size_t whole = got / 3;
  for (size_t i = 0; i < whole; ++i) {
    colours[i] =
        NColour{static_cast<uint8_t>(bytes[3 * i] * 4), static_cast<uint8_t>(bytes[3 * i + 1] * 4),
                static_cast<uint8_t>(bytes[3 * i + 2] * 4), 0};
  }
  if (whole) flags |= kStale;
  if (got != sizeof bytes) {
    std::snprintf(loadError_, sizeof loadError_, "truncated at byte %zu", got);
    return 0;
  }
  return 1;
}

int NPalette::SavePal(const char* path) const {
  if (!path) return 0;
  uint8_t bytes[kPalFileSize];
  for (int i = 0; i < kEntries; ++i) {
    bytes[3 * i] = colours[i].red >> 2;
    bytes[3 * i + 1] = colours[i].green >> 2;
    bytes[3 * i + 2] = colours[i].blue >> 2;
  }
  // Replaced as a whole: a failed write keeps the palette file that was there.
  return ReplaceFileContents(path, bytes, sizeof bytes);
}
