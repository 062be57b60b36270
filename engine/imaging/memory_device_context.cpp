// Memory device context over a plain 32-bit buffer.
#include "imaging/memory_device_context.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

namespace {

using RowConverter = void (*)(std::uint32_t* destination, const std::uint8_t* source, int n,
                              const std::uint32_t* table);

// A source byte cannot exceed 255, so it indexes the 256-entry table without a range check. BitBlt
// fills that table for 8-bit sources; the other converters ignore the argument.
void ConvertRow8(std::uint32_t* destination, const std::uint8_t* source, int n,
                 const std::uint32_t* table) {
  for (int i = 0; i < n; ++i) destination[i] = table[source[i]];
}

// 5- and 6-bit channels widen by repeating their top bits, so 31 and 63 become 255.
inline std::uint32_t Widen5(std::uint32_t c) { return (c << 3) | (c >> 2); }
inline std::uint32_t Widen6(std::uint32_t c) { return (c << 2) | (c >> 4); }

void ConvertRow15(std::uint32_t* destination, const std::uint8_t* source, int n,
                  const std::uint32_t*) {
  for (int i = 0; i < n; ++i) {
    std::uint16_t v;
    // memcpy reads the pixel whatever the alignment of the source address.
    std::memcpy(&v, source + 2 * i, 2);
    // Masking each channel to 5 bits also drops bit 15, so 0x7C00 and 0xFC00 both become
    // 0x00FF0000.
    destination[i] = Widen5((v >> 10) & 31) << 16 | Widen5((v >> 5) & 31) << 8 | Widen5(v & 31);
  }
}

void ConvertRow16(std::uint32_t* destination, const std::uint8_t* source, int n,
                  const std::uint32_t*) {
  for (int i = 0; i < n; ++i) {
    std::uint16_t v;
    std::memcpy(&v, source + 2 * i, 2);
    // Red needs no mask because v has only 16 bits. Green is 6 bits wide here, so 0x07E0 becomes
    // 0x0000FF00.
    destination[i] = Widen5(v >> 11) << 16 | Widen6((v >> 5) & 63) << 8 | Widen5(v & 31);
  }
}

void ConvertRow32(std::uint32_t* destination, const std::uint8_t* source, int n,
                  const std::uint32_t*) {
  for (int i = 0; i < n; ++i) {
    std::uint32_t v;
    std::memcpy(&v, source + 4 * i, 4);
    destination[i] = v & 0x00FFFFFFu;
  }
}

}  // namespace

NMemoryDeviceContext::NMemoryDeviceContext() : NMemoryDeviceContext(nullptr) {}

NMemoryDeviceContext::NMemoryDeviceContext(const NDeviceContext* compatible) {
  if (compatible) {
    bitsPerPixel = compatible->GetDeviceCaps(NDC_BITSPIXEL);
    rasterCaps = compatible->GetDeviceCaps(NDC_RASTERCAPS);
  } else {
    bitsPerPixel = ScreenBitsPerPixel();
    rasterCaps = NRC_BITBLT | NRC_DI_BITMAP;
  }
}

NMemoryDeviceContext::NMemoryDeviceContext(int width, int height, int bitsPerPixel_,
                                           int rasterCaps_)
    : bitsPerPixel(bitsPerPixel_), rasterCaps(rasterCaps_) {
  // If this fails, the surface stays null at 0 x 0, and later copies clip to nothing.
  ResizeSurface(width, height);
}

NMemoryDeviceContext::~NMemoryDeviceContext() { std::free(surface); }

int NMemoryDeviceContext::ScreenBitsPerPixel() {
  const char* text = std::getenv("NERIX_DISPLAY_DEPTH");
  if (text) {
    // Text that is not a number gives 0, which matches no accepted depth and so falls through to
    // 16.
    int value = std::atoi(text);
    if (value == 15 || value == 16 || value == 24 || value == 32) return value;
  }
  return 16;
}

