/*
 * Adds a palette and a one-bit-per-pixel mask to a raster image, and moves such pictures in and
 * out of PCX files, chunk streams and platform bitmaps. Loading and reading both begin with
 * Release, so the earlier picture is gone even if they fail. The flags record whether the palette
 * belongs to the bitmap or was lent by a caller, and that decides who deletes it and whether Write
 * saves it. The mask has to match the current width and height, so each operation that changes the
 * size drops, remakes or resamples it.
 */
#include "imaging/bitmap.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "bytes/le_bytes.h"
#include "bytes/memory_budget.h"
#include "core/classic_mode.h"
#include "imaging/pcx_reader.h"
#include "persist/chunk_stream.h"
#include "persist/scoped_file.h"
#include "imaging/memory_device_context.h"

namespace {
// These tags label the blocks inside a bitmap's chunk. Write and Read share them, so changing one
// makes streams saved earlier unreadable.
constexpr FourCC kHead = MakeFourCC("HEAD");
constexpr FourCC kData = MakeFourCC("DATA");
constexpr FourCC kMask = MakeFourCC("MASK");
constexpr FourCC kPal = MakeFourCC("PAL ");

int WriteData(NChunkStream& stream, FourCC tag, const void* bytes, uint64_t length) {
  // WriteBlock is given a 32-bit length, so a larger block is refused here and not silently cut by
  // the cast below.
  if (length > UINT32_MAX) return 0;
  if (!stream.BeginChunk(tag, 0)) return 0;
  const uint32_t n = static_cast<uint32_t>(length);
  if (n && stream.WriteBlock(bytes, n) != n) return 0;
  return stream.EndChunk();
}

// Bytes of a mask for a picture of this size.
uint64_t MaskBytes(int32_t width, int32_t height) {
  if (width <= 0 || height <= 0) return 0;
  // Rows are rounded up to whole bytes: 10 pixels take 2 bytes, so 3 rows take 6. The addition is
  // done in 64 bits so that a width near the int32_t limit cannot overflow.
  return static_cast<uint64_t>((static_cast<int64_t>(width) + 7) / 8) *
         static_cast<uint64_t>(height);
}

}  // namespace

NBitmap::NBitmap(const char* name, FourCC tag) : NRasterImage(name, tag) {}

NBitmap::~NBitmap() { Release(); }

char* NBitmap::DefaultName() {
  SetName("bitmap");
  return name;
}

// At most "PALETTE MASK " is written, 14 bytes with the terminator.
char* NBitmap::OptionString(char* buffer) {
  buffer[0] = 0;
  if (flags & kOwnsPalette) std::strcat(buffer, "PALETTE ");
  if (flags & kHasMask) std::strcat(buffer, "MASK ");
  return buffer;
}

const uint32_t* NBitmap::PixelValueTable(int32_t format) const {
  return palette ? palette->PixelValues(format) : nullptr;
}

// Uses the current width and height, so these must be set first. The old mask is lost even on
// failure, and the new bytes are not cleared.
int NBitmap::NewMask() {
  delete[] mask;
  mask = nullptr;
  const uint64_t bytes = MaskBytes(width, height);
  if (bytes > static_cast<uint64_t>(PTRDIFF_MAX)) return 0;
  // An empty picture gets one byte, which keeps a non-null mask as the sign of success.
  mask = new (std::nothrow) uint8_t[bytes ? static_cast<size_t>(bytes) : 1];
  return mask ? 1 : 0;
}

// The base class sets the size first, then the mask is sized from it. Failing to get a mask or
// palette does not fail the call: the matching flag is cleared, so callers that need either must
// check the flags after a return of 1.
int NBitmap::Create(int32_t newWidth, int32_t newHeight, int32_t newDepth) {
  // A mask made for another size would be read past its end: it never outlives a Create.
  delete[] mask;
  mask = nullptr;
  if (!NRasterImage::Create(newWidth, newHeight, newDepth)) return 0;
  if ((flags & kHasMask) && !NewMask()) flags &= ~kHasMask;
  // A palette already attached is kept; a new one is made only when the flag asks for it and none
  // is there.
  if ((flags & kOwnsPalette) && !palette) {
    palette = new (std::nothrow) NPalette(nullptr, kPal);
    if (!palette) flags &= ~kOwnsPalette;
  }
  return 1;
}

