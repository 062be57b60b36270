/*
 * Holds 256 colours and derives from them pixel values, nearest matches, remap tables and a
 * chunked stored form. The methods here that change colours set the stale bit in flags, and
 * PixelValues rebuilds the cached table on the next request, so many edits cost one rebuild. Code
 * that writes the public colours array directly must call MarkStale itself. WriteRange stores a
 * range as a head followed by its data, and Read relies on that order.
 */
#include "imaging/palette.h"

#include <cstring>
#include <memory>
#include <new>

#include "bytes/le_bytes.h"
#include "persist/chunk_stream.h"

namespace {
constexpr FourCC kHead = MakeFourCC("HEAD");
constexpr FourCC kData = MakeFourCC("DATA");
}  // namespace

NPalette::NPalette(const char* name, FourCC tag) : NObject(name, tag) {
  std::memset(pixelValues, 0, sizeof pixelValues);
  // The table starts as zeros that belong to no format, so the first PixelValues call must build
  // it.
  flags |= kStale;
}

char* NPalette::DefaultName() {
  std::strcpy(name, "palette");
  return name;
}

NPalette& NPalette::Assign(const NPalette& source) {
  if (this == &source) {
    flags |= kStale;
    return *this;
  }
  NObject::Assign(source);
  std::memcpy(colours, source.colours, sizeof colours);
  // The flags copied from source may say its table is current, but the pixel values were not
  // copied, so this palette must rebuild its own.
  flags |= kStale;
  return *this;
}

NColour NPalette::SetColour(int index, NColour colour) {
  // The index wraps instead of failing: 256 writes entry 0 and -1 writes entry 255.
  colours[index & 0xFF] = colour;
  flags |= kStale;
  return colour;
}

void NPalette::SetRGB(int index, uint8_t red, uint8_t green, uint8_t blue) {
  colours[index & 0xFF] = NColour{red, green, blue, 0};
  flags |= kStale;
}

bool NPalette::IsFormat(int32_t format) {
  // Removing the exchange bit folds 271 onto 15. Any other extra bit stays in the value, so 527
  // matches no case.
  switch (format & ~kSwapRedBlue) {
    case 15:
    case 16:
    case 18:
    case 24:
    case 32:
      return (format & ~(kSwapRedBlue | 0xFF)) == 0;
    default:
      return false;
  }
}

uint32_t NPalette::PixelValue(NColour colour, int32_t format) {
  if (!IsFormat(format)) return 0;
  uint32_t r = colour.red, g = colour.green, b = colour.blue;
  if (format & kSwapRedBlue) {
    uint32_t t = r;
    r = b;
    b = t;
  }
  switch (format & 0xFF) {
    case 15:
      return (r >> 3) << 10 | (g >> 3) << 5 | (b >> 3);
    case 16:
      // Example: red 255, green 128, blue 0 gives 31 << 11 | 32 << 5 = 0xFC00.
      return (r >> 3) << 11 | (g >> 2) << 5 | (b >> 3);
    case 18:
      // White gives 0x003F0FFF, with bits 12 to 15 left clear between green and red.
      return (r >> 2) << 16 | (g >> 2) << 6 | (b >> 2);
    default:
      return r << 16 | g << 8 | b;  // 24 and 32
  }
}

const uint32_t* NPalette::BuildPixelValues(int32_t format) {
  // Tested before the loop, so an unknown code leaves the table, its format and the stale bit as
  // they were.
  if (!IsFormat(format)) return nullptr;
  for (int i = 0; i < kEntries; ++i) pixelValues[i] = PixelValue(colours[i], format);
  pixelFormat = format;
  flags &= ~kStale;
  return pixelValues;
}

const uint32_t* NPalette::PixelValues(int32_t format) {
  if (pixelFormat == format && !IsStale()) return pixelValues;
  return BuildPixelValues(format);
}

int NPalette::Nearest(NColour colour) const {
  int best = 0;
  // Larger than the greatest possible distance, 3 x 255 = 765, so entry 0 is accepted at first.
  int bestDistance = 1000000;
  for (int i = 0; i < kEntries; ++i) {
    const NColour& c = colours[i];
    int d = (c.red > colour.red ? c.red - colour.red : colour.red - c.red) +
            (c.green > colour.green ? c.green - colour.green : colour.green - c.green) +
            (c.blue > colour.blue ? c.blue - colour.blue : colour.blue - c.blue);
    // The strict comparison keeps the lowest index on a tie.
    if (d < bestDistance) {
      bestDistance = d;
      best = i;
    }
  }
  return best;
}

