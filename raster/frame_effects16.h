// Whole-frame operations on 16-bit pixels, the frame seen as one array of width x height
// pixels: clearing, motion blur with a second frame, and horizontal and vertical softening.
// avg(a, b) = ((a & halfMask) + (b & halfMask)) >> 1, the channel-wise mean.
#pragma once

#include <cstdint>

class NWorkerPool;

namespace raster {

// World flag bits the 16-bit engine acts on.
constexpr uint32_t kFrameMotionBlur = 0x01;        // "MOTION_BLURR"
constexpr uint32_t kFrameSoftenHorizontal = 0x04;  // "SOFTEN_HORIZONTAL"
constexpr uint32_t kFrameSoftenVertical = 0x08;    // "SOFTEN_VERTICAL"
constexpr uint32_t kFrameClear = 0x20;             // "CLEAR_FRAME"

void ClearFrame16(uint16_t* pixels, int64_t count);

// t[i] = avg(t[i], s[i]); s may be t itself.
void MotionBlur16(uint16_t* t, const uint16_t* s, int64_t count, uint16_t halfMask);

// t[i] = avg(t[i], t[i + 1]) for i = 0 .. count - 2 in increasing order: every pixel is mixed
// with the old value of its right neighbour, and a row's last pixel with the next row's first.
void SoftenHorizontal16(uint16_t* t, int64_t count, uint16_t halfMask);

// t[i] = avg(t[i], t[i + width]) for i = 0 .. (height - 1) * width - 1; the bottom row stays.
void SoftenVertical16(uint16_t* t, int32_t width, int32_t height, uint16_t halfMask);

// The effects of FinishFrame in their fixed order: blur, horizontal, vertical.
void FinishFrame16(uint32_t flags, uint16_t* t, const uint16_t* second, int32_t width,
                   int32_t height, uint16_t halfMask);

// The same two operations split into `bands` horizontal bands of rows run on the pool; the
// result is identical to the whole-frame forms for any number of bands (the pixels at band
// boundaries that the softening reads from the next band are taken before it is changed).
void ClearFrame16InBands(uint16_t* pixels, int32_t width, int32_t height, int bands,
                         NWorkerPool& pool);
void FinishFrame16InBands(uint32_t flags, uint16_t* t, const uint16_t* second, int32_t width,
                          int32_t height, uint16_t halfMask, int bands, NWorkerPool& pool);

}  // namespace raster
