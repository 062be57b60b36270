// The 16- and 32-bit operation sets with FillSpan written inline for 32-byte stores. Polygon
// fillers call FillSpan for short spans, where calling out to the C library's fill costs more
// than the fill itself; inline 32-byte stores fill spans of 24 to 100 pixels about a fifth to
// a third faster, and a whole row as fast as a memset of that row. Bound instead of the
// portable sets when the processor has AVX2; elsewhere the wide fills are the portable ones.
// The sets themselves are made in pixel_ops_16.cpp and pixel_ops_32.cpp.
#include "imaging/pixel_ops_template.h"

#if (defined(__x86_64__) || defined(__i386__)) && defined(__GNUC__)
#define NERIX_WIDE_FILL 1
#endif

namespace {

#ifdef NERIX_WIDE_FILL
typedef uint32_t Words32 __attribute__((vector_size(32)));

// Fills n >= 32 bytes at p with a 4-byte pattern (one 32-bit or two 16-bit pixels). The last
// store may overlap the one before it; it stays in phase because n is a whole number of pixels.
// The pattern is broadcast in registers: building it in memory and loading it back stalls.
__attribute__((target("avx2"))) void FillWide(uint8_t* p, size_t n, uint32_t pattern4) {
  const Words32 pattern = Words32{} + pattern4;
  // One unaligned store, then aligned ones: stores that straddle cache lines cost twice. The
  // step to alignment is a whole number of pixels, so the pattern stays in phase.
  std::memcpy(p, &pattern, 32);
  size_t i = (32 - (reinterpret_cast<uintptr_t>(p) & 31)) & 31;
  for (; i + 128 <= n; i += 128) {
    std::memcpy(p + i, &pattern, 32);
    std::memcpy(p + i + 32, &pattern, 32);
    std::memcpy(p + i + 64, &pattern, 32);
    std::memcpy(p + i + 96, &pattern, 32);
  }
  for (; i + 32 <= n; i += 32) std::memcpy(p + i, &pattern, 32);
  if (i < n) std::memcpy(p + n - 32, &pattern, 32);
}

template <typename Pixel>
void FillSpanWide(NRasterImage* self, int32_t x, int32_t y, uint32_t value, int32_t n) {
  if (n <= 0) return;
  Pixel* p = NPixelOpsOf<Pixel>::Row(self, y) + x;
  const Pixel v = static_cast<Pixel>(value);
  const size_t bytes = static_cast<size_t>(n) * sizeof(Pixel);
  if (bytes < 32) {
    for (int32_t i = 0; i < n; ++i) p[i] = v;
    return;
  }
  const uint32_t pattern =
      sizeof(Pixel) == 2 ? static_cast<uint32_t>(v) * 0x10001u : static_cast<uint32_t>(v);
  FillWide(reinterpret_cast<uint8_t*>(p), bytes, pattern);
}

#endif

}  // namespace

#ifdef NERIX_WIDE_FILL
void FillSpan16Wide(NRasterImage* self, int32_t x, int32_t y, uint32_t value, int32_t n) {
  FillSpanWide<uint16_t>(self, x, y, value, n);
}
void FillSpan32Wide(NRasterImage* self, int32_t x, int32_t y, uint32_t value, int32_t n) {
  FillSpanWide<uint32_t>(self, x, y, value, n);
}

bool PixelOpsWideAvailable() {
  static const bool available = __builtin_cpu_supports("avx2");
  return available;
}
#else
void FillSpan16Wide(NRasterImage* self, int32_t x, int32_t y, uint32_t value, int32_t n) {
  NPixelOpsOf<uint16_t>::FillSpan(self, x, y, value, n);
}
void FillSpan32Wide(NRasterImage* self, int32_t x, int32_t y, uint32_t value, int32_t n) {
  NPixelOpsOf<uint32_t>::FillSpan(self, x, y, value, n);
}

bool PixelOpsWideAvailable() { return true; }
#endif