int NMemoryDeviceContext::GetDeviceCaps(int index) const {
  switch (index) {
    case NDC_HORZRES:
      return surfaceWidth;
    case NDC_VERTRES:
      return surfaceHeight;
    case NDC_BITSPIXEL:
      return bitsPerPixel;
    case NDC_PLANES:
      return 1;
    case NDC_RASTERCAPS:
      return rasterCaps;
    case NDC_SIZEPALETTE:
      return (rasterCaps & NRC_PALETTE) ? 256 : 0;
    default:
      return 0;
  }
}

int NMemoryDeviceContext::SetMapMode(int mode) {
  if (mode != NMM_TEXT) return 0;
  int previous = mapMode;
  mapMode = mode;
  return previous;
}

// The rectangle is copied, so the caller need not keep it. An inverted one is stored as well and
// reported as NREGION_NULL; BitBlt then finds no visible pixels until another clip is selected.
int NMemoryDeviceContext::SelectClipRect(const NDeviceRect* rect) {
  if (!rect) {
    hasClip = false;
    return NREGION_SIMPLE;
  }
  clip = *rect;
  hasClip = true;
  return (clip.x1 < clip.x0 || clip.y1 < clip.y0) ? NREGION_NULL : NREGION_SIMPLE;
}

// The palette is only borrowed: the pointer is kept and handed back by the next call, and the
// destructor does not free it.
NLogicalPalette* NMemoryDeviceContext::SelectPalette(NLogicalPalette* p, int) {
  NLogicalPalette* previous = palette;
  palette = p;
  return previous;
}

// There is nothing to map, since BitBlt takes its colours from the source block's own table and
// not from the selected palette.
int NMemoryDeviceContext::RealizePalette() { return 0; }

int NMemoryDeviceContext::ResizeSurface(int width, int height) {
  if (width < 0 || height < 0) return 0;
  // Both factors are widened before multiplying, so the product is not formed in int.
  std::size_t count = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
  std::uint32_t* fresh = nullptr;
  // An empty size allocates nothing: fresh stays null, and the old buffer is still released below.
  if (count > 0) {
    fresh = static_cast<std::uint32_t*>(std::calloc(count, sizeof(std::uint32_t)));
    if (!fresh) return 0;
    int keepWidth = std::min(width, surfaceWidth);
    int keepHeight = std::min(height, surfaceHeight);
    // Rows are copied one at a time because the distance between rows changes with the width.
    for (int y = 0; y < keepHeight; ++y)
      std::memcpy(fresh + static_cast<std::size_t>(y) * width,
                  surface + static_cast<std::size_t>(y) * surfaceWidth,
                  static_cast<std::size_t>(keepWidth) * sizeof(std::uint32_t));
  }
  // The old buffer goes only once the new one is filled, so the failure returns above leave the
  // surface intact.
  std::free(surface);
  surface = fresh;
  surfaceWidth = width;
  surfaceHeight = height;
  return 1;
}

// Ignores the clip rectangle and does not call SurfaceChanged.
void NMemoryDeviceContext::FillSurface(std::uint32_t value) {
  std::fill_n(surface, static_cast<std::size_t>(surfaceWidth) * surfaceHeight, value);
}

std::uint32_t NMemoryDeviceContext::Pixel(int x, int y) const {
  // The unsigned casts turn negative coordinates into huge ones (-1 becomes 4294967295), so one
  // comparison covers both ends.
  if (static_cast<unsigned>(x) >= static_cast<unsigned>(surfaceWidth) ||
      static_cast<unsigned>(y) >= static_cast<unsigned>(surfaceHeight))
    return 0;
  return surface[static_cast<std::size_t>(y) * surfaceWidth + x];
}