uint8_t* NPalette::RemapTable(const NPalette& source) const {
  uint8_t* table = new (std::nothrow) uint8_t[kEntries];
  if (!table) return nullptr;
  for (int i = 0; i < kEntries; ++i) table[i] = static_cast<uint8_t>(Nearest(source.colours[i]));
  return table;
}

void NPalette::MakeRamps() {
  for (int i = 0; i < 64; ++i) {
    // The ramps end at 4 x 63 = 252, not 255.
    const uint8_t v = static_cast<uint8_t>(4 * i);
    colours[i] = NColour{v, 0, 0, 0};
    colours[64 + i] = NColour{0, v, 0, 0};
    colours[128 + i] = NColour{0, 0, v, 0};
    colours[192 + i] = NColour{v, v, v, 0};
  }
  flags |= kStale;
}

int NPalette::Write(NChunkStream& stream, FourCC chunkTag) {
  return WriteRange(stream, chunkTag, 0, kEntries);
}

int NPalette::WriteRange(NChunkStream& stream, FourCC chunkTag, int first, int count) {
  // Comparing count with the room left avoids overflow in first + count: 200 and 100 fail because
  // only 56 entries remain. An empty range passes, even at first = 256.
  if (first < 0 || count < 0 || first > kEntries || count > kEntries - first) return 0;
  if (!stream.BeginChunk(chunkTag, NChunkStream::kSubs)) return 0;
  uint8_t head[kHeadSize];
  WriteRecord(head);
  // The range follows the 76-byte object record and completes the 84-byte head.
  le::Put32(head + 76, static_cast<uint32_t>(first));
  le::Put32(head + 80, static_cast<uint32_t>(count));
  if (!stream.BeginChunk(kHead, 0)) return 0;
  if (stream.WriteBlock(head, kHeadSize) != kHeadSize) return 0;
  if (!stream.EndChunk()) return 0;

  uint8_t data[kEntries * 4];
  for (int i = 0; i < count; ++i) {
    const NColour& c = colours[first + i];
    data[4 * i] = c.red;
    data[4 * i + 1] = c.green;
    data[4 * i + 2] = c.blue;
    data[4 * i + 3] = c.flags;
  }
  const uint32_t length = static_cast<uint32_t>(count) * 4;
  if (!stream.BeginChunk(kData, 0)) return 0;
  if (length && stream.WriteBlock(data, length) != length) return 0;
  if (!stream.EndChunk()) return 0;
  // Closes the outer chunk opened under chunkTag.
  return stream.EndChunk();
}

int NPalette::Read(NChunkStream& stream) {
  // Both stay 0 until a head is read, so a data chunk that comes before it changes no colours.
  uint32_t first = 0, count = 0;
  for (;;) {
    const FourCC tag = stream.NextChunk();
    if (tag == 0) return 0;
    if (tag == NChunkStream::kEnd) return 1;
    if (tag == kHead) {
      std::unique_ptr<uint8_t[]> block;
      const uint32_t length = stream.ReadBlock(block);
      if (!block || length != kHeadSize) return 0;
      ReadRecord(block.get());
      first = le::Get32(block.get() + 76);
      count = le::Get32(block.get() + 80);
      // The values are unsigned, so a stored negative number appears huge and is refused before it
      // can index colours.
      if (first > kEntries || count > kEntries - first) return 0;
    } else if (tag == kData) {
      std::unique_ptr<uint8_t[]> block;
      const uint32_t length = stream.ReadBlock(block);
      // Extra bytes are tolerated and ignored; count is at most 256 here, so the product cannot
      // overflow.
      if (!block || length < count * 4) return 0;
      for (uint32_t i = 0; i < count; ++i) {
        const uint8_t* p = block.get() + 4 * i;
        colours[first + i] = NColour{p[0], p[1], p[2], p[3]};
      }
      flags |= kStale;
    }
    // Chunks with other tags come straight here and are passed over.
    if (!stream.EndChunk()) return 0;
  }
}
