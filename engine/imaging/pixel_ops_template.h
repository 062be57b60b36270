// The pixel operations written once on the pixel type, instantiated once per depth by
// pixel_ops_8.cpp, pixel_ops_16.cpp and pixel_ops_32.cpp. Internal to imaging.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <cwchar>

#include "imaging/raster_image.h"

// Fills n pixels with one value as plain memory fills. Short spans (the common case for a
// polygon filler) stay inline; long ones go to the C library's vectorised fills.
inline void FillPixels(uint8_t* p, uint32_t value, size_t n) {
  std::memset(p, static_cast<int>(value & 0xFF), n);
}

inline void FillPixels(uint16_t* p, uint32_t value, size_t n) {
  const uint16_t v = static_cast<uint16_t>(value);
  if (n < 16) {
    for (size_t i = 0; i < n; ++i) p[i] = v;
    return;
  }
  if (reinterpret_cast<uintptr_t>(p) & 2) {  // word-align for the 32-bit fill
    *p++ = v;
    --n;
  }
  if constexpr (sizeof(wchar_t) == 4) {
    const uint32_t pair = static_cast<uint32_t>(v) * 0x10001u;
    std::wmemset(reinterpret_cast<wchar_t*>(p), static_cast<wchar_t>(pair), n / 2);
    if (n & 1) p[n - 1] = v;
  } else {
    for (size_t i = 0; i < n; ++i) p[i] = v;
  }
}

inline void FillPixels(uint32_t* p, uint32_t value, size_t n) {
  if (sizeof(wchar_t) != 4 || n < 16) {
    for (size_t i = 0; i < n; ++i) p[i] = value;
    return;
  }
  std::wmemset(reinterpret_cast<wchar_t*>(p), static_cast<wchar_t>(value), n);
}

template <typename Pixel>
struct NPixelOpsOf {
  static Pixel* Row(const NRasterImage* image, int32_t y) {
    return reinterpret_cast<Pixel*>(image->pixels + static_cast<ptrdiff_t>(y) * image->pitch);
  }

  static uint32_t GetPixel(const NRasterImage* self, int32_t x, int32_t y) {
    return Row(self, y)[x];
  }

  static uint32_t GetPixelChecked(const NRasterImage* self, int32_t x, int32_t y) {
    // Negative coordinates become huge when taken unsigned, so one compare per axis.
    if (static_cast<uint32_t>(x) >= static_cast<uint32_t>(self->width) ||
        static_cast<uint32_t>(y) >= static_cast<uint32_t>(self->height))
      return 0;
    return Row(self, y)[x];
  }

  static void SetPixel(NRasterImage* self, int32_t x, int32_t y, uint32_t value) {
    Row(self, y)[x] = static_cast<Pixel>(value);
  }

  static void SetPixelClipped(NRasterImage* self, int32_t x, int32_t y, uint32_t value) {
    if (self->clip.Contains(x, y)) Row(self, y)[x] = static_cast<Pixel>(value);
  }

  static void ReadSpan(const NRasterImage* self, int32_t x, int32_t y, void* destination,
                       int32_t n) {
    if (n > 0) std::memcpy(destination, Row(self, y) + x, static_cast<size_t>(n) * sizeof(Pixel));
  }

  static void WriteSpan(NRasterImage* self, int32_t x, int32_t y, const void* source, int32_t n) {
    if (n > 0) std::memcpy(Row(self, y) + x, source, static_cast<size_t>(n) * sizeof(Pixel));
  }

  static void FillSpan(NRasterImage* self, int32_t x, int32_t y, uint32_t value, int32_t n) {
    if (n > 0) FillPixels(Row(self, y) + x, value, static_cast<size_t>(n));
  }

  // Rows of the same pixel size copied as memory. A block moved down within one image is
  // copied bottom row first, so that overlapping areas come out whole.
  static void CopyRows(NRasterImage* self, const NRasterImage* source, NPoint32 from, NRect32 to) {
    if (to.x1 < to.x0 || to.y1 < to.y0) return;
    const size_t bytes = static_cast<size_t>(to.x1 - to.x0 + 1) * sizeof(Pixel);
    const int32_t rows = to.y1 - to.y0 + 1;
    const bool upward = source == self && from.y < to.y0;
    for (int32_t i = 0; i < rows; ++i) {
      const int32_t r = upward ? rows - 1 - i : i;
      std::memmove(Row(self, to.y0 + r) + to.x0, Row(source, from.y + r) + from.x, bytes);
    }
  }

  // 8-bit source rows converted through a 256-entry table of pixel values.
  static void CopyRowsThrough(NRasterImage* self, const NRasterImage* source, NPoint32 from,
                              NRect32 to, const uint32_t* table) {
    const int32_t n = to.x1 - to.x0 + 1;
    for (int32_t y = to.y0; y <= to.y1; ++y) {
      Pixel* out = Row(self, y) + to.x0;
      const uint8_t* in =
          source->pixels + static_cast<ptrdiff_t>(from.y + (y - to.y0)) * source->pitch + from.x;
      for (int32_t i = 0; i < n; ++i) out[i] = static_cast<Pixel>(table[in[i]]);
    }
  }
};

// An operation set from the template plus a depth's own CopyRect.
template <typename Pixel>
constexpr NPixelOps MakePixelOps(int (*copyRect)(NRasterImage*, const NRasterImage*, NPoint32,
                                                 NRect32)) {
  using Ops = NPixelOpsOf<Pixel>;
  return NPixelOps{copyRect,      Ops::GetPixelChecked, Ops::SetPixelClipped, Ops::GetPixel,
                   Ops::SetPixel, Ops::ReadSpan,        Ops::WriteSpan,       Ops::FillSpan};
}

constexpr NPixelOps WithFillSpan(NPixelOps ops, void (*fillSpan)(NRasterImage*, int32_t, int32_t,
                                                                 uint32_t, int32_t)) {
  ops.FillSpan = fillSpan;
  return ops;
}

// FillSpan with 32-byte stores (pixel_ops_wide.cpp); call only when PixelOpsWideAvailable().
void FillSpan16Wide(NRasterImage* self, int32_t x, int32_t y, uint32_t value, int32_t n);
void FillSpan32Wide(NRasterImage* self, int32_t x, int32_t y, uint32_t value, int32_t n);
