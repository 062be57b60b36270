/*
 * Builds colour tables from little-endian byte blocks and keeps the bookkeeping of their use: how
 * many selections are outstanding, whether a palette is realized and whether it is the shared
 * stock one. The free functions check for null, then pass the work to the palette or the device
 * context, and reach private fields through NPaletteAccess. The selection count changes through
 * NotePaletteSelection, not in SelectPalette here, and DeletePalette relies on it to refuse a
 * palette in use.
 */
#include "platform/logical_palette.h"

#include <algorithm>

#include "bytes/le_bytes.h"
#include "imaging/device_context.h"

// A friend of NLogicalPalette, so the functions here can change flags and counts that the public
// interface only reports.
class NPaletteAccess {
 public:
  static void SetStock(NLogicalPalette& p) { p.stock = true; }
  static std::vector<NPaletteEntry>& Entries(NLogicalPalette& p) { return p.entries; }
  static void Realize(NLogicalPalette& p) { p.realized = true; }
  static void Unrealize(NLogicalPalette& p) { p.realized = false; }
  static void AddSelection(NLogicalPalette& p, int delta) { p.selections += delta; }
};

int NLogicalPalette::SetEntries(int first, int count, const NPaletteEntry* source) {
  if (!source || first < 0 || first >= Count() || count <= 0) return 0;
  // With Count() 256, first 250 and count 10, n is 6. Subtracting, instead of adding first to
  // count, cannot overflow because first already lies inside the palette.
  const int n = std::min(count, Count() - first);
  std::copy(source, source + n, entries.begin() + first);
  return n;
}

int NLogicalPalette::GetEntries(int first, int count, NPaletteEntry* destination) const {
  if (!destination || first < 0 || first >= Count() || count <= 0) return 0;
  const int n = std::min(count, Count() - first);
  std::copy(entries.begin() + first, entries.begin() + first + n, destination);
  return n;
}

namespace platform {

// Used by the window device context to keep the selection counts.
void NotePaletteSelection(NLogicalPalette* palette, int delta) {
  if (palette) NPaletteAccess::AddSelection(*palette, delta);
}

NLogicalPalette* CreatePalette(const std::uint8_t* block, std::size_t blockSize) {
  if (!block || blockSize < 4) return nullptr;
  const unsigned version = le::Get16(block);
  const int count = le::Get16(block + 2);
  if (version != kLogicalPaletteVersion || count < 1 || count > 256) return nullptr;
  // The count is known to be 1 to 256 here, so 20 entries, for example, need 84 bytes. Spare bytes
  // after the last entry are ignored.
  if (blockSize < LogicalPaletteBlockSize(count)) return nullptr;
  auto* palette = new NLogicalPalette;
  auto& entries = NPaletteAccess::Entries(*palette);
  entries.resize(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) {
    const std::uint8_t* e = block + 4 + 4 * i;
    entries[static_cast<std::size_t>(i)] = NPaletteEntry{e[0], e[1], e[2], e[3]};
  }
  return palette;
}

bool DeletePalette(NLogicalPalette* palette) {
  if (!palette || palette->IsStock() || palette->Selections() > 0) return false;
  delete palette;
  return true;
}

// Built on the first call and shared by later ones; the stock mark makes DeletePalette refuse it.
NLogicalPalette* DefaultPalette() {
  // The 20 static colours: the first ten and the last ten of the system palette.
  static NLogicalPalette* stock = [] {
    static const std::uint8_t colours[20][3] = {
        {0, 0, 0},       {128, 0, 0},     {0, 128, 0},     {128, 128, 0},   {0, 0, 128},
        {128, 0, 128},   {0, 128, 128},   {192, 192, 192}, {192, 220, 192}, {166, 202, 240},
        {255, 251, 240}, {160, 160, 164}, {128, 128, 128}, {255, 0, 0},     {0, 255, 0},
        {255, 255, 0},   {0, 0, 255},     {255, 0, 255},   {0, 255, 255},   {255, 255, 255}};
    std::uint8_t block[4 + 20 * 4];
    // Bytes 0x00, 0x03 read as 0x300 in little-endian order and 20, 0 as the count, so
    // CreatePalette accepts the block and p is not null for SetStock.
    block[0] = 0x00;
    block[1] = 0x03;
    block[2] = 20;
    block[3] = 0;
    for (int i = 0; i < 20; ++i) {
      block[4 + 4 * i] = colours[i][0];
      block[5 + 4 * i] = colours[i][1];
      block[6 + 4 * i] = colours[i][2];
      block[7 + 4 * i] = 0;
    }
    NLogicalPalette* p = CreatePalette(block, sizeof block);
    NPaletteAccess::SetStock(*p);
    return p;
  }();
  return stock;
}

int SetPaletteEntries(NLogicalPalette* palette, int first, int count,
                      const NPaletteEntry* entries) {
  return palette ? palette->SetEntries(first, count, entries) : 0;
}

int GetPaletteEntries(const NLogicalPalette* palette, int first, int count,
                      NPaletteEntry* entries) {
  return palette ? palette->GetEntries(first, count, entries) : 0;
}

NLogicalPalette* SelectPalette(NDeviceContext* context, NLogicalPalette* palette, bool background) {
  if (!context || !palette) return nullptr;
  NLogicalPalette* previous = context->SelectPalette(palette, background ? 1 : 0);
  // A context that had nothing selected held the stock palette.
  return previous ? previous : DefaultPalette();
}

int RealizePalette(NDeviceContext* context) {
  if (!context) return kPaletteError;
  NLogicalPalette* palette = context->SelectedPalette();
  const int result = context->RealizePalette();
  // Only a successful realization marks the palette; a context with none selected still reports
  // its result.
  if (result >= 0 && palette) NPaletteAccess::Realize(*palette);
  return result < 0 ? kPaletteError : result;
}

bool UnrealizeObject(NLogicalPalette* palette) {
  if (!palette) return false;
  NPaletteAccess::Unrealize(*palette);
  return true;
}

}  // namespace platform
