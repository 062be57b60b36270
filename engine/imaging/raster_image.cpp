/*
 * Owns an image's pixel block and keeps its size fields, clip and bound operations in step with
 * it. Create frees the old block, checks the new size, allocates, and only then sets the fields
 * and calls SelectPixelOps, which reads the pitch and width just stored. Blit clips in 64 bits and
 * hands the visible part to the bound CopyRect, while Clear fills the block directly by depth,
 * ignoring the clip.
 */
#include "imaging/raster_image.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "imaging/pixel_ops_template.h"

NRasterImage::NRasterImage(const char* name, FourCC tag) : NImage(name, tag) {}

NRasterImage::~NRasterImage() { std::free(pixels); }

char* NRasterImage::DefaultName() {
  SetName("pixel buffer");
  return this->name;
}

const uint32_t* NRasterImage::PixelValueTable(int32_t) const { return nullptr; }

void NRasterImage::SelectPixelOps(int32_t forDepth) {
  switch (forDepth) {
    case 8:
      ops = kPixelOps8;
      break;
    case 15:
    case 16:
      ops = PixelOpsWideAvailable() ? kPixelOps16Wide : kPixelOps16;
      break;
    // Create gives a 10-pixel row 30 bytes at this depth, below 40, so the no-op set is bound.
    case 24:
      // The 32-bit set reads and writes 4 bytes per pixel; 3-byte rows would be overrun.
      if (pitch < 4 * width) {
        ops = kPixelOpsNone;
        break;
      }
      [[fallthrough]];
    case 32:
      ops = PixelOpsWideAvailable() ? kPixelOps32Wide : kPixelOps32;
      break;
    default:
      ops = kPixelOpsNone;
      break;
  }
}

int NRasterImage::Create(int32_t newWidth, int32_t newHeight, int32_t newDepth) {
  Destroy();
  if (newWidth < 0 || newHeight < 0 || newDepth < 1 || newDepth > 32) return 0;
  const int64_t rowBytes = static_cast<int64_t>(BytesPerPixel(newDepth)) * newWidth;
  // The pitch field is 32-bit: at 4 bytes per pixel, 536870911 pixels (2147483644 bytes) is the
  // widest row accepted. The product below then stays under 2^62.
  if (rowBytes > INT32_MAX) return 0;
  const uint64_t total = static_cast<uint64_t>(rowBytes) * static_cast<uint64_t>(newHeight);
  if (total > static_cast<uint64_t>(PTRDIFF_MAX)) return 0;
  // An empty image still gets a block, so that "has pixels" means "was created".
  uint8_t* memory = static_cast<uint8_t*>(std::malloc(total ? static_cast<size_t>(total) : 1));
  if (!memory) return 0;
  pixels = memory;
  width = newWidth;
  height = newHeight;
  depth = newDepth;
  pitch = static_cast<int32_t>(rowBytes);
  clip = Bounds();
  SelectPixelOps(depth);
  return 1;
}

int NRasterImage::Destroy() {
  std::free(pixels);
  pixels = nullptr;
  width = height = pitch = depth = 0;
  // The old set would go through the pointer just cleared.
  ops = kPixelOpsNone;
  return 1;
}

int NRasterImage::Clear(uint32_t value) {
  if (!pixels) return 0;
  const size_t bytes = static_cast<size_t>(pitch) * static_cast<size_t>(height);
  switch (depth) {
    case 8:
      FillPixels(pixels, value, bytes);
      return 1;
    case 15:
    case 16:
      FillPixels(reinterpret_cast<uint16_t*>(pixels), value, bytes / 2);
      return 1;
    case 24:
    case 32:
      FillPixels(reinterpret_cast<uint32_t*>(pixels), value, bytes / 4);
      return 1;
    default:
      return 0;
  }
}

int NRasterImage::Blit(const NRasterImage* source, int32_t x, int32_t y) {
  if (!source) return 0;
  // In 64 bits: a source placed near the edge of the coordinate range must not wrap around.
  const int64_t left = std::max<int64_t>(x, clip.x0);
  const int64_t top = std::max<int64_t>(y, clip.y0);
  // Edges are inclusive. A source 10 wide at x = -3 with clip.x0 = 0 gives left 0, right 6 and
  // from.x 3, so 7 columns are copied.
  const int64_t right = std::min<int64_t>(static_cast<int64_t>(x) + source->width - 1, clip.x1);
  const int64_t bottom = std::min<int64_t>(static_cast<int64_t>(y) + source->height - 1, clip.y1);
  // Decided before CopyRect looks at the source's pixels or depth.
  if (right < left || bottom < top) return 1;
  const NPoint32 from(static_cast<int32_t>(left - x), static_cast<int32_t>(top - y));
  const NRect32 to(static_cast<int32_t>(left), static_cast<int32_t>(top),
                   static_cast<int32_t>(right), static_cast<int32_t>(bottom));
  return CopyRect(source, from, to);
}