// Makes new pixel storage at the same depth and resamples nothing, which is Scale's job. The mask
// is likewise remade without its old bits.
int NBitmap::Resize(int32_t newWidth, int32_t newHeight) {
  const int32_t oldDepth = depth;
  delete[] mask;
  mask = nullptr;
  if (!NRasterImage::Create(newWidth, newHeight, oldDepth)) return 0;
  if ((flags & kHasMask) && !NewMask()) flags &= ~kHasMask;
  return 1;
}

void NBitmap::Release() {
  Destroy();
  delete[] mask;
  mask = nullptr;
  // A palette lent through LoadPcx lacks this flag, so it is only forgotten here and stays with
  // its owner. The flag must be tested before it is cleared below.
  if (flags & kOwnsPalette) delete palette;
  palette = nullptr;
  flags &= ~(kOwnsPalette | kHasMask);
}

// Checks sizes from the header and the file length before allocating, then decodes into an 8-bit
// picture. On failure it returns 0 and leaves the reason in loadError. A shared palette is not
// merely used: its colours are replaced by those of the file.
int NBitmap::LoadPcx(const char* path, NPalette* sharedPalette) {
  Release();
  loadError = "";
  if (!path) {
    loadError = "no file name";
    return 0;
  }
  SetName(path);
  if (sharedPalette) {
    palette = sharedPalette;
  } else {
    palette = new (std::nothrow) NPalette(nullptr, kPal);
    if (!palette) {
      loadError = "out of memory";
      return 0;
    }
    flags |= kOwnsPalette;
  }

  NScopedFile file(path, "rb");
  if (!file) {
    loadError = "cannot open the file";
    return 0;
  }
  // Seeking to the end yields the file length, which bounds the packed data and later locates the
  // palette.
  if (std::fseek(file.get(), 0, SEEK_END) != 0) {
    loadError = "cannot read the file";
    return 0;
  }
  const long endPosition = std::ftell(file.get());
  if (endPosition < 0 || std::fseek(file.get(), 0, SEEK_SET) != 0) {
    loadError = "cannot read the file";
    return 0;
  }
  const uint64_t fileSize = static_cast<uint64_t>(endPosition);

  uint8_t header[pcx::kHeaderSize];
  const size_t headerBytes = std::fread(header, 1, sizeof header, file.get());
  int32_t pictureWidth = 0, pictureHeight = 0;
  if (!pcx::ParseHeader(header, headerBytes, &pictureWidth, &pictureHeight, &loadError)) return 0;
  // This must come before the unsigned subtraction for packedSize, which would wrap to a huge
  // number for a shorter file. A file of 1000 bytes leaves 104 packed bytes.
  if (fileSize < pcx::kHeaderSize + pcx::kPaletteSize) {
    loadError = "file shorter than header and palette (896 bytes)";
    return 0;
  }

  // The packed bytes lie between the header and the palette. No more of them than decoding
  // can use is read, so a huge file never makes a huge buffer.
  const uint64_t pixelCount =
      static_cast<uint64_t>(pictureWidth) * static_cast<uint64_t>(pictureHeight);
  // Zero selects the plain decoder, which is bounded by the pixel count; any other value decodes
  // line by line. Classic mode always takes the plain decoder.
  const uint32_t lineBytes =
      IsClassicMode() ? 0 : pcx::PlausibleLineBytes(header, headerBytes, pictureWidth);
  // Lines may decode to more bytes than the picture is wide. With width 5, 10 rows and 6 line
  // bytes, this is 60 while pixelCount is 50.
  const uint64_t decodedBytes =
      lineBytes ? static_cast<uint64_t>(lineBytes) * static_cast<uint64_t>(pictureHeight)
                : pixelCount;
  uint64_t packedSize = fileSize - pcx::kHeaderSize - pcx::kPaletteSize;
  // A picture far larger than its bytes can yield would be almost all zero fill: a small
  // file declaring 32768 x 32768 must not cost a gigabyte.
  if (!IsClassicMode() && decodedBytes > pcx::MaximumYield(packedSize) + pcx::kZeroFillAllowance) {
    loadError = "picture larger than its packed bytes can yield";
    return 0;
  }
  if (packedSize > pcx::MaximumPackedBytes(decodedBytes))
    packedSize = pcx::MaximumPackedBytes(decodedBytes);
  // The packed bytes and the pixels are held at the same time, so their sum is what has to fit.
  if (!FitsMemoryBudget(pixelCount + packedSize)) {
    loadError = OverBudgetText("picture", pixelCount + packedSize);
    return 0;
  }
  std::unique_ptr<uint8_t[]> packed(new (std::nothrow) uint8_t[packedSize ? packedSize : 1]);
  uint8_t colours[pcx::kPaletteSize];
  if (!packed) {
    loadError = "out of memory";
    return 0;
  }
  // Release has cleared the mask flag and the palette is already attached, so this call allocates
  // the pixels alone.
  if (!Create(pictureWidth, pictureHeight, 8)) {
    loadError = "out of memory for the picture";
    return 0;
  }
  // Reading resumes right after the header. The palette is then found from the end of the file,
  // not from the end of the packed bytes, because packedSize may have been cut to less than the
  // file holds.
  if (std::fread(packed.get(), 1, packedSize, file.get()) != packedSize ||
      std::fseek(file.get(), endPosition - static_cast<long>(pcx::kPaletteSize), SEEK_SET) != 0 ||
      std::fread(colours, 1, sizeof colours, file.get()) != sizeof colours) {
    loadError = "cannot read the file";
    return 0;
  }

  // Pixels that the packed bytes do not reach keep index 0, where fresh storage could hold
  // anything.
  std::memset(pixels, 0, static_cast<size_t>(pitch) * static_cast<size_t>(height));
  if (lineBytes)
    pcx::DecodeLines(packed.get(), static_cast<size_t>(packedSize), pixels,
                     static_cast<uint32_t>(width), static_cast<uint32_t>(height),
                     static_cast<size_t>(pitch), lineBytes);
  else
    pcx::Decode(packed.get(), static_cast<size_t>(packedSize), pixels,
                static_cast<size_t>(pixelCount));
  for (int i = 0; i < NPalette::kEntries; ++i)
    palette->colours[i] = NColour{colours[3 * i], colours[3 * i + 1], colours[3 * i + 2], 0};
  palette->MarkStale();
  return 1;
}

