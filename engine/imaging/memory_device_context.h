// Memory device context: NDeviceContext over a plain 32-bit buffer (plain C++, no Qt).
//
// Contract
// - The surface is SurfaceWidth() x SurfaceHeight() pixels of 0x00RRGGBB, rows top-down,
//   SurfaceWidth() pixels per row; it starts black. Tests read it back with Pixel/Surface.
// - A context made "compatible with" another copies that one's bits per pixel and raster
//   capabilities; with none it takes the screen's (ScreenBitsPerPixel, no palette bit).
//   Its surface is then empty (0 x 0) until ResizeSurface.
// - BitBlt converts 8-bit pixels through the block's colour table, widens 15- and 16-bit
//   channels by repeating their top bits (so full intensity stays 0xFF), and copies 32-bit
//   pixels with the top byte cleared. After a copy that touched the surface it calls
//   SurfaceChanged with the touched rectangle; a window's context overrides that to repaint.
// - Nothing here allocates per pixel or per row; a copy is one pass over the visible rows.
#pragma once

#include <cstdint>

#include "imaging/device_context.h"

class NMemoryDeviceContext : public NDeviceContext {
 public:
  // Compatible with the screen.
  NMemoryDeviceContext();
  // Compatible with another context (null: the screen).
  explicit NMemoryDeviceContext(const NDeviceContext* compatible);
  // A surface of its own; bitsPerPixel and rasterCaps are what GetDeviceCaps reports.
  NMemoryDeviceContext(int width, int height, int bitsPerPixel, int rasterCaps = 0);
  ~NMemoryDeviceContext() override;

  NMemoryDeviceContext(const NMemoryDeviceContext&) = delete;
  NMemoryDeviceContext& operator=(const NMemoryDeviceContext&) = delete;

  // The bits per pixel the screen reports: NERIX_DISPLAY_DEPTH when it is 15, 16, 24 or 32,
  // else 16.
  static int ScreenBitsPerPixel();

  int GetDeviceCaps(int index) const override;
  int SetMapMode(int mode) override;
  int GetMapMode() const override { return mapMode; }
  int SelectClipRect(const NDeviceRect* rect) override;
  NLogicalPalette* SelectPalette(NLogicalPalette* palette, int background) override;
  NLogicalPalette* SelectedPalette() const override { return palette; }
  int RealizePalette() override;
  int BitBlt(int x, int y, int width, int height, const NPixelBlock& source, int sourceX,
             int sourceY, std::uint32_t rop) override;

  // Gives the surface a new size, keeping the pixels that still fit and making the rest
  // black. Returns 1, or 0 (surface unchanged) for a negative size or failed allocation.
  int ResizeSurface(int width, int height);
  // Sets every surface pixel to value (0x00RRGGBB).
  void FillSurface(std::uint32_t value);

  int SurfaceWidth() const { return surfaceWidth; }
  int SurfaceHeight() const { return surfaceHeight; }
  const std::uint32_t* Surface() const { return surface; }
  // The pixel at (x, y), 0 outside the surface.
  std::uint32_t Pixel(int x, int y) const;
  // The clip rectangle in force, or null when there is none.
  const NDeviceRect* ClipRect() const { return hasClip ? &clip : nullptr; }

 protected:
  // Called after BitBlt wrote the inclusive rectangle r of the surface.
  virtual void SurfaceChanged(const NDeviceRect& r) { (void)r; }

 private:
  std::uint32_t* surface = nullptr;
  int surfaceWidth = 0;
  int surfaceHeight = 0;
  int bitsPerPixel = 16;
  int rasterCaps = 0;
  int mapMode = NMM_TEXT;
  bool hasClip = false;
  NDeviceRect clip{0, 0, -1, -1};
  NLogicalPalette* palette = nullptr;
};
