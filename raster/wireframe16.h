// Edges of the wireframe modes. An edge from vertex a to vertex b follows the fill rule's
// end-point convention: its first pixel is written and its last is not, so the closed outline
// of a face writes every corner once. Edges are clipped to the target's clip rectangle before
// walking, so a line never visits more pixels than the rectangle has along its major axis.
//
// Pixels: an edge steps one pixel along its major axis. Mostly horizontal edges write at column
// c (position c.0) the row nearest the edge; mostly vertical ones write at row r the column
// floor(x), as the triangle spans take it.
// - Solid: the value.
// - Blend: a 50 % mix of the value with the pixel already there (the half mask).
// - Soft: Wu's antialiasing against what is there: the edge's exact position between two pixels
//   of the minor axis splits a weight of 256 between them; each pixel becomes
//   old + (value - old) * weight / 256, channel by channel.
#pragma once

#include <cstdint>

#include "raster/pixel_target16.h"

namespace raster {

enum class WireStyle { kSolid, kBlend, kSoft };

// stamps: for kBlend, null or one entry per pixel of the target (pitchPixels x height); a pixel
// whose entry equals frame is left alone, any other is mixed and stamped.
void DrawEdge16(const PixelTarget16& target, const ScreenVertex& a, const ScreenVertex& b,
                uint16_t value, WireStyle style, uint16_t halfMask, uint32_t* stamps = nullptr,
                uint32_t frame = 0);

// old + (value - old) * weight / 256 per channel; 5-5-5 when halfMask is 5-5-5's, else 5-6-5.
uint16_t MixWeighted16(uint16_t old, uint16_t value, int weight, uint16_t halfMask);

}  // namespace raster