// Picks the nearest source pixel at or before each position, without blending. Without pixels it
// acts as Create at the current depth. A return of 0 from the resampling path leaves the existing
// picture and mask untouched.
int NBitmap::Scale(int32_t newWidth, int32_t newHeight) {
  if (!pixels) return Create(newWidth, newHeight, depth);
  // Resampling works on bytes: other depths, and empty targets (a zero step divisor), are
  // refused rather than turned into garbage.
  if (depth != 8 || newWidth <= 0 || newHeight <= 0 || width <= 0 || height <= 0) return 0;
  const uint64_t bytes = static_cast<uint64_t>(newWidth) * static_cast<uint64_t>(newHeight);
  if (bytes > static_cast<uint64_t>(PTRDIFF_MAX)) return 0;
  // Allocated with malloc because this block becomes pixels, which is released with std::free; the
  // mask uses new[] and delete[].
  uint8_t* scaled = static_cast<uint8_t*>(std::malloc(static_cast<size_t>(bytes)));
  if (!scaled) return 0;

  // 16.16 steps; 64 bits so that wide pictures cannot overflow the fixed-point position.
  const int64_t stepX = (static_cast<int64_t>(width) << 16) / newWidth;
  const int64_t stepY = (static_cast<int64_t>(height) << 16) / newHeight;
  int64_t fy = 0;
  for (int32_t r = 0; r < newHeight; ++r, fy += stepY) {
    const uint8_t* sourceRow = pixels + static_cast<size_t>(fy >> 16) * static_cast<size_t>(pitch);
    uint8_t* out = scaled + static_cast<size_t>(r) * static_cast<size_t>(newWidth);
    int64_t fx = 0;
    for (int32_t c = 0; c < newWidth; ++c, fx += stepX) out[c] = sourceRow[fx >> 16];
  }

  // A mask sized for the old picture would be read past its end at the new size: it is
  // resampled with the same steps.
  if (mask) {
    // Taken while width still has its old value, since it describes the rows of the mask being
    // read.
    const int32_t oldMaskPitch = MaskPitch();
    const int32_t newMaskPitch = (newWidth + 7) / 8;
    uint8_t* newMask = new (std::nothrow) uint8_t[MaskBytes(newWidth, newHeight)];
    if (!newMask) {
      // The new pixels are not attached yet, so they have to be freed here or they would leak.
      std::free(scaled);
      return 0;
    }
    // The loop below only sets bits, so the clear ones have to be there already.
    std::memset(newMask, 0, MaskBytes(newWidth, newHeight));
    fy = 0;
    for (int32_t r = 0; r < newHeight; ++r, fy += stepY) {
      const uint8_t* sourceRow =
          mask + static_cast<size_t>(fy >> 16) * static_cast<size_t>(oldMaskPitch);
      uint8_t* out = newMask + static_cast<size_t>(r) * static_cast<size_t>(newMaskPitch);
      int64_t fx = 0;
      for (int32_t c = 0; c < newWidth; ++c, fx += stepX) {
        // Bits run from the lowest upwards: column 10 is bit 2 of byte 1, for source and target
        // alike.
        const int64_t x = fx >> 16;
        if (sourceRow[x >> 3] & (1u << (x & 7))) out[c >> 3] |= static_cast<uint8_t>(1u << (c & 7));
      }
    }
    delete[] mask;
    mask = newMask;
  }

  // Nothing of the old picture is replaced until every allocation has succeeded. The new rows are
  // packed tightly, so the pitch equals the width.
  std::free(pixels);
  pixels = scaled;
  width = newWidth;
  height = newHeight;
  pitch = newWidth;
  // Bounds is taken after the new size is stored. A narrower clip set earlier is lost.
  clip = Bounds();
  return 1;
}

