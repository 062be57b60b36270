// The water pool of NWater: two height pages of 256 x 200 integer cells and the operations
// on them, as plain functions of the pages (no window, no frame object).
//
// Contract:
// - Cell (x, y) of a page has index y * 256 + x. The interior is x 1 ... 254, y 1 ... 198;
//   every operation here writes interior cells only, so the border stays 0.
// - Arithmetic wraps in 32 bits where heights are added or multiplied (so hostile key
//   sequences that drive the field to huge values give wrong pictures, never undefined
//   behaviour); shift counts are taken modulo 32.
// - The displaced texture lookup of the renderers never leaves the three stacked copies of
//   the picture that start one picture height before `middle`: a lookup that stays inside
//   them is taken as it is (so the picture wraps into the neighbouring copy as designed),
//   and one whose offset, in wrapping 32-bit arithmetic, would fall outside them is taken
//   with dx clamped to -255 ... 255 and dy to -199 ... 199 instead, which is always inside.
// - Random placement draws from the C library's rand(), x before y, as the demo's sequence
//   of random numbers depends on it.
#pragma once

#include <cstdint>

namespace water {

constexpr int kWidth = 256;
constexpr int kHeight = 200;
constexpr int kCells = kWidth * kHeight;
constexpr int kMaxDx = kWidth - 1;
constexpr int kMaxDy = kHeight - 1;

// other[i] := v - (v >> damping) with v = ((four neighbours of cur) >> 1) - other[i].
void Propagate(const int32_t* cur, int32_t* other, int32_t damping);
// cur[i] := (((eight neighbours of i in other) >> 3) + cur[i]) >> 1, in place.
void Smooth(int32_t* cur, const int32_t* other);
// frame[i] := middle[i + dy * 256 + dx] with dx = (h - cur[i + 1]) >> 3 and
// dy = (h - cur[i + 256]) >> 3 (held inside the copies), for the interior cells; frame rows
// are 256 bytes.
void RenderPlain(const int32_t* cur, const uint8_t* middle, uint8_t* frame);
// As RenderPlain, then pixel := clamp(texel - ((h - cur[i + 1]) >> ((shading - 1) mod 32)), 0,
// 255).
void RenderShaded(const int32_t* cur, const uint8_t* middle, uint8_t* frame, int32_t shading);

// One moving tick's rendering and wave step in a single sweep over cur: the frame as
// RenderShaded (shading != 0) or RenderPlain (shading 0) make it, and other as Propagate makes
// it, identical to calling them one after the other. cur and other are different pages.
void RenderAndPropagate(const int32_t* cur, int32_t* other, int32_t damping, const uint8_t* middle,
                        uint8_t* frame, int32_t shading);

// Source shapes on one page, over the interior part of the square of radius r around (x, y).
// A negative x (or y) asks AddDisc, SetSquare and AddBump for a random coordinate.
void AddDisc(int32_t* page, int32_t x, int32_t y, int32_t r, int32_t amount);
void SetSquare(int32_t* page, int32_t x, int32_t y, int32_t r, int32_t value);
void AddCone(int32_t* page, int32_t x, int32_t y, int32_t r, int32_t amount);
void AddBump(int32_t* page, int32_t x, int32_t y, int32_t r, int32_t amount);

// The wave step and the rendering have forms for processors with 256-bit integer vectors,
// chosen at run time; both give the same pages and pictures. AllowWideLoops(false) keeps to
// the other forms (tests check both); it returns whether the wide forms now run.
bool AllowWideLoops(bool allowed);
// Where the processor has 512-bit vectors too, the tick and the rendering use them (the wave
// step's neighbours come from lane shifts rather than loads one column over); the same pages
// and pictures again. AllowWidestLoops(false) keeps to the 256-bit forms; it returns whether
// the 512-bit forms now run.
bool AllowWidestLoops(bool allowed);

// rand() mod m with a zero modulus taken as 1 (so the result is 0): the demo's keys can
// drive the strength and the radius to zero.
int32_t RandomBelow(int64_t modulus);

}  // namespace water
