/*
 * Reads the picture size from a PCX header and unpacks its run-length coded bytes into 8-bit
 * pixels. Decode treats the data as one continuous run of pixels, while DecodeLines follows lines
 * of a given byte length, such as PlausibleLineBytes returns, and drops their filler. Both
 * decoders stop at the end of input or output, return the packed bytes consumed and leave
 * unreached pixels untouched.
 */
#include "imaging/pcx_reader.h"

#include <cstring>

#include "bytes/byte_reader.h"

namespace pcx {

int ParseHeader(const uint8_t* header, size_t headerSize, int32_t* width, int32_t* height,
                const char** reason) {
  const char* why = nullptr;
  if (!header || headerSize < kHeaderSize) {
    why = "header shorter than 128 bytes";
  } else if (header[0] != 10) {
    why = "not a PCX file (first byte is not 10)";
  } else {
    le::ByteReader window(header, headerSize, 4);
    const uint32_t xMin = window.U16(), yMin = window.U16();
    const uint32_t xMax = window.U16(), yMax = window.U16();
    // Checked first because the unsigned subtractions below would wrap. The corners are inclusive,
    // so 0 and 319 make a width of 320.
    if (xMax < xMin || yMax < yMin) {
      why = "picture window has its maximum below its minimum";
    } else if (xMax - xMin + 1 > static_cast<uint32_t>(kMaximumSide) ||
               yMax - yMin + 1 > static_cast<uint32_t>(kMaximumSide)) {
      why = "picture larger than 32768 pixels on a side";
    } else {
      *width = static_cast<int32_t>(xMax - xMin + 1);
      *height = static_cast<int32_t>(yMax - yMin + 1);
      return 1;
    }
  }
  // Reached only on failure; width and height have not been written.
  if (reason) *reason = why;
  return 0;
}

size_t Decode(const uint8_t* packed, size_t packedSize, uint8_t* pixels, size_t pixelCount) {
  size_t in = 0, out = 0;
  while (out < pixelCount && in < packedSize) {
    const uint8_t b = packed[in++];
    if (b <= 0xC0) {
      // 0xC0 itself is a literal pixel of 192, not an empty run.
      pixels[out++] = b;
      continue;
    }
    if (in >= packedSize) break;  // a run whose value byte is missing ends the data
    const uint8_t value = packed[in++];
    // The low six bits are the run length: 0xC5 then 7 writes five pixels of 7.
    size_t count = b & 0x3Fu;
    // A run past the end is cut short, yet both its bytes count as consumed.
    if (count > pixelCount - out) count = pixelCount - out;
    std::memset(pixels + out, value, count);
    out += count;
  }
  return in;
}

uint32_t PlausibleLineBytes(const uint8_t* header, size_t headerSize, int32_t width) {
  if (!header || headerSize < kHeaderSize || width <= 0) return 0;
  const uint32_t lineBytes = le::ByteReader(header, headerSize, 66).U16();
  // Only one plane of 8-bit pixels qualifies; a line may be longer than the width, never shorter.
  if (header[3] != 8 || header[65] != 1 || lineBytes < static_cast<uint32_t>(width)) return 0;
  return lineBytes;
}

size_t DecodeLines(const uint8_t* packed, size_t packedSize, uint8_t* pixels, uint32_t width,
                   uint32_t height, size_t pitch, uint32_t lineBytes) {
  size_t in = 0;
  uint32_t row = 0, column = 0;  // position in the decoded lines, filler included
  uint8_t* line = pixels;
  while (row < height && in < packedSize) {
    const uint8_t b = packed[in++];
    uint8_t value = b;
    uint32_t count = 1;
    if (b > 0xC0) {
      if (in >= packedSize) break;  // a run whose value byte is missing ends the data
      value = packed[in++];
      count = b & 0x3Fu;
    }
    // Spread the run over the lines it covers, keeping only the columns inside the width.
    while (count && row < height) {
      uint32_t span = lineBytes - column;
      if (span > count) span = count;
      if (column < width) {
        // With width 5 and lineBytes 6, a run of 8 from column 0 keeps 5 pixels, drops 1 as filler
        // and puts 2 on the next row.
        const uint32_t kept = span < width - column ? span : width - column;
        std::memset(line + column, value, kept);
      }
      column += span;
      count -= span;
      if (column == lineBytes) {
        column = 0;
        ++row;
        line += pitch;
      }
    }
  }
  return in;
}

}  // namespace pcx