// Translates each pixel through a table from old index to new index, so the picture can be shown
// with the target palette. The source defaults to the bitmap's own palette; with neither, or at a
// depth other than 8, nothing changes and 0 is returned.
int NBitmap::Remap(const NPalette* target, const NPalette* source) {
  if (depth != 8 || !pixels || !target) return 0;
  const NPalette* from = source ? source : palette;
  if (!from) return 0;
  // The array returned by RemapTable is owned here and freed on every return path.
  std::unique_ptr<uint8_t[]> table(target->RemapTable(*from));
  if (!table) return 0;
  for (int32_t y = 0; y < height; ++y) {
    uint8_t* row = pixels + static_cast<size_t>(y) * static_cast<size_t>(pitch);
    for (int32_t x = 0; x < width; ++x) row[x] = table[row[x]];
  }
  // Must follow the table's construction, which may read the old colours of this same palette. A
  // shared palette is not written to, and the last condition avoids assigning a palette to itself.
  if ((flags & kOwnsPalette) && palette && palette != target) palette->Assign(*target);
  return 1;
}

// Sets a mask bit for every pixel equal to key, replacing any earlier mask. In a picture 10 pixels
// wide, a match at x = 9 sets bit 1 of the row's second byte.
int NBitmap::BuildMask(uint32_t key) {
  flags |= kHasMask;
  if (!NewMask()) {
    flags &= ~kHasMask;
    return 0;
  }
  const int32_t maskPitch = MaskPitch();
  // Needed because NewMask does not clear its bytes and the loop never resets a bit.
  std::memset(mask, 0, MaskBytes(width, height));
  for (int32_t y = 0; y < height; ++y) {
    uint8_t* row = mask + static_cast<size_t>(y) * static_cast<size_t>(maskPitch);
    for (int32_t x = 0; x < width; ++x)
      if (GetPixelChecked(x, y) == key) row[x >> 3] |= static_cast<uint8_t>(1u << (x & 7));
  }
  return 1;
}

// Positions outside the picture, and bitmaps without a mask, read as false. With 2 bytes per row,
// pixel (9, 2) is bit 1 of byte 5.
bool NBitmap::MaskBit(int32_t x, int32_t y) const {
  if (!mask || x < 0 || y < 0 || x >= width || y >= height) return false;
  return (mask[static_cast<size_t>(y) * static_cast<size_t>(MaskPitch()) +
               static_cast<size_t>(x >> 3)] >>
          (x & 7)) &
         1;
}

// Persistence ---------------------------------------------------------------------------------

