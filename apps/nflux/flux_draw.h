// The two drawing steps of NFlux as plain functions over 8-bit pixel memory, so that the
// program, its tests and its benchmark run the same code.
//
// DrawWave: a connected trace of the newest sound block in colour 196. It starts at the
// block's first byte equal to 128 (silence), or where exactly `width` bytes remain before
// the end; each column's vertical run goes from just past the previous column's end to the
// column's own value (rows half + byte - 128). Only pixels inside the clip rectangle change.
// When the window is wider than the block, the whole block is drawn from its first byte
// across the first `length` columns, and the columns beyond it are left as they are: the
// trace never reads before (or past) the block.
//
// Blur: rows 1 ... height - 2, every pixel in memory order and in place: t is the rounded
// mean of the pixel, its left neighbour and the pixels `neighbour` bytes below and above;
// the pixel becomes (2 c + t) >> 2. `neighbour` is the display's width, which falls short
// of the frame's row length when the window width is not a multiple of 4; it is held to
// 0 ... pitch so that a display wider than the frame can never reach outside it.
#pragma once

#include <cstdint>

namespace nflux {

constexpr uint8_t kTraceColour = 196;

struct Picture {
  uint8_t* pixels;
  int32_t width;
  int32_t height;
  int32_t pitch;
  int32_t x0, y0, x1, y1;  // inclusive clip rectangle
};

void DrawWave(const Picture& pic, const uint8_t* buffer, int32_t length);

void Blur(uint8_t* pixels, int32_t width, int32_t height, int32_t pitch, int32_t neighbour);

}  // namespace nflux