// Checks the request, clips it to source, surface and clip rectangle together, then converts row
// by row. It returns 0 for a request it refuses, but 1 when valid input leaves nothing visible.
int NMemoryDeviceContext::BitBlt(int x, int y, int width, int height, const NPixelBlock& source,
                                 int sourceX, int sourceY, std::uint32_t rop) {
  if (rop != NROP_SRCCOPY) return 0;
  int bytesPerPixel;
  RowConverter convert;
  switch (source.depth) {
    case 8:
      bytesPerPixel = 1;
      convert = ConvertRow8;
      break;
    case 15:
      bytesPerPixel = 2;
      convert = ConvertRow15;
      break;
    case 16:
      bytesPerPixel = 2;
      convert = ConvertRow16;
      break;
    // Depth 24 is stored with four bytes per pixel, so it shares the 32-bit path.
    case 24:
    case 32:
      bytesPerPixel = 4;
      convert = ConvertRow32;
      break;
    default:
      return 0;
  }
  if (!source.pixels || source.width < 0 || source.height < 0) return 0;
  // Rows may be padded but not overlap: 100 pixels at 16 bits need a pitch of at least 200. A
  // negative pitch fails here too, unless the width is 0 and even then, since 0 exceeds it.
  if (source.pitch < static_cast<std::int64_t>(bytesPerPixel) * source.width) return 0;
  if (source.depth == 8 && !source.colourTable) return 0;
  if (width <= 0 || height <= 0) return 1;

  // Work in destination coordinates, end-exclusive, in 64 bits so that no sum overflows.
  const std::int64_t offsetX = static_cast<std::int64_t>(sourceX) - x;
  // Adding an offset to a destination coordinate gives the source coordinate.
  const std::int64_t offsetY = static_cast<std::int64_t>(sourceY) - y;
  std::int64_t x0 = x, y0 = y;
  std::int64_t x1 = x0 + width, y1 = y0 + height;
  // Example: x = -5, sourceX = 0, width 20, a source 10 wide and a surface 100 wide. offsetX is 5,
  // x0 becomes 0 and x1 becomes min(15, 5, 100) = 5, so source columns 5 to 9 land in columns 0 to
  // 4.
  x0 = std::max({x0, -offsetX, std::int64_t{0}});
  y0 = std::max({y0, -offsetY, std::int64_t{0}});
  x1 = std::min({x1, source.width - offsetX, std::int64_t{surfaceWidth}});
  y1 = std::min({y1, source.height - offsetY, std::int64_t{surfaceHeight}});
  if (hasClip) {
    x0 = std::max<std::int64_t>(x0, clip.x0);
    y0 = std::max<std::int64_t>(y0, clip.y0);
    // The clip's far edges are inclusive, hence the + 1; it is added in 64 bits so that the
    // largest 32-bit edge does not overflow.
    x1 = std::min<std::int64_t>(x1, static_cast<std::int64_t>(clip.x1) + 1);
    y1 = std::min<std::int64_t>(y1, static_cast<std::int64_t>(clip.y1) + 1);
  }
  if (x0 >= x1 || y0 >= y1) return 1;

  std::uint32_t table[256];
  // Built once per copy, after clipping, so that each pixel costs one lookup. Entry bytes 0x10,
  // 0x20, 0x30, 0 (blue first) become 0x00302010.
  if (source.depth == 8) {
    for (int i = 0; i < 256; ++i) {
      const std::uint8_t* e = source.colourTable + 4 * i;
      table[i] =
          static_cast<std::uint32_t>(e[2]) << 16 | static_cast<std::uint32_t>(e[1]) << 8 | e[0];
    }
  }
  const auto* base = static_cast<const std::uint8_t*>(source.pixels);
  const int n = static_cast<int>(x1 - x0);
  for (std::int64_t row = y0; row < y1; ++row) {
    const std::uint8_t* from =
        base + (row + offsetY) * source.pitch + (x0 + offsetX) * bytesPerPixel;
    convert(surface + row * surfaceWidth + x0, from, n, table);
  }
  // The exclusive ends go back to inclusive ones here, and the call follows the last row so an
  // override sees the finished pixels.
  SurfaceChanged(NDeviceRect{static_cast<std::int32_t>(x0), static_cast<std::int32_t>(y0),
                             static_cast<std::int32_t>(x1 - 1), static_cast<std::int32_t>(y1 - 1)});
  return 1;
}