int NBitmap::Write(NChunkStream& stream, FourCC chunkTag) {
  // Opens an outer chunk that holds the blocks as sub-chunks. Pixels, mask and palette are each
  // left out when absent, and Read accepts their absence.
  if (!stream.BeginChunk(chunkTag, NChunkStream::kSubs)) return 0;
  uint8_t head[kHeadSize];
  WriteRecord(head);
  // Stored after WriteRecord so that the record cannot overwrite the size fields. Read takes them
  // from the same offsets.
  le::Put32(head + 76, static_cast<uint32_t>(width));
  le::Put32(head + 80, static_cast<uint32_t>(height));
  le::Put32(head + 84, static_cast<uint32_t>(pitch));
  le::Put32(head + 88, static_cast<uint32_t>(depth));
  // The header goes first because Read refuses pixels or a mask before it knows their sizes.
  if (!WriteData(stream, kHead, head, kHeadSize)) return 0;
  if (pixels && !WriteData(stream, kData, pixels,
                           static_cast<uint64_t>(pitch) * static_cast<uint64_t>(height)))
    return 0;
  if (mask && !WriteData(stream, kMask, mask, MaskBytes(width, height))) return 0;
  // A shared palette is not saved, so a bitmap that borrowed one is read back without a palette.
  if (palette && (flags & kOwnsPalette)) {
    uint8_t entries[NPalette::kEntries * 4];
    for (int i = 0; i < NPalette::kEntries; ++i) {
      const NColour& c = palette->colours[i];
      entries[4 * i] = c.red;
      entries[4 * i + 1] = c.green;
      entries[4 * i + 2] = c.blue;
      entries[4 * i + 3] = c.flags;
    }
    if (!WriteData(stream, kPal, entries, sizeof entries)) return 0;
  }
  return stream.EndChunk();
}

// Expects the stream to be inside the bitmap's chunk already, as the first thing it does is ask
// for a sub-chunk. Blocks are checked against the header before they are attached. A failure
// returns 0 without undoing earlier blocks, which stay until the next Release.
int NBitmap::Read(NChunkStream& stream) {
  Release();
  bool haveHead = false;
  for (;;) {
    const FourCC chunk = stream.NextChunk();
    if (chunk == 0) return 0;
    if (chunk == NChunkStream::kEnd) return 1;
    // Other tags skip this branch and go straight to EndChunk, so unknown blocks are passed over.
    if (chunk == kHead || chunk == kData || chunk == kMask || chunk == kPal) {
      std::unique_ptr<uint8_t[]> block;
      const uint32_t length = stream.ReadBlock(block);
      if (!block) return 0;
      if (chunk == kHead) {
        // One header, before the blocks whose sizes it gives.
        if (haveHead || length != kHeadSize) return 0;
        // The four sizes go into locals first, so a header that fails the checks below leaves the
        // members unchanged.
        const int32_t w = static_cast<int32_t>(le::Get32(block.get() + 76));
        const int32_t h = static_cast<int32_t>(le::Get32(block.get() + 80));
        const int32_t p = static_cast<int32_t>(le::Get32(block.get() + 84));
        const int32_t d = static_cast<int32_t>(le::Get32(block.get() + 88));
        // The pixel operations trust pitch and depth: rows must hold width pixels.
        if (w < 0 || h < 0 || d < 1 || d > 32 ||
            static_cast<int64_t>(p) < static_cast<int64_t>(BytesPerPixel(d)) * w)
          return 0;
        // The ownership bit describes what Read itself attaches, never what the file says.
        const uint32_t ownsPalette = flags & kOwnsPalette;
        ReadRecord(block.get());
        // The palette block may come before the header, so the bit can already be set here and
        // must survive ReadRecord.
        flags = (flags & ~kOwnsPalette) | ownsPalette;
        width = w;
        height = h;
        pitch = p;
        depth = d;
        clip = Bounds();
        haveHead = true;
      } else if (chunk == kData) {
        const uint64_t want = static_cast<uint64_t>(pitch) * static_cast<uint64_t>(height);
        // Pixels have to fill pitch times height exactly, and a second block is refused because it
        // would leak the first.
        if (!haveHead || pixels || length != want) return 0;
        // Copied, not taken over: the block comes from new[], while pixels must come from malloc
        // to suit std::free. One byte is requested for an empty picture so that pixels is still
        // non-null.
        pixels = static_cast<uint8_t*>(std::malloc(length ? length : 1));
        if (!pixels) return 0;
        std::memcpy(pixels, block.get(), length);
      } else if (chunk == kMask) {
        if (!haveHead || mask || length != MaskBytes(width, height)) return 0;
        // The mask is released with delete[], which suits the block, so ownership simply passes
        // over without a copy.
        mask = block.release();
        flags |= kHasMask;
      } else {
        // The size is fixed at 4 bytes per entry, so no header is needed first. A second palette
        // block is refused.
        if (length != NPalette::kEntries * 4 || (palette && (flags & kOwnsPalette))) return 0;
        palette = new (std::nothrow) NPalette(nullptr, kPal);
        if (!palette) return 0;
        flags |= kOwnsPalette;
        const uint8_t* p = block.get();
        for (int i = 0; i < NPalette::kEntries; ++i)
          palette->colours[i] = NColour{p[4 * i], p[4 * i + 1], p[4 * i + 2], p[4 * i + 3]};
        palette->MarkStale();
      }
    }
    if (!stream.EndChunk()) return 0;
  }
}

