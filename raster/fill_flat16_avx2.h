// The flat filler compiled for AVX2 (32-byte stores), chosen at run time when the processor
// has it: the build itself targets the baseline x86-64 instruction set (internal to raster/).
#pragma once

#include <cstdint>

#include "raster/pixel_target16.h"

#if defined(__x86_64__) && defined(__GNUC__)
#define NERIX_RASTER_HAVE_AVX2 1
namespace raster::detail {
bool CpuHasAvx2();
void FillFlat16Avx2(const PixelTarget16& target, const ScreenVertex& a, const ScreenVertex& b,
                    const ScreenVertex& c, uint16_t value);
}  // namespace raster::detail
#endif
