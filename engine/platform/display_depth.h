// The emulated display: the bits per pixel and raster capabilities that device contexts
// report for the screen.
//
// Contract: the screen is a true-colour device. Its depth is 16 bits per pixel unless the
// setting NERIX_DISPLAY_DEPTH (read at every call) names 15, 16, 24 or 32; any other value
// is ignored. The raster capabilities never carry the palette bit.
#pragma once

#include <cstdint>

namespace platform {

// Device-capability indices for GetDeviceCaps.
constexpr int kCapsBitsPixel = 12;
constexpr int kCapsPlanes = 14;
constexpr int kCapsRasterCaps = 38;
constexpr int kCapsSizePalette = 104;
constexpr int kCapsColorRes = 108;

// Raster-capability bits.
constexpr uint32_t kRasterBitBlt = 0x0001;
constexpr uint32_t kRasterPalette = 0x0100;
constexpr uint32_t kRasterDiBitmap = 0x0080;
constexpr uint32_t kRasterStretchBlt = 0x0800;

int DisplayBitsPerPixel();
uint32_t DisplayRasterCaps();
// The screen's answer to a device-capability index (0 for unknown indices).
int DisplayDeviceCaps(int index);

}  // namespace platform
