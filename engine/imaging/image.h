// NImage: the description of a rectangle of pixels, the base of every image class.
//
// Contract
// - width, height: pixels; pitch: bytes from one row to the next, ((depth + 7) / 8) x width
//   for every image the system makes; depth: bits per pixel (8, 15, 16, 24, 32; 0 while
//   empty); aspect: pixel aspect ratio (1.0); clip: inclusive rectangle that the clipped
//   operations of derived classes respect, the whole image after any creation or resize.
// - The constructor zeroes the size fields, pitch, depth and clip and sets aspect to 1.0.
// - An NImage owns no pixel memory: displays are images whose pixels are a window.
#pragma once

#include <cstdint>

#include "bytes/fourcc.h"
#include "core/geometry.h"
#include "core/object.h"

class NImage : public NObject {
 public:
  int32_t width = 0;
  int32_t height = 0;
  int32_t pitch = 0;
  int32_t depth = 0;
  double aspect = 1.0;
  NRect32 clip{0, 0, 0, 0};

  explicit NImage(const char* name = nullptr, FourCC tag = MakeFourCC("EMTY"));
  ~NImage() override;

  char* DefaultName() override;  // "image"

  // Bytes a pixel of this depth takes in memory: (depth + 7) / 8.
  static int32_t BytesPerPixel(int32_t depth) { return (depth + 7) / 8; }
  // The whole image as an inclusive rectangle: (0, 0, width - 1, height - 1).
  NRect32 Bounds() const { return NRect32(0, 0, width - 1, height - 1); }
};
