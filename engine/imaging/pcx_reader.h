// PCX reading for NBitmap::LoadPcx: header checks and the run-length decoder.
//
// Only what a 256-colour PCX needs is taken from a file: byte 0 (10), the window x-min, y-min,
// x-max, y-max (16-bit little-endian at offsets 4, 6, 8, 10), the packed bytes after the
// 128-byte header and the palette in the last 768 bytes. Version, encoding, bits per pixel,
// planes and bytes per line are not consulted: the packed bytes are one continuous stream
// filling row after row, so a line's filler byte, where a file has one, becomes a pixel.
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

// Checks a header of headerSize bytes and gives the picture's size. 0 with *reason set when
// the header is refused.
int ParseHeader(const uint8_t* header, size_t headerSize, int32_t* width, int32_t* height,
                const char** reason);

// Decodes packed bytes into pixelCount pixels: a byte up to 0xC0 is one pixel of that value;
// a byte above 0xC0 repeats the next byte (byte AND 0x3F) times, cut at the last pixel.
// Stops at the end of either buffer; pixels the data does not reach are left as they are.
// Returns the number of packed bytes consumed.
size_t Decode(const uint8_t* packed, size_t packedSize, uint8_t* pixels, size_t pixelCount);

// The most packed bytes that can take part in decoding pixelCount pixels (every pair of bytes
// gives at least one pixel); reading more of a file is pointless.
inline uint64_t MaximumPackedBytes(uint64_t pixelCount) { return 2 * pixelCount; }

}  // namespace pcx
