// NFrame: a program's off-screen frame buffer, drawn in software and presented to a window
// in one block copy.
//
// Contract
// - The frame's memory is a "section": a plain, zero-initialised buffer with the frame's row
//   layout (rows top-down, width a multiple of 4, pitch = bytes per pixel x width) plus the
//   colour table the section shows. bitmapInfo is the frame's 1068-byte bitmap description:
//   a 40-byte header (size 40, width, -height, planes 1, bits per pixel, compression 3 for
//   15/16 bits else 0, image size, four zero fields; little-endian), then at offset 40 either
//   256 colour entries (blue, green, red, 0) or the three colour masks, and 4 spare bytes.
// - The section's colour table is what Present shows. SetColours writes entries into
//   bitmapInfo and loads them into the section; SetColour writes bitmapInfo only, so the
//   change shows after the next SetColours (or the section made by the next Resize).
// - memoryDC is a memory device context compatible with the display's device context (or the
//   screen's); Create(…, 0) takes its bits per pixel. Present/PresentTo BitBlt the section
//   into a device context; Present takes it from the display (NDeviceContextSource).
// - Create accepts depths 8, 15, 16, 24 (stored as 32) and 32, and 0 for the device's depth.
//   Resize keeps the depth, the operation sets and the colour table; it builds the new memory
//   before letting the old go, so a failed Resize leaves the frame as it was.
// - Colour-table ranges outside 0..255 are refused (none / black), never written.
// - The section is owned by the frame directly (dibSection), not selected into memoryDC, so
//   there is no "previous bitmap" to put back. Create, Resize and Destroy are not virtual:
//   call them on an NFrame, never through an NAlphaBuffer or NRasterImage pointer.
#pragma once

#include <cstdint>

#include "imaging/alpha_buffer.h"
#include "imaging/palette.h"
#include "imaging/device_context.h"
#include "imaging/memory_device_context.h"

// The pixel memory of a frame and the colour table it is shown with.
struct NFrameSection {
  uint8_t* pixels;
  uint8_t colours[1024];  // 256 entries blue, green, red, 0 (8-bit frames)
};

class NFrame : public NAlphaBuffer {
 public:
  static constexpr int kBitmapInfoSize = 1068;
  static constexpr int kHeaderSize = 40;

  NDeviceContextSource* display;   // the display the frame was made for; may be none
  NMemoryDeviceContext* memoryDC;  // null only when it could not be made
  uint8_t* colourTable = nullptr;  // bitmapInfo + 40 while bitmapInfo exists
  NFrameSection* dibSection = nullptr;
  uint8_t* bitmapInfo = nullptr;  // kBitmapInfoSize bytes while created

  explicit NFrame(NDeviceContextSource* display = nullptr);
  ~NFrame() override;  // Destroy, then the memory device context
  NFrame(const NFrame&) = delete;
  NFrame& operator=(const NFrame&) = delete;

  char* DefaultName() override;  // "frame buffer"

  // Makes the section, the bitmap description and the depth buffer; sets "PALETTE" for
  // depth 8 (clears it otherwise), "DEPTHBUFFER" and "STENCILBUFFER"; binds the pixel and
  // alpha operations; clip = whole frame. A frame already created is released first.
  // Returns 1, or 0 for a size below 1, an unsupported depth, an overflowing size or a
  // failed allocation.
  int Create(int32_t width, int32_t height, int32_t depth);
  // New section and depth buffer at another size, same depth; depth entries kept where they
  // fit (as bytes from the start), pixels start black. Returns 1/0.
  int Resize(int32_t width, int32_t height);
  // Releases the section, bitmapInfo and the depth buffer, zeroes the size fields and clears
  // the option bits. Returns 1.
  int Destroy();

  // Copies the whole frame to (x, y) of the display's device context. 0 when there is no
  // display or it has no device context, else 1.
  int Present(NDeviceContextSource* target, int32_t x, int32_t y);
  // The same into any device context; 1 (0 only for a null context).
  int PresentTo(NDeviceContext* deviceContext, int32_t x, int32_t y);

  // Entries first … first + count - 1 of palette into the colour table and the section.
  // Returns palette, or none without bitmapInfo, for a bad range, or when the section has
  // no colour table (frames above 8 bits; the entries still reach bitmapInfo).
  NPalette* SetColours(NPalette* palette, int first, int count);
  // One entry of bitmapInfo's colour table only; returns colour, black without bitmapInfo or
  // for an index outside 0..255.
  NColour SetColour(int index, NColour colour);
  // Entries of the colour table into palette, which becomes stale. Returns palette, or none
  // without bitmapInfo or for a bad range.
  NPalette* GetColours(NPalette* palette, int first, int count);

  // The section as a source block for BitBlt (null pixels while not created).
  NPixelBlock Block() const;

 private:
  void ReleaseSection();
  static NFrameSection* MakeSection(int32_t alignedWidth, int32_t height, int32_t bytesPerPixel);
  void WriteHeader(int32_t alignedWidth, int32_t height, int32_t bits);
  void WriteMasks(int32_t bits);
};
