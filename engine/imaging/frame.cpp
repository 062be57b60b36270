/*
 * Keeps a drawing surface as a zeroed, aligned pixel section plus a bitmap header with a colour
 * table, and copies it to device contexts. Create builds header, section and depth buffer in that
 * order and picks the pixel and span operations last; Resize swaps in a new section and depth
 * buffer, and Destroy frees them. Colours exist twice, in the header's table and in the section's
 * copy; Block hands out the section's copy, so SetColours updates both. Presenting goes through
 * Block to the target's BitBlt.
 */
#include "imaging/frame.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

#include "bytes/le_bytes.h"
#include "imaging/alpha_ops.h"

namespace {

constexpr size_t kSectionAlignment = 64;

// Subtracting count from the limit avoids overflow in first + count. With 256 entries, first 250
// and count 6 pass (250 <= 250), count 7 fails (250 <= 249). A count of 0 is valid.
bool ColourRangeValid(int first, int count) {
  return first >= 0 && count >= 0 && first <= NPalette::kEntries - count;
}

// Width rounded up to a multiple of 4, in 64 bits so that no width overflows; SizeFits says
// whether the result is usable.
int64_t AlignedWidth(int32_t width) { return (static_cast<int64_t>(width) + 3) & ~int64_t{3}; }

// The sizes a frame of this shape needs fit the header's 32-bit fields and memory.
bool SizeFits(int64_t alignedWidth, int32_t height, int32_t bytesPerPixel) {
  // Alignment can push a width past 32 bits: INT32_MAX rounds up to 2147483648 and is refused
  // here.
  if (alignedWidth <= 0 || height <= 0 || alignedWidth > INT32_MAX) return false;
  // Both factors are below 2^31, so the product stays below 2^62 and even four bytes per pixel
  // cannot overflow 64 bits.
  const uint64_t pixelsCount = static_cast<uint64_t>(alignedWidth) * static_cast<uint64_t>(height);
  return pixelsCount * bytesPerPixel <= INT32_MAX &&
         pixelsCount <= PTRDIFF_MAX / sizeof(NAlphaEntry);
}

}  // namespace

NFrame::NFrame(NDeviceContextSource* displayArgument)
    : NAlphaBuffer(nullptr, MakeFourCC("FRAM")), display(displayArgument) {
  // Without a display, or while its window has no context, the memory context is built from null.
  NDeviceContext* compatible = display ? display->GetDeviceContext() : nullptr;
  memoryDC = new (std::nothrow) NMemoryDeviceContext(compatible);
  if (memoryDC) memoryDC->SetMapMode(NMM_TEXT);
}

NFrame::~NFrame() {
  Destroy();
  delete memoryDC;
}

char* NFrame::DefaultName() {
  SetName("frame buffer");
  return this->name;
}

// Returns a section the caller owns, or null with nothing left allocated. The caller must have
// passed the shape through SizeFits.
NFrameSection* NFrame::MakeSection(int32_t alignedWidth, int32_t rows, int32_t bytesPerPixel) {
  auto* section = new (std::nothrow) NFrameSection{};
  if (!section) return nullptr;
  // Rows start on cache lines (a frame's width is a multiple of 4 pixels, so rows of 16 and
  // 32 bits are multiples of 8 and 16 bytes); fills then need no split stores.
  const size_t bytes =
      static_cast<size_t>(alignedWidth) * static_cast<size_t>(rows) * bytesPerPixel;
  // aligned_alloc wants a size that is a multiple of the alignment: 8 x 3 pixels of one byte are
  // 24 bytes, rounded to 64.
  const size_t rounded = (bytes + kSectionAlignment - 1) & ~(kSectionAlignment - 1);
  section->pixels = static_cast<uint8_t*>(std::aligned_alloc(kSectionAlignment, rounded));
  if (!section->pixels) {
    delete section;
    return nullptr;
  }
  std::memset(section->pixels, 0, rounded);
  return section;
}

// `pixels` only points into the section, so both go together; otherwise it would dangle. Calling
// this without a section is harmless.
void NFrame::ReleaseSection() {
  if (dibSection) {
    std::free(dibSection->pixels);
    delete dibSection;
    dibSection = nullptr;
  }
  pixels = nullptr;
}