// Platform bitmaps ----------------------------------------------------------------------------

void NBitmap::FillBitmapInfo(uint8_t info[1068]) const {
  // Fills a Windows bitmap header, followed from byte 40 by either channel masks or a colour
  // table. Clearing everything first makes the colours black when there is no palette and zeroes
  // the fields not set below.
  std::memset(info, 0, 1068);
  // Rounds up to whole bytes: depth 15 becomes 16, while 8, 24 and 32 stay as they are.
  const int32_t bits = (depth + 7) & ~7;
  le::Put32(info + 0, 40);
  le::Put32(info + 4, static_cast<uint32_t>(width));
  // A negative height tells Windows that the first row is the top one, which is how the rows are
  // stored.
  le::Put32(info + 8, static_cast<uint32_t>(-height));
  info[12] = 1;  // planes (16-bit)
  info[14] = static_cast<uint8_t>(bits);
  // The value 3 means that channel masks follow the header. Depths 15 and 16 are both described as
  // 16 bits, so the masks are what tells them apart.
  le::Put32(info + 16, (depth == 15 || depth == 16) ? 3u : 0u);
  le::Put32(info + 20, static_cast<uint32_t>(pitch) * static_cast<uint32_t>(height));
  uint8_t* after = info + 40;
  if (depth == 15) {
    le::Put32(after, 0x7C00);
    le::Put32(after + 4, 0x03E0);
    le::Put32(after + 8, 0x001F);
  } else if (depth == 16) {
    le::Put32(after, 0xF800);
    le::Put32(after + 4, 0x07E0);
    le::Put32(after + 8, 0x001F);
  } else if (depth <= 8 && palette) {
    for (int i = 0; i < NPalette::kEntries; ++i) {
      // Table entries are stored blue first, the reverse of the order used in the PAL block.
      after[4 * i] = palette->colours[i].blue;
      after[4 * i + 1] = palette->colours[i].green;
      after[4 * i + 2] = palette->colours[i].red;
      after[4 * i + 3] = 0;
    }
  }
}

namespace {
// One pixel of the source rows as 0x00RRGGBB, from the description's format.
inline uint32_t SourceRgb(const uint8_t* row, int32_t x, int32_t depth, const uint8_t* colours) {
  // Handles the five depths that MakePlatformBitmap lets through; any other value would be read as
  // 32-bit pixels.
  switch (depth) {
    case 8: {
      // Entries are laid out as FillBitmapInfo writes them, so byte 2 is red.
      const uint8_t* c = colours + 4 * row[x];
      return static_cast<uint32_t>(c[2]) << 16 | static_cast<uint32_t>(c[1]) << 8 | c[0];
    }
    case 15: {
      const uint32_t v = static_cast<uint32_t>(row[2 * x]) | static_cast<uint32_t>(row[2 * x + 1])
                                                                 << 8;
      const uint32_t r = (v >> 10) & 31, g = (v >> 5) & 31, b = v & 31;
      // Repeating the top bits at the bottom stretches 5 bits over the full range: 31 becomes 248
      // | 7 = 255 and 16 becomes 128 | 4 = 132. A plain shift would leave white at 248.
      return ((r << 3) | (r >> 2)) << 16 | ((g << 3) | (g >> 2)) << 8 | ((b << 3) | (b >> 2));
    }
    case 16: {
      const uint32_t v = static_cast<uint32_t>(row[2 * x]) | static_cast<uint32_t>(row[2 * x + 1])
                                                                 << 8;
      const uint32_t r = (v >> 11) & 31, g = (v >> 5) & 63, b = v & 31;
      // Green has 6 bits here, so it shifts by 2 and repeats its top 2 bits: 63 becomes 252 | 3 =
      // 255.
      return ((r << 3) | (r >> 2)) << 16 | ((g << 2) | (g >> 4)) << 8 | ((b << 3) | (b >> 2));
    }
    case 24:
      return static_cast<uint32_t>(row[3 * x + 2]) << 16 |
             static_cast<uint32_t>(row[3 * x + 1]) << 8 | row[3 * x];
    default:  // 32
      return (static_cast<uint32_t>(row[4 * x]) | static_cast<uint32_t>(row[4 * x + 1]) << 8 |
              static_cast<uint32_t>(row[4 * x + 2]) << 16);
  }
}
}  // namespace

