// NPalette: 256 colours (red, green, blue, 0) that give meaning to 8-bit pixels, and a cached
// table of their pixel values in one pixel format.
//
// Formats: 15 (5-5-5), 16 (5-6-5), 18 (6-6-6 with bits 12-15 zero), 24 and 32 (8-8-8), and
// the same codes + 256 (271, 272, 274, 280, 288) with red and blue exchanged.
// Stale bit: flags bit 0 is set whenever a colour changes and cleared when the pixel-value
// table is rebuilt; PixelValues(format) rebuilds only when the table is stale or was built
// for another format.
//
// Files: LoadPal/SavePal handle 768-byte 6-bit PAL files (entries scaled by 4 when read,
// shifted right by 2 when written); LoadText/SaveText handle 256 triples of decimal integers.
// Persistence: a "SUBS" chunk with "HEAD" (76-byte object record, first index, count) and
// "DATA" (count x 4 bytes of colour entries). All operations return 1/0 (or a table / none).
#pragma once

#include <cstdint>

#include "core/object.h"

struct NColour {
  uint8_t red = 0;
  uint8_t green = 0;
  uint8_t blue = 0;
  uint8_t flags = 0;  // fourth byte, 0 in every palette entry the engine makes
};

inline bool operator==(const NColour& a, const NColour& b) {
  return a.red == b.red && a.green == b.green && a.blue == b.blue && a.flags == b.flags;
}

class NPalette : public NObject {
 public:
  static constexpr int kEntries = 256;
  static constexpr uint32_t kStale = 1u;  // flags bit 0: pixelValues needs a rebuild
  static constexpr int kHeadSize = 84;    // object record + first index + count
  static constexpr int kPalFileSize = 768;
  static constexpr int32_t kSwapRedBlue = 256;  // added to a format code: red and blue exchanged

  explicit NPalette(const char* name = nullptr, FourCC tag = MakeFourCC("PAL "));

  char* DefaultName() override;
  int Write(NChunkStream& stream, FourCC chunkTag) override;
  int Read(NChunkStream& stream) override;

  // Copies name, tag, flags and all colours; keeps this palette's id; marks it stale.
  NPalette& Assign(const NPalette& source);
  NPalette& operator=(const NPalette& source) { return Assign(source); }

  NColour GetColour(int index) const { return colours[index & 0xFF]; }
  NColour SetColour(int index, NColour colour);
  void SetRGB(int index, uint8_t red, uint8_t green, uint8_t blue);
  void MarkStale() { flags |= kStale; }
  bool IsStale() const { return (flags & kStale) != 0; }

  // One colour in the given format; 0 for an unknown format code.
  static uint32_t PixelValue(NColour colour, int32_t format);
  static bool IsFormat(int32_t format);
  // Rebuilds the table for format; none (and nothing changed) for an unknown code.
  const uint32_t* BuildPixelValues(int32_t format);
  // The cached table when it is current for format, else BuildPixelValues(format).
  const uint32_t* PixelValues(int32_t format);

  // Index of the entry nearest to colour (sum of absolute differences; lowest index on ties).
  int Nearest(NColour colour) const;
  // A new 256-byte table mapping each entry of source to its nearest entry here; the caller
  // frees it with delete[]. None when memory runs out.
  uint8_t* RemapTable(const NPalette& source) const;

  int LoadPal(const char* path);
  int SavePal(const char* path) const;
  int LoadText(const char* path);
  int SaveText(const char* path) const;
  // Why the last LoadPal or LoadText failed ("" after a success): "cannot open the file",
  // "truncated at byte N" (a PAL file shorter than its 768 bytes).
  const char* LoadError() const { return loadError_; }

  // Ramps of 64 entries each: red, green, blue, grey, in steps of 4.
  void MakeRamps();

  // Writes entries first ... first + count - 1 under chunkTag; 0 for a range outside 0..255.
  int WriteRange(NChunkStream& stream, FourCC chunkTag, int first, int count);

  NColour colours[kEntries];
  uint32_t pixelValues[kEntries];
  int32_t pixelFormat = 0;

 private:
  char loadError_[48] = {};
};
