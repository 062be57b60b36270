// NRasterImage: an image with pixel memory and eight pixel operations bound per depth.
//
// Contract
// - Pixel formats, rows top-down, `pitch` bytes apart:
//     8: one byte, a palette index;  15: 16-bit word 0RRRRRGGGGGBBBBB;
//     16: 16-bit word RRRRRGGGGGGBBBBB;  32 (and frames made at 24): 32-bit word 0x00RRGGBB.
//   An image created here at depth 24 has 3-byte pixels; no operation set handles those, so it
//   keeps the no-op set (frames store depth 24 as 32 and get the 32-bit set).
// - `ops` holds the eight operations as plain function pointers. They are replaced as a set
//   when the depth is chosen (SelectPixelOps), so a call is one indirect jump with no format
//   switch. The inline members of the same names call through them. A new image has the
//   no-op set: readers and CopyRect return 0, writers do nothing.
// - Unchecked operations (GetPixel, SetPixel, the spans, CopyRect) trust the caller: the
//   pixels named must lie inside the image (and CopyRect's source area inside the source).
//   GetPixelChecked tests against the image, SetPixelClipped against `clip`; Blit clips.
//   A source that has a size but no pixels (a bitmap read from a file without its pixel
//   block) is refused by CopyRect (0) rather than read through a null pointer.
// - CopyRect from an 8-bit source into a 15/16/32-bit image converts each index through the
//   source's PixelValueTable(format), format 15, 16 or 32 after this image's depth; a source
//   that returns null (no palette) makes CopyRect return 0. NBitmap overrides
//   PixelValueTable to return its palette's (rebuilt when stale) table.
// - Create/Destroy/Clear/Blit return 1 for success and 0 for failure; nothing throws.
#pragma once

#include <cstdint>

#include "core/geometry.h"
#include "imaging/image.h"

class NRasterImage;

// The eight bound pixel operations. Values are pixel values (8- and 16-bit images use the low
// byte or word); spans copy n pixels of the image's size to or from caller memory.
struct NPixelOps {
  int (*CopyRect)(NRasterImage* self, const NRasterImage* source, NPoint32 sourcePoint,
                  NRect32 destRect);
  uint32_t (*GetPixelChecked)(const NRasterImage* self, int32_t x, int32_t y);
  void (*SetPixelClipped)(NRasterImage* self, int32_t x, int32_t y, uint32_t value);
  uint32_t (*GetPixel)(const NRasterImage* self, int32_t x, int32_t y);
  void (*SetPixel)(NRasterImage* self, int32_t x, int32_t y, uint32_t value);
  void (*ReadSpan)(const NRasterImage* self, int32_t x, int32_t y, void* destination, int32_t n);
  void (*WriteSpan)(NRasterImage* self, int32_t x, int32_t y, const void* source, int32_t n);
  void (*FillSpan)(NRasterImage* self, int32_t x, int32_t y, uint32_t value, int32_t n);
};

// Operation sets; the depth-specific ones live in pixel_ops_8/16/32.cpp.
extern const NPixelOps kPixelOpsNone;
extern const NPixelOps kPixelOps8;
extern const NPixelOps kPixelOps16;
extern const NPixelOps kPixelOps32;
// The 16- and 32-bit sets with FillSpan in 32-byte stores: what SelectPixelOps binds when
// PixelOpsWideAvailable() (the processor has them); the portable sets otherwise.
extern const NPixelOps kPixelOps16Wide;
extern const NPixelOps kPixelOps32Wide;
bool PixelOpsWideAvailable();

class NRasterImage : public NImage {
 public:
  uint8_t* pixels = nullptr;  // pitch x height bytes, or null while empty
  NPixelOps ops = kPixelOpsNone;

  explicit NRasterImage(const char* name = nullptr, FourCC tag = MakeFourCC("EMTY"));
  ~NRasterImage() override;  // frees the pixels
  // Pixel memory has one owner: images are not copied.
  NRasterImage(const NRasterImage&) = delete;
  NRasterImage& operator=(const NRasterImage&) = delete;

  char* DefaultName() override;  // "pixel buffer"

  // Sizes the image (pitch = ((depth + 7) / 8) x width, no row alignment), clip = whole
  // image, allocates uninitialised pixels and binds the operation set for the depth. Pixels
  // already held are freed first. Returns 0 (image left empty) for a negative size, a depth
  // outside 1..32, a size whose byte count overflows, or a failed allocation.
  int Create(int32_t width, int32_t height, int32_t depth);
  // Frees the pixels and zeroes width, height, pitch and depth; returns 1.
  int Destroy();
  // Writes value into every pixel of the pitch x height bytes: bytes for depth 8, 16-bit
  // words for 15/16, 32-bit words for 24/32. Returns 0 without pixels or for another depth.
  int Clear(uint32_t value);
  // Copies the whole of source so that its top-left pixel lands on (x, y), clipped to
  // `clip`. Returns 1 when nothing is visible, else CopyRect's result.
  int Blit(const NRasterImage* source, int32_t x, int32_t y);

  // The pixel value of each of the 256 indices of this image's palette in `format` (15, 16
  // or 32), or null when the image has no palette. Used when an 8-bit image is the source of
  // CopyRect. The base has no palette.
  virtual const uint32_t* PixelValueTable(int32_t format) const;

  // Binds the operation set for a depth (8; 15, 16; 32, and 24 when pixels are 4 bytes; the
  // no-op set for anything else).
  void SelectPixelOps(int32_t forDepth);

  // Calls of the bound operations.
  int CopyRect(const NRasterImage* source, NPoint32 sourcePoint, NRect32 destRect) {
    return ops.CopyRect(this, source, sourcePoint, destRect);
  }
  uint32_t GetPixelChecked(int32_t x, int32_t y) const { return ops.GetPixelChecked(this, x, y); }
  void SetPixelClipped(int32_t x, int32_t y, uint32_t value) {
    ops.SetPixelClipped(this, x, y, value);
  }
  uint32_t GetPixel(int32_t x, int32_t y) const { return ops.GetPixel(this, x, y); }
  void SetPixel(int32_t x, int32_t y, uint32_t value) { ops.SetPixel(this, x, y, value); }
  void ReadSpan(int32_t x, int32_t y, void* destination, int32_t n) const {
    ops.ReadSpan(this, x, y, destination, n);
  }
  void WriteSpan(int32_t x, int32_t y, const void* source, int32_t n) {
    ops.WriteSpan(this, x, y, source, n);
  }
  void FillSpan(int32_t x, int32_t y, uint32_t value, int32_t n) {
    ops.FillSpan(this, x, y, value, n);
  }
};
