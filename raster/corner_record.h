// raster::CornerRecord: what the engine needs to draw a face of the plain, Lambert and Gouraud
// modes (raster_engine.h, DrawCorners and DrawCornerRun): the screen position and intensity of
// its first three vertices, its colour and its mode, in half a cache line. The pipeline writes
// one when it lists a face, while the face's vertices are in the cache, so that drawing in
// depth order reads one small record per face.
#pragma once

#include <cstdint>

namespace raster {

struct alignas(32) CornerRecord {
  int32_t x[3], intensity[3];  // 16.16 screen columns; 2^23 per shade level
  int16_t y[3];                // whole rows
  uint8_t colour;
  uint8_t mode;
};
static_assert(sizeof(CornerRecord) == 32, "two records a cache line");

}  // namespace raster
