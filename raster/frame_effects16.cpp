/*
 * Clears 16-bit frames and finishes them in place with up to three averaging passes chosen by flag
 * bits: motion blur, then horizontal, then vertical softening. Frames are contiguous rows with no
 * padding. The InBands forms split the rows over a worker pool and rely on each Run returning only
 * when its bands are done, since the next pass reads their results.
 */
#include "raster/frame_effects16.h"

#include <cstring>
#include <vector>

#include "core/worker_pool.h"

#include "raster/pixel_target16.h"
#include "raster/span_fill16.h"

namespace raster {

void ClearFrame16(uint16_t* pixels, int64_t count) {
  if (pixels && count > 0) std::memset(pixels, 0, static_cast<size_t>(count) * 2);
}

void MotionBlur16(uint16_t* t, const uint16_t* s, int64_t count, uint16_t halfMask) {
  if (t && s && count > 0) detail::Average16Rows(t, t, s, count, halfMask);
}

// Each pixel mixes with the one after it, so a row's last pixel mixes with the next row's first,
// and the final pixel stays as it is. Source and destination overlap: each neighbour must be read
// before it is overwritten.
void SoftenHorizontal16(uint16_t* t, int64_t count, uint16_t halfMask) {
  if (t && count > 1) detail::Average16Rows(t, t, t + 1, count - 1, halfMask);
}

// Each row mixes with the old row below it; the last row has none and stays unchanged.
void SoftenVertical16(uint16_t* t, int32_t width, int32_t height, uint16_t halfMask) {
  if (t && width > 0 && height > 1)
    detail::Average16Rows(t, t, t + width, int64_t(height - 1) * width, halfMask);
}

void FinishFrame16(uint32_t flags, uint16_t* t, const uint16_t* second, int32_t width,
                   int32_t height, uint16_t halfMask) {
  if (!t || width <= 0 || height <= 0) return;
  const int64_t count = int64_t(width) * height;
  if (flags & kFrameMotionBlur) MotionBlur16(t, second ? second : t, count, halfMask);
  if (flags & kFrameSoftenHorizontal) SoftenHorizontal16(t, count, halfMask);
  if (flags & kFrameSoftenVertical) SoftenVertical16(t, width, height, halfMask);
}

namespace {

// First row of band b of `bands` over `height` rows.
int32_t BandRow(int b, int bands, int32_t height) {
  // Ten rows in three bands start at 0, 3 and 6, and b = 3 gives 10, the end. Each band ends where
  // the next begins, so no row is skipped or done twice. The product is formed in 64 bits.
  return static_cast<int32_t>(int64_t(height) * b / bands);
}

}  // namespace

void ClearFrame16InBands(uint16_t* pixels, int32_t width, int32_t height, int bands,
                         NWorkerPool& pool) {
  if (!pixels || width <= 0 || height <= 0) return;
  if (bands > height) bands = height;
  if (bands <= 1) return ClearFrame16(pixels, int64_t(width) * height);
  pool.Run(bands, [&](int b) {
    const int32_t r0 = BandRow(b, bands, height), r1 = BandRow(b + 1, bands, height);
    ClearFrame16(pixels + int64_t(r0) * width, int64_t(r1 - r0) * width);
  });
}

void FinishFrame16InBands(uint32_t flags, uint16_t* t, const uint16_t* second, int32_t width,
                          int32_t height, uint16_t halfMask, int bands, NWorkerPool& pool) {
  if (!t || width <= 0 || height <= 0) return;
  // Leaves every band at least one row; the seam code below indexes a band's last pixel and last
  // row, which an empty band would not have.
  if (bands > height) bands = height;
  if (bands <= 1) return FinishFrame16(flags, t, second, width, height, halfMask);
  // In 64 bits, so that the row offsets below are too.
  const int64_t w = width;
  auto rows = [&](int b, int32_t* r0, int32_t* r1) {
    *r0 = BandRow(b, bands, height);
    *r1 = BandRow(b + 1, bands, height);
  };
  if (flags & kFrameMotionBlur) {
    const uint16_t* s = second ? second : t;
    pool.Run(bands, [&](int b) {
      int32_t r0, r1;
      rows(b, &r0, &r1);
      MotionBlur16(t + r0 * w, s + r0 * w, (r1 - r0) * w, halfMask);
    });
  }
  if (flags & kFrameSoftenHorizontal) {
    // A band's last pixel mixes with the old first pixel of the next band.
    std::vector<uint16_t> next(static_cast<size_t>(bands));
    // Saved before the bands start, because the next band may overwrite its first pixel before
    // this one reads it.
    for (int b = 0; b + 1 < bands; ++b) next[size_t(b)] = t[BandRow(b + 1, bands, height) * w];
    pool.Run(bands, [&](int b) {
      int32_t r0, r1;
      rows(b, &r0, &r1);
      uint16_t* p = t + r0 * w;
      const int64_t count = (r1 - r0) * w;
      SoftenHorizontal16(p, count, halfMask);
      // SoftenHorizontal16 left this pixel untouched, so it is mixed exactly once. The last band
      // has no follower and keeps its final pixel.
      if (b + 1 < bands) p[count - 1] = Average16(p[count - 1], next[size_t(b)], halfMask);
    });
  }
  if (flags & kFrameSoftenVertical) {
    // A band's last row mixes with the old first row of the next band.
    std::vector<uint16_t> next(static_cast<size_t>(w * (bands - 1)));
    // Copies whole rows for the same reason; the last band needs none, hence bands - 1 rows of
    // storage.
    for (int b = 0; b + 1 < bands; ++b)
      std::memcpy(&next[size_t(b * w)], t + BandRow(b + 1, bands, height) * w, size_t(w) * 2);
    pool.Run(bands, [&](int b) {
      int32_t r0, r1;
      rows(b, &r0, &r1);
      uint16_t* p = t + r0 * w;
      SoftenVertical16(p, width, r1 - r0, halfMask);
      // MotionBlur16 serves here as a plain average of two rows. In a band of one row
      // SoftenVertical16 does nothing, and this is the row's only mix.
      if (b + 1 < bands) MotionBlur16(p + (r1 - r0 - 1) * w, &next[size_t(b * w)], w, halfMask);
    });
  }
}

}  // namespace raster
