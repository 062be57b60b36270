// PCX reading for NBitmap::LoadPcx: header checks and the run-length decoder.
//
// Only what a 256-colour PCX needs is taken from a file: byte 0 (10), the window x-min, y-min,
// x-max, y-max (16-bit little-endian at offsets 4, 6, 8, 10), the packed bytes after the
// 128-byte header and the palette in the last 768 bytes, and for the line layout bits per
// pixel (offset 3), planes (65) and bytes per line (66). Real files pad each packed line to
// an even byte count: when the header's bytes per line is plausible (at least the width, one
// plane of 8 bits) each line takes that many decoded bytes and those past the width, the
// filler, are dropped. Otherwise, and always in classic mode, the packed bytes are one
// continuous stream filling row after row, a filler byte becoming a pixel. Both readings agree
// when bytes per line equals the width.
//
// What a file may make the reader allocate is bounded twice. By the memory budget
// (bytes/memory_budget.h). And by what the packed bytes can yield: every two bytes give at
// most 63 pixels (a run), so a picture is refused when its decoded bytes exceed
// 63 x ceil(packed / 2) by more than kZeroFillAllowance, the part of a short file's picture
// that may be the described zero fill. Classic mode keeps the zero fill unbounded, under the
// budget only.
// Everything from the file is checked before use: a header shorter than 128 bytes, another
// first byte, a maximum below its minimum, more than 32768 pixels on a side, or a file
// shorter than header + palette (896 bytes) is refused with a short reason.
#pragma once

#include <cstddef>
#include <cstdint>

namespace pcx {

constexpr size_t kHeaderSize = 128;
constexpr size_t kPaletteSize = 768;
constexpr int32_t kMaximumSide = 32768;
// Pixels a picture may have beyond what its packed bytes can yield (they are 0): 1024 x 1024.
constexpr uint64_t kZeroFillAllowance = uint64_t(1) << 20;

// Bytes per decoded line the header makes plausible for this width, or 0 when the packed
// bytes are to be read as one continuous stream (header shorter than 128 bytes, more than one
// plane, not 8 bits, or bytes per line below the width).
uint32_t PlausibleLineBytes(const uint8_t* header, size_t headerSize, int32_t width);

// The most pixels packedSize bytes can decode to: 63 per two bytes, 1 for a last odd byte.
inline uint64_t MaximumYield(uint64_t packedSize) {
  return 63 * (packedSize / 2) + (packedSize & 1);
}

// Checks a header of headerSize bytes and gives the picture's size. 0 with *reason set when
// the header is refused.
int ParseHeader(const uint8_t* header, size_t headerSize, int32_t* width, int32_t* height,
                const char** reason);

// Decodes packed bytes into pixelCount pixels: a byte up to 0xC0 is one pixel of that value;
// a byte above 0xC0 repeats the next byte (byte AND 0x3F) times, cut at the last pixel.
// Stops at the end of either buffer; pixels the data does not reach are left as they are.
// Returns the number of packed bytes consumed.
size_t Decode(const uint8_t* packed, size_t packedSize, uint8_t* pixels, size_t pixelCount);

// Decodes packed bytes into a picture of height lines whose packed lines are lineBytes long
// (at least width): decoded bytes past the width of a line are dropped. Rows of the picture
// are pitch bytes apart. A run may cross into the next line, as in the continuous stream.
// Pixels the data does not reach are left as they are. Returns the packed bytes consumed.
size_t DecodeLines(const uint8_t* packed, size_t packedSize, uint8_t* pixels, uint32_t width,
                   uint32_t height, size_t pitch, uint32_t lineBytes);

// The most packed bytes that can take part in decoding pixelCount pixels (every pair of bytes
// gives at least one pixel); reading more of a file is pointless.
inline uint64_t MaximumPackedBytes(uint64_t pixelCount) { return 2 * pixelCount; }

}  // namespace pcx
