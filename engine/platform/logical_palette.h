// Logical palettes: 256-entry (or smaller) colour tables that a device context can select
// and realize, as the 8-bit display mode of the application frame uses them.
//
// Contract:
// - A palette is made from a logical-palette block: a 16-bit version (0x300), a 16-bit
//   entry count (1 ... 256), then count entries of four bytes (red, green, blue, flags),
//   all little-endian. CreatePalette refuses a block that is shorter than its count says,
//   a wrong version or a count outside 1 ... 256.
// - The screen is a true-colour device: selecting and realizing a palette never changes a
//   colour on the screen (an 8-bit frame's own colour table gives its colours), but the
//   calls keep their bookkeeping: selection returns the previously selected palette,
//   realization reports how many entries changed the device's colours (always 0 here) or
//   kPaletteError, and a palette that is still selected into a window's device context, or
//   the stock default palette, cannot be deleted.
// - Palettes are used by the thread that owns the device contexts they are selected into.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

class NDeviceContext;

struct NPaletteEntry {
  std::uint8_t red = 0, green = 0, blue = 0, flags = 0;
};

class NLogicalPalette {
 public:
  int Count() const { return static_cast<int>(entries.size()); }
  const NPaletteEntry& Entry(int index) const { return entries[static_cast<std::size_t>(index)]; }
  // Entries first ... first + count - 1 from the array; returns how many were set (the
  // range is cut at the palette's end), 0 when first lies outside.
  int SetEntries(int first, int count, const NPaletteEntry* source);
  int GetEntries(int first, int count, NPaletteEntry* destination) const;

  bool IsStock() const { return stock; }
  int Selections() const { return selections; }
  bool Realized() const { return realized; }

 private:
  friend class NPaletteAccess;
  std::vector<NPaletteEntry> entries;
  bool stock = false;
  bool realized = false;
  int selections = 0;  // number of window device contexts it is selected into
};

namespace platform {

constexpr std::uint16_t kLogicalPaletteVersion = 0x300;
constexpr std::uint8_t kPaletteNoCollapse = 0x04;
constexpr int kPaletteError = -1;

// Block size for a count: 4 + 4 x count bytes.
constexpr std::size_t LogicalPaletteBlockSize(int count) {
  return 4 + 4 * static_cast<std::size_t>(count);
}

NLogicalPalette* CreatePalette(const std::uint8_t* block, std::size_t blockSize);
// Refused (false) for null, the stock palette and a palette still selected somewhere.
bool DeletePalette(NLogicalPalette* palette);
// The palette every window device context starts with (20 system colours).
NLogicalPalette* DefaultPalette();

int SetPaletteEntries(NLogicalPalette* palette, int first, int count, const NPaletteEntry* entries);
int GetPaletteEntries(const NLogicalPalette* palette, int first, int count, NPaletteEntry* entries);

// Selects a palette into a device context; returns the previous one, or null on failure
// (null context or palette).
NLogicalPalette* SelectPalette(NDeviceContext* context, NLogicalPalette* palette, bool background);
// Realizes the context's selected palette: entries that changed the device (0 on this
// true-colour screen), or kPaletteError without a context.
int RealizePalette(NDeviceContext* context);
// Resets a palette so that the next realization maps it afresh.
bool UnrealizeObject(NLogicalPalette* palette);

}  // namespace platform