void NFrame::WriteHeader(int32_t alignedWidth, int32_t rows, int32_t bits) {
  const int32_t bitsPerPixel = (bits + 7) & ~7;  // 15 gives 16
  le::Put32(bitmapInfo + 0, kHeaderSize);
  le::Put32(bitmapInfo + 4, static_cast<uint32_t>(alignedWidth));
  le::Put32(bitmapInfo + 8, static_cast<uint32_t>(-rows));  // negative: rows top-down
  le::Put16(bitmapInfo + 12, 1);
  le::Put16(bitmapInfo + 14, static_cast<uint16_t>(bitsPerPixel));
  le::Put32(bitmapInfo + 16, (bits == 15 || bits == 16) ? 3u : 0u);  // bit fields or plain RGB
  // Size of the image in bytes; SizeFits has already bounded this product to INT32_MAX.
  le::Put32(bitmapInfo + 20, static_cast<uint32_t>(alignedWidth) * static_cast<uint32_t>(rows) *
                                 static_cast<uint32_t>(BytesPerPixel(bits)));
  std::memset(bitmapInfo + 24, 0, 16);
}

// The masks occupy the first 12 bytes of the colour table's space. Depths 8 and 32 write nothing,
// which lets Resize call this without disturbing an 8-bit frame's colours.
void NFrame::WriteMasks(int32_t bits) {
  if (bits == 15) {
    le::Put32(colourTable + 0, 0x7C00);
    le::Put32(colourTable + 4, 0x03E0);
    le::Put32(colourTable + 8, 0x001F);
  } else if (bits == 16) {
    le::Put32(colourTable + 0, 0xF800);
    le::Put32(colourTable + 4, 0x07E0);
    le::Put32(colourTable + 8, 0x001F);
  }
}

int NFrame::Create(int32_t newWidth, int32_t newHeight, int32_t newDepth) {
  // Release what an earlier Create made; the option bits the caller set stay.
  ReleaseSection();
  std::free(bitmapInfo);
  // colourTable points inside the bitmapInfo block, so a single free covers both and both must be
  // cleared.
  bitmapInfo = colourTable = nullptr;
  FreeDepthBuffer();
  width = height = pitch = depth = 0;
  aspect = 1.0;
  // The empty operation sets stay in place until the depth buffer exists, so a Create that fails
  // on the way leaves no drawing operations selected.
  ops = kPixelOpsNone;
  spanOps = kAlphaSpanOpsNone;

  // Depth 0 asks for the device's own depth; without a memory context it stays 0 and is refused
  // below.
  if (newDepth == 0) newDepth = memoryDC ? memoryDC->GetDeviceCaps(NDC_BITSPIXEL) : 0;
  if (newDepth == 24) newDepth = 32;
  if (newDepth <= 8)
    flags |= kPalette;
  else
    flags &= ~kPalette;
  if (newDepth != 8 && newDepth != 15 && newDepth != 16 && newDepth != 32) return 0;
  const int32_t bytesPerPixel = BytesPerPixel(newDepth);
  const int64_t alignedWidth = AlignedWidth(newWidth);
  if (!SizeFits(alignedWidth, newHeight, bytesPerPixel)) return 0;

  bitmapInfo = static_cast<uint8_t*>(std::calloc(kBitmapInfoSize, 1));
  if (!bitmapInfo) return 0;
  colourTable = bitmapInfo + kHeaderSize;
  WriteHeader(static_cast<int32_t>(alignedWidth), newHeight, newDepth);
  if (newDepth == 8) {
    for (int i = 0; i < NPalette::kEntries; ++i) {
      uint8_t* e = colourTable + 4 * i;
      // Starts with a grey ramp: index 128 shows as (128, 128, 128) until SetColours loads a
      // palette.
      e[0] = e[1] = e[2] = static_cast<uint8_t>(i);
      e[3] = 0;
    }
  } else {
    WriteMasks(newDepth);
  }

  dibSection = MakeSection(static_cast<int32_t>(alignedWidth), newHeight, bytesPerPixel);
  if (!dibSection) return 0;
  std::memcpy(dibSection->colours, colourTable, sizeof dibSection->colours);
  pixels = dibSection->pixels;

  // The frame takes the padded width: asking for 5 pixels gives a width of 8, which is also what
  // Block and PresentTo use.
  width = static_cast<int32_t>(alignedWidth);
  height = newHeight;
  depth = newDepth;
  aspect = 1.0;
  pitch = bytesPerPixel * width;

  if (!AllocateDepthBuffer()) return 0;
  flags |= kDepthBuffer | kStencilBuffer;
  SelectPixelOps(depth);
  SelectAlphaOps();
  clip = Bounds();
  return 1;
}

