// Device contexts: the portable face of a pixel destination (plain C++, no Qt).
//
// Contract
// - NDeviceContext is a drawing target with its own 32-bit surface (0x00RRGGBB per pixel,
//   rows top-down). Frames reach it with one BitBlt of an NPixelBlock, which converts the
//   block's format (8-bit through a 256-entry colour table, 15-bit 5-5-5, 16-bit 5-6-5,
//   32-bit 0x00RRGGBB) into the surface, clipped to the surface and to the clip rectangle.
// - GetDeviceCaps answers the queries below (bits per pixel, raster capabilities with the
//   palette bit 0x100, surface size). The mapping mode is "text" (one unit per pixel); no
//   other mode is supported. A logical palette can be selected; on the true-colour devices
//   of this system it changes no colour: an 8-bit block's colour table gives the colours.
// - NMemoryDeviceContext (memory_device_context.h) implements it over a plain buffer that
//   can be read back. A window's device context derives from it, keeps its surface in that
//   buffer, shows it in the window and repaints in SurfaceChanged.
// - NDeviceContextSource is how a display hands its device context to a frame: NDisplay
//   derives from it (alongside NImage) and returns its window's device context, or null
//   while the window has none. Frames depend on this interface only, never on NDisplay.
// - Results follow the platform calls they stand for: 0 (or null) is failure.
#pragma once

#include <cstdint>

// Logical palettes belong to the platform layer; a device context only holds a pointer.
class NLogicalPalette;

// GetDeviceCaps indices (same values as the platform's).
enum : int {
  NDC_HORZRES = 8,   // surface width in pixels
  NDC_VERTRES = 10,  // surface height in pixels
  NDC_BITSPIXEL =
      12,           // bits per pixel the device reports (15, 16, 24 or 32; 8 for palette devices)
  NDC_PLANES = 14,  // always 1
  NDC_RASTERCAPS = 38,   // NRC_* bits below
  NDC_SIZEPALETTE = 104  // 256 on palette devices, else 0
};

// Raster capability bits.
enum : int {
  NRC_BITBLT = 0x0001,
  NRC_DI_BITMAP = 0x0080,
  NRC_PALETTE = 0x0100  // the device shows colours through a hardware palette
};

// Mapping modes; only the text mode (one logical unit per pixel) exists here.
enum : int { NMM_TEXT = 1 };

// Clip-region kinds returned by SelectClipRect.
enum : int { NREGION_ERROR = 0, NREGION_NULL = 1, NREGION_SIMPLE = 2 };

// Raster operation of a plain source copy; the only one BitBlt performs.
constexpr std::uint32_t NROP_SRCCOPY = 0x00CC0020u;

// Inclusive device rectangle: x0..x1, y0..y1 both ends included.
struct NDeviceRect {
  std::int32_t x0, y0, x1, y1;
};

// A block of pixel memory to copy from (a frame's section, a bitmap's pixels).
struct NPixelBlock {
  const void* pixels;               // top-left pixel of row 0; rows top-down
  std::int32_t width;               // pixels per row
  std::int32_t height;              // rows
  std::int32_t pitch;               // bytes from one row to the next
  std::int32_t depth;               // 8, 15, 16, 24 or 32 (24 is stored as 32: 4 bytes per pixel)
  const std::uint8_t* colourTable;  // depth 8: 256 entries of 4 bytes blue, green, red, 0
};

class NDeviceContext {
 public:
  virtual ~NDeviceContext() = default;

  // One of the NDC_* queries; 0 for an unknown index.
  virtual int GetDeviceCaps(int index) const = 0;

  // Sets the mapping mode and returns the previous one; 0 (nothing changed) for any mode
  // other than NMM_TEXT.
  virtual int SetMapMode(int mode) = 0;
  virtual int GetMapMode() const = 0;

  // Restricts every later BitBlt to the inclusive rectangle (in surface pixels); null
  // removes the restriction. Returns NREGION_SIMPLE, NREGION_NULL for an empty rectangle,
  // NREGION_ERROR on failure.
  virtual int SelectClipRect(const NDeviceRect* rect) = 0;

  // Selects a logical palette (null deselects) and returns the one selected before.
  // background != 0 selects it as a background palette.
  virtual NLogicalPalette* SelectPalette(NLogicalPalette* palette, int background) = 0;
  virtual NLogicalPalette* SelectedPalette() const = 0;
  // Maps the selected palette into the device; returns the number of entries that changed
  // the device's colours (0 on true-colour devices), or -1 on failure.
  virtual int RealizePalette() = 0;

  // Copies width x height pixels of source, from (sourceX, sourceY), to (x, y) of the
  // surface, converting to 32 bits. Parts outside the source, the surface or the clip
  // rectangle are skipped. Returns 1, or 0 for an unsupported operation or source depth.
  virtual int BitBlt(int x, int y, int width, int height, const NPixelBlock& source, int sourceX,
                     int sourceY, std::uint32_t rop) = 0;
};

// Something that can hand out a device context: a display while its window is open.
class NDeviceContextSource {
 public:
  virtual ~NDeviceContextSource() = default;
  // The current device context, or null when there is none (window not open).
  virtual NDeviceContext* GetDeviceContext() = 0;
};