// Both platform calls the bitmap is made with yield a device-format copy of the rows. Rows are
// taken `pitch` bytes apart, as the bitmap holds them, rather than at the 4-byte alignment the
// description implies: for pitches that are not a multiple of 4 that alignment would shear the
// picture and read past the end of the pixels.
NPlatformBitmap* NBitmap::MakePlatformBitmap() const {
  // Converts the picture row by row through 0x00RRGGBB into the screen's pixel format. Returns
  // null for an empty picture, an unsupported depth or a failed allocation.
  if (!pixels || width <= 0 || height <= 0) return nullptr;
  if (depth != 8 && depth != 15 && depth != 16 && depth != 24 && depth != 32) return nullptr;
  NMemoryDeviceContext screen;  // compatible with the screen: its bits per pixel decide the format
  const int screenBits = screen.GetDeviceCaps(NDC_BITSPIXEL);
  auto result = std::unique_ptr<NPlatformBitmap>(new (std::nothrow) NPlatformBitmap);
  if (!result) return nullptr;
  FillBitmapInfo(result->bitmapInfo);
  result->width = width;
  result->height = height;
  // Screens of 15 or 16 bits get 2-byte pixels of that same layout; every other screen depth, 8
  // and 24 included, gets 4-byte pixels.
  result->depth = (screenBits == 15 || screenBits == 16) ? screenBits : 32;
  const int32_t bytesPerPixel = result->depth == 32 ? 4 : 2;
  // Output rows are packed without padding: 5 pixels of 2 bytes give a pitch of 10, so readers
  // must use this pitch and not assume 4-byte alignment.
  result->pitch = width * bytesPerPixel;
  const uint64_t total = static_cast<uint64_t>(result->pitch) * static_cast<uint64_t>(height);
  if (total > static_cast<uint64_t>(PTRDIFF_MAX)) return nullptr;
  result->bits.reset(new (std::nothrow) uint8_t[total]);
  if (!result->bits) return nullptr;

  // Points at the table FillBitmapInfo has just filled. It is read for depth 8 only; at 15 and 16
  // the same bytes hold the channel masks.
  const uint8_t* colours = result->bitmapInfo + 40;  // black without a palette
  for (int32_t y = 0; y < height; ++y) {
    const uint8_t* row = pixels + static_cast<size_t>(y) * static_cast<size_t>(pitch);
    uint8_t* out = result->bits.get() + static_cast<size_t>(y) * static_cast<size_t>(result->pitch);
    for (int32_t x = 0; x < width; ++x) {
      const uint32_t rgb = SourceRgb(row, x, depth, colours);
      const uint32_t r = rgb >> 16 & 0xFF, g = rgb >> 8 & 0xFF, b = rgb & 0xFF;
      if (result->depth == 32) {
        out[4 * x] = static_cast<uint8_t>(b);
        out[4 * x + 1] = static_cast<uint8_t>(g);
        out[4 * x + 2] = static_cast<uint8_t>(r);
        out[4 * x + 3] = 0;
      } else {
        // Keeps the top bits of each channel, undoing the widening in SourceRgb: a 5-bit 16 was
        // widened to 132, and 132 >> 3 is 16 again. A picture already in the screen's format
        // therefore keeps its values.
        const uint32_t v = result->depth == 16 ? (r >> 3) << 11 | (g >> 2) << 5 | (b >> 3)
                                               : (r >> 3) << 10 | (g >> 3) << 5 | (b >> 3);
        // The low byte goes first, matching the order in which SourceRgb reads 2-byte pixels.
        out[2 * x] = static_cast<uint8_t>(v);
        out[2 * x + 1] = static_cast<uint8_t>(v >> 8);
      }
    }
  }
  // Ownership passes to the caller, who must delete the result; the early returns above free it
  // through the unique_ptr.
  return result.release();
}

NPlatformBitmap* NBitmap::MakeDeviceBitmap() const { return MakePlatformBitmap(); }
NPlatformBitmap* NBitmap::MakeCompatibleBitmap() const { return MakePlatformBitmap(); }