// Keeps the depth and the colours but not the picture: the new section starts zeroed. On failure
// the old frame is untouched.
int NFrame::Resize(int32_t newWidth, int32_t newHeight) {
  if (!bitmapInfo || !dibSection) return 0;
  const int32_t bytesPerPixel = BytesPerPixel(depth);
  const int64_t alignedWidth = AlignedWidth(newWidth);
  if (!SizeFits(alignedWidth, newHeight, bytesPerPixel)) return 0;

  // Everything new is made before anything old is let go.
  NFrameSection* section =
      MakeSection(static_cast<int32_t>(alignedWidth), newHeight, bytesPerPixel);
  if (!section) return 0;
  const size_t entryBytes =
      static_cast<size_t>(alignedWidth) * static_cast<size_t>(newHeight) * sizeof(NAlphaEntry);
  NAlphaEntry* entries = static_cast<NAlphaEntry*>(std::malloc(entryBytes));
  if (!entries) {
    std::free(section->pixels);
    delete section;
    return 0;
  }
  if (depthBuffer) {
    const size_t oldBytes =
        static_cast<size_t>(width) * static_cast<size_t>(height) * sizeof(NAlphaEntry);
    // The smaller of the two sizes limits the copy, so shrinking cannot overrun the new buffer and
    // growing cannot read past the old one.
    std::memcpy(entries, depthBuffer, std::min(oldBytes, entryBytes));
  }

  // Must come before `pixels` is set, because it clears that pointer. The header block is kept and
  // rewritten in place.
  ReleaseSection();
  WriteHeader(static_cast<int32_t>(alignedWidth), newHeight, depth);
  WriteMasks(depth);
  std::memcpy(section->colours, colourTable, sizeof section->colours);
  dibSection = section;
  pixels = section->pixels;
  width = static_cast<int32_t>(alignedWidth);
  height = newHeight;
  pitch = bytesPerPixel * width;
  // The old buffer is freed before the pointer is replaced, or it would leak.
  FreeDepthBuffer();
  depthBuffer = entries;
  clip = Bounds();
  return 1;
}

// The section goes first, so the base class's Destroy finds `pixels` null instead of memory that
// belongs to the section.
int NFrame::Destroy() {
  ReleaseSection();
  std::free(bitmapInfo);
  bitmapInfo = colourTable = nullptr;
  return NAlphaBuffer::Destroy();
}

NPixelBlock NFrame::Block() const {
  return NPixelBlock{pixels, width, height,
                     pitch,  depth, dibSection ? dibSection->colours : nullptr};
}

int NFrame::Present(NDeviceContextSource* target, int32_t x, int32_t y) {
  NDeviceContext* deviceContext = target ? target->GetDeviceContext() : nullptr;
  if (!deviceContext) return 0;
  PresentTo(deviceContext, x, y);
  return 1;
}

// Returns 0 only for a missing context; the result of the copy itself is not passed on.
int NFrame::PresentTo(NDeviceContext* deviceContext, int32_t x, int32_t y) {
  if (!deviceContext) return 0;
  // An empty frame has nothing to copy; the block copy refuses it and that is not an error.
  deviceContext->BitBlt(x, y, width, height, Block(), 0, 0, NROP_SRCCOPY);
  return 1;
}

// Table entries are stored blue, green, red, 0. Null also comes back when there is no 8-bit
// section to load, even though the header's table has been written by then.
NPalette* NFrame::SetColours(NPalette* palette, int first, int count) {
  if (!bitmapInfo || !palette || !ColourRangeValid(first, count)) return nullptr;
  for (int i = first; i < first + count; ++i) {
    const NColour& c = palette->colours[i];
    uint8_t* e = colourTable + 4 * i;
    e[0] = c.blue;
    e[1] = c.green;
    e[2] = c.red;
    e[3] = 0;
  }
  // Only a palette-indexed section has a colour table to load.
  if (!dibSection || depth > 8) return nullptr;
  // Copies just the changed entries: first 10 and count 2 move 8 bytes at offset 40.
  std::memcpy(dibSection->colours + 4 * first, colourTable + 4 * first,
              static_cast<size_t>(count) * 4);
  return palette;
}

NColour NFrame::SetColour(int index, NColour colour) {
  if (!bitmapInfo || index < 0 || index >= NPalette::kEntries) return NColour{};
  uint8_t* e = colourTable + 4 * index;
  e[0] = colour.blue;
  e[1] = colour.green;
  e[2] = colour.red;
  e[3] = 0;
  return colour;
}

// Reads the header's table back into the palette, reversing the byte order of SetColours; entries
// outside the range keep their values.
NPalette* NFrame::GetColours(NPalette* palette, int first, int count) {
  if (!bitmapInfo || !palette || !ColourRangeValid(first, count)) return nullptr;
  for (int i = first; i < first + count; ++i) {
    const uint8_t* e = colourTable + 4 * i;
    palette->colours[i] = NColour{e[2], e[1], e[0], 0};
  }
  // The entries were written directly, so the palette has to be told that values derived from them
  // are out of date.
  palette->MarkStale();
  return palette;
}
