// NBitmap: a raster image in ordinary memory that may carry its own palette and a one-bit
// transparency mask. The engine's picture: textures imported from 256-colour PCX files, kept
// in NList<NBitmap,2048> and saved inside world files.
//
// Options (flags): bit 0 "PALETTE" - the bitmap owns `palette` (a palette attached without
// the bit is shared and never freed here); bit 1 "MASK" - the bitmap has a mask. The mask is
// ((width + 7) / 8) x height bytes, rows top-down, pixel (x, y) in bit x mod 8 (least
// significant first) of byte y x ((width + 7) / 8) + x / 8; a set bit marks the key value.
//
// Chunks: a "SUBS" container with "HEAD" (76-byte object record, width, height, pitch,
// depth), "DATA" (pitch x height bytes) when there are pixels, "MASK" when there is a mask,
// and "PAL " (1024 bytes of colour entries) when the bitmap owns a palette. Read checks every
// block against the "HEAD" it follows. A bitmap that was read keeps the operation set it had
// (the no-op set after Release); callers use `pixels` directly or call Create / Resize.
//
// Platform bitmaps: MakeDeviceBitmap / MakeCompatibleBitmap give a copy of the picture in the
// screen's pixel format (NPlatformBitmap), which a device context blits like any other block.
//
// Results: 1 / 0, or an object / none. A failing operation leaves what it had already
// allocated attached to the bitmap, for Release to free.
#pragma once

#include <cstdint>
#include <memory>
#include <new>

#include "core/list.h"
#include "imaging/palette.h"
#include "imaging/raster_image.h"
#include "imaging/device_context.h"

// A bitmap in the screen's pixel format, as the platform keeps its bitmap objects: `depth`
// is the screen's bits per pixel (16-bit 5-6-5, 15-bit 5-5-5, or 32-bit 0x00RRGGBB for
// screens of 24 and 32 bits), rows top-down, `pitch` bytes apart. Owned by whoever asked for it.
struct NPlatformBitmap {
  int32_t width = 0;
  int32_t height = 0;
  int32_t depth = 0;
  int32_t pitch = 0;
  std::unique_ptr<uint8_t[]> bits;
  uint8_t bitmapInfo[1068] = {};  // the description it was made from (header, masks or colours)

  // The bits as a block for NDeviceContext::BitBlt.
  NPixelBlock Block() const {
    return NPixelBlock{bits.get(), width, height, pitch, depth, nullptr};
  }
};

class NBitmap : public NRasterImage {
 public:
  static constexpr uint32_t kOwnsPalette = 1u;  // "PALETTE"
  static constexpr uint32_t kHasMask = 2u;      // "MASK"
  static constexpr int kHeadSize = 92;

  explicit NBitmap(const char* name = nullptr, FourCC tag = MakeFourCC("BMP "));
  ~NBitmap() override;

  char* DefaultName() override;               // "bitmap"
  char* OptionString(char* buffer) override;  // "PALETTE " "MASK "
  int Write(NChunkStream& stream, FourCC chunkTag) override;
  int Read(NChunkStream& stream) override;
  // The palette's pixel-value table (rebuilt when stale), or none without a palette.
  const uint32_t* PixelValueTable(int32_t format) const override;

  // NRasterImage::Create, then a new (uninitialised) mask when "MASK" is set and a new owned
  // palette when "PALETTE" is set and there is none. 0 only when the pixels cannot be made;
  // a mask or palette that cannot be made leaves its option bit clear.
  int Create(int32_t width, int32_t height, int32_t depth);
  // New pixels (and mask, when "MASK" is set) at the new size and the old depth.
  int Resize(int32_t width, int32_t height);
  // Frees pixels and mask, deletes an owned palette, clears both pointers and both options.
  void Release();

  // Imports a 256-colour PCX file (pcx_reader.h). With palette none the bitmap makes and owns
  // one; otherwise the given palette is attached unowned and receives the file's colours.
  int LoadPcx(const char* path, NPalette* palette = nullptr);
  // Why the last LoadPcx failed ("" after a success).
  const char* LoadError() const { return loadError; }

  // Nearest-neighbour resampling of an 8-bit bitmap in 16.16 steps (a mask is resampled the
  // same way); without pixels it is Create(newWidth, newHeight, depth).
  int Scale(int32_t newWidth, int32_t newHeight);
  // Re-indexes an 8-bit bitmap from source (or its own palette when none) to target.
  int Remap(const NPalette* target, const NPalette* source = nullptr);
  // Builds the mask: a bit for every pixel equal to key.
  int BuildMask(uint32_t key);
  // True when pixel (x, y) is marked in the mask (false without a mask or outside).
  bool MaskBit(int32_t x, int32_t y) const;
  int32_t MaskPitch() const { return (width + 7) / 8; }

  // The picture in the screen's format; none without pixels or when memory runs out.
  NPlatformBitmap* MakeDeviceBitmap() const;
  NPlatformBitmap* MakeCompatibleBitmap() const;
  // Fills the 1068-byte description of the pixels (header, then masks for 15/16 bits or the
  // 256 colours as blue, green, red, 0 for 8 bits and less).
  void FillBitmapInfo(uint8_t info[1068]) const;

  NPalette* palette = nullptr;
  uint8_t* mask = nullptr;  // new[] block of MaskPitch() x height bytes

 private:
  int NewMask();
  NPlatformBitmap* MakePlatformBitmap() const;
  const char* loadError = "";
};

template <>
struct NListTraits<NBitmap> {
  static NBitmap* NewElement() { return new (std::nothrow) NBitmap(nullptr, MakeFourCC("BMP ")); }
};
