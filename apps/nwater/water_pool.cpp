// Wave step, smoothing, rendering and source shapes of the water pool.
#include "apps/nwater/water_pool.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace water {
namespace {

constexpr int kRow = kWidth;

inline int32_t Wrap(int64_t v) {
  return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(v)));
}
inline int32_t AddWrap(int32_t a, int32_t b) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}
inline int32_t SubWrap(int32_t a, int32_t b) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b));
}
inline int32_t Clamp(int32_t v, int32_t limit) { return std::min(std::max(v, -limit), limit); }

// The part of the square of radius r around (x, y) that lies in the interior: offsets i
// (rows) and j (columns) from the centre, inclusive-exclusive.
struct Span {
  int64_t i0, i1, j0, j1;
};
Span Interior(int32_t x, int32_t y, int32_t r) {
  const int64_t rr = r;
  return Span{
      std::max<int64_t>(-rr, 1 - int64_t{y}), std::min<int64_t>(rr, kHeight - 1 - int64_t{y}),
      std::max<int64_t>(-rr, 1 - int64_t{x}), std::min<int64_t>(rr, kWidth - 1 - int64_t{x})};
}

// A negative coordinate becomes a random one: rand() mod (limit - 2r) + r + 1.
void Place(int32_t* x, int32_t* y, int32_t r) {
  if (*x < 0) *x = Wrap(RandomBelow(int64_t{255} - 2 * int64_t{r}) + int64_t{r} + 1);
  if (*y < 0) *y = Wrap(RandomBelow(int64_t{199} - 2 * int64_t{r}) + int64_t{r} + 1);
}

// trunc(4096 cos(n / 360)) for n = 0 ... 1023, the bump profile.
struct CosineTable {
  int32_t value[1024];
  CosineTable() {
    for (int n = 0; n < 1024; ++n)
      value[n] = static_cast<int32_t>(std::trunc(4096.0 * std::cos(n / 360.0)));
  }
};
const CosineTable& Cosines() {
  static const CosineTable table;
  return table;
}

// The offset from the start of the three copies of a steep cell's texel, with the
// displacement held to dx in -255 ... 255 and dy in -199 ... 199, which keeps it inside.
constexpr uint32_t kCopiesSize = 3u * kCells;

uint32_t HeldOffset(const uint32_t* cell, int32_t index) {
  const int32_t dx = Clamp(static_cast<int32_t>(cell[0] - cell[1]) >> 3, kMaxDx);
  const int32_t dy = Clamp(static_cast<int32_t>(cell[0] - cell[kRow]) >> 3, kMaxDy);
  return static_cast<uint32_t>(kCells + index + dy * kRow + dx);
}

// First pass over a row: the texel offsets from the start of the copies (and the shades) of
// all 256 columns, in wrapping 32-bit arithmetic that the compiler vectorises. The offsets
// are ORed together on the way: on a surface of ordinary slopes every offset stays below
// 2^17 (112 rows into the third copy), and only a row that reaches beyond is checked
// cell by cell, where a lookup that would leave the copies (only absurd slopes, |dy| beyond
// a picture height) is held at the nearest texel inside, so no lookup ever leaves the
// texture. Columns 0 and 255 are computed, never used.
//
// With kStep the same pass also makes the wave step's row of the other page (see Step): the
// two read the same cells of cur, so the tick walks the current page once.
template <bool kShaded, bool kStep = false>
[[gnu::always_inline]] inline void RowOffsets(const uint32_t* __restrict c, int row, int32_t shift,
                                              uint32_t* __restrict offsets,
                                              int32_t* __restrict shades,
                                              int32_t* __restrict o = nullptr, int stepShift = 0) {
  const uint32_t base = static_cast<uint32_t>(kCells + row);
  uint32_t all = 0;
  for (int x = 0; x < kWidth; ++x) {
    const int32_t d = static_cast<int32_t>(c[x] - c[x + 1]);
    const uint32_t dx = static_cast<uint32_t>(d >> 3);
    const uint32_t dy = static_cast<uint32_t>(static_cast<int32_t>(c[x] - c[x + kRow]) >> 3);
    const uint32_t offset = base + static_cast<uint32_t>(x) + (dy << 8) + dx;
    offsets[x] = offset;
    all |= offset;
    // t - s for a texel t in 0 ... 255 clamps the same with s held to -256 ... 256.
    if constexpr (kShaded) shades[x] = Clamp(d >> shift, 256);
    if constexpr (kStep) {
      const uint32_t sum = c[x + kRow] + c[x - kRow] + c[x + 1] + c[x - 1];
      const int32_t v = static_cast<int32_t>(static_cast<uint32_t>(static_cast<int32_t>(sum) >> 1) -
                                             static_cast<uint32_t>(o[x]));
      o[x] = SubWrap(v, v >> stepShift);
    }
  }
  if constexpr (kStep) {
    o[0] = 0;
    o[kWidth - 1] = 0;
  }
  static_assert(kCopiesSize > (1u << 17), "offsets below 2^17 are inside the copies");
  if (all >= (1u << 17)) [[unlikely]] {
    for (int x = 1; x < kWidth - 1; ++x)
      if (offsets[x] >= kCopiesSize) offsets[x] = HeldOffset(c + x, row + x);
  }
}

// The offsets of a row are kept with room past column 255: the last group of four fetches
// columns 253 ... 256, and 255 and 256 are fetched with the harmless offset 0 and dropped.
constexpr int kOffsetsRoom = kWidth + 4;

struct RowScratch {
  uint32_t offsets[kOffsetsRoom] = {};
  int32_t shades[kWidth];
  uint8_t texels[kOffsetsRoom];
};

// Second pass, one texel per interior pixel of the row, four at a time: the texels are put
// together in a register and stored at once, as single byte stores cost more than the loads.
[[gnu::always_inline]] inline void GatherTexels(uint32_t* offsets, const uint8_t* copies,
                                                uint8_t* texels) {
  offsets[kWidth - 1] = 0;  // computed for column 255, which keeps the picture
  for (int x = 1; x < kWidth - 1; x += 4) {
    const uint32_t group = uint32_t{copies[offsets[x]]} | uint32_t{copies[offsets[x + 1]]} << 8 |
                           uint32_t{copies[offsets[x + 2]]} << 16 |
                           uint32_t{copies[offsets[x + 3]]} << 24;
    if constexpr (std::endian::native == std::endian::little) {
      std::memcpy(texels + x, &group, 4);
    } else {
      for (int k = 0; k < 4; ++k) texels[x + k] = static_cast<uint8_t>(group >> (8 * k));
    }
  }
}

[[gnu::always_inline]] inline void GatherRow(RowScratch& s, const uint8_t* copies, uint8_t* f) {
  GatherTexels(s.offsets, copies, s.texels);
  std::memcpy(f + 1, s.texels + 1, kWidth - 2);
}

// The texels are fetched first, then shaded in a loop the compiler vectorises.
[[gnu::always_inline]] inline void ShadeRow(RowScratch& s, const uint8_t* copies, uint8_t* f) {
  GatherTexels(s.offsets, copies, s.texels);
  for (int x = 1; x < kWidth - 1; ++x)
    f[x] = static_cast<uint8_t>(std::clamp(s.texels[x] - s.shades[x], 0, 255));
}

template <bool kShaded>
[[gnu::always_inline]] inline void RenderRows(const int32_t* cur, const uint8_t* copies,
                                              uint8_t* frame, int32_t shift) {
  RowScratch s;
  for (int y = 1; y < kHeight - 1; ++y) {
    const int row = y * kRow;
    RowOffsets<kShaded>(reinterpret_cast<const uint32_t*>(cur) + row, row, shift, s.offsets,
                        s.shades);
    if constexpr (kShaded)
      ShadeRow(s, copies, frame + row);
    else
      GatherRow(s, copies, frame + row);
  }
}

template <bool kShaded>
void RenderNarrow(const int32_t* cur, const uint8_t* copies, uint8_t* frame, int32_t shift) {
  RenderRows<kShaded>(cur, copies, frame, shift);
}

// Rendering and the wave step in one sweep: each row's offsets and its step come from one pass
// over the current page, then its texels are fetched while the rows are still in the cache.
template <bool kShaded>
[[gnu::always_inline]] inline void TickRows(const int32_t* cur, int32_t* other,
                                            const uint8_t* copies, uint8_t* frame, int32_t shift,
                                            int stepShift) {
  RowScratch s;
  for (int y = 1; y < kHeight - 1; ++y) {
    const int row = y * kRow;
    RowOffsets<kShaded, true>(reinterpret_cast<const uint32_t*>(cur) + row, row, shift, s.offsets,
                              s.shades, other + row, stepShift);
    if constexpr (kShaded)
      ShadeRow(s, copies, frame + row);
    else
      GatherRow(s, copies, frame + row);
  }
}

template <bool kShaded>
void TickNarrow(const int32_t* cur, int32_t* other, const uint8_t* copies, uint8_t* frame,
                int32_t shift, int stepShift) {
  TickRows<kShaded>(cur, other, copies, frame, shift, stepShift);
}

// The wave step: other[i] := v - (v >> shift), v = ((four neighbours of cur) >> 1) - other[i].
// It runs over all 256 columns of a row, a trip count the compiler vectorises without a
// scalar remainder; its reads at columns 0 and 255 stay inside the page (they reach the
// neighbouring rows), and the two border cells of each written row are put back to 0
// afterwards, so only interior cells change.
[[gnu::always_inline]] inline void Step(const int32_t* __restrict cur, int32_t* __restrict other,
                                        int shift) {
  for (int y = 1; y < kHeight - 1; ++y) {
    const int row = y * kRow;
    // Unsigned sums wrap instead of overflowing.
    const uint32_t* c = reinterpret_cast<const uint32_t*>(cur) + row;
    int32_t* o = other + row;
    for (int x = 0; x < kWidth; ++x) {
      const uint32_t sum = c[x + kRow] + c[x - kRow] + c[x + 1] + c[x - 1];
      const int32_t v = static_cast<int32_t>(static_cast<uint32_t>(static_cast<int32_t>(sum) >> 1) -
                                             static_cast<uint32_t>(o[x]));
      o[x] = SubWrap(v, v >> shift);
    }
    o[0] = 0;
    o[kWidth - 1] = 0;
  }
}

void StepNarrow(const int32_t* cur, int32_t* other, int shift) { Step(cur, other, shift); }

// The same loops compiled for processors with 256-bit integer vectors, chosen at run time:
// the row pass of the rendering and the wave step then work on eight cells at a time.
// (Their texel fetch stays one load per pixel: the vector gather measured slower here.)
#if defined(__x86_64__) && defined(__GNUC__)
#define NERIX_WATER_WIDE 1

template <bool kShaded>
[[gnu::target("avx2")]] void RenderWide(const int32_t* cur, const uint8_t* copies, uint8_t* frame,
                                        int32_t shift) {
  RenderRows<kShaded>(cur, copies, frame, shift);
}

[[gnu::target("avx2")]] void StepWide(const int32_t* cur, int32_t* other, int shift) {
  Step(cur, other, shift);
}

template <bool kShaded>
[[gnu::target("avx2")]] void TickWide(const int32_t* cur, int32_t* other, const uint8_t* copies,
                                      uint8_t* frame, int32_t shift, int stepShift) {
  TickRows<kShaded>(cur, other, copies, frame, shift, stepShift);
}

bool wideAllowed = true;

bool Wide() {
  static const bool supported = __builtin_cpu_supports("avx2");
  return supported && wideAllowed;
}
#endif

template <bool kShaded>
void Render(const int32_t* cur, const uint8_t* middle, uint8_t* frame, int32_t shift) {
  const uint8_t* copies = middle - kCells;
#ifdef NERIX_WATER_WIDE
  if (Wide()) return RenderWide<kShaded>(cur, copies, frame, shift);
#endif
  RenderNarrow<kShaded>(cur, copies, frame, shift);
}

template <bool kShaded>
void Tick(const int32_t* cur, int32_t* other, const uint8_t* middle, uint8_t* frame, int32_t shift,
          int32_t damping) {
  const uint8_t* copies = middle - kCells;
  const int stepShift = damping & 31;
#ifdef NERIX_WATER_WIDE
  if (Wide()) return TickWide<kShaded>(cur, other, copies, frame, shift, stepShift);
#endif
  TickNarrow<kShaded>(cur, other, copies, frame, shift, stepShift);
}

}  // namespace

void RenderAndPropagate(const int32_t* cur, int32_t* other, int32_t damping, const uint8_t* middle,
                        uint8_t* frame, int32_t shading) {
  if (shading != 0)
    Tick<true>(cur, other, middle, frame, (shading - 1) & 31, damping);
  else
    Tick<false>(cur, other, middle, frame, 0, damping);
}

bool AllowWideLoops(bool allowed) {
#ifdef NERIX_WATER_WIDE
  wideAllowed = allowed;
  return Wide();
#else
  (void)allowed;
  return false;
#endif
}

int32_t RandomBelow(int64_t modulus) {
  const int r = std::rand();
  if (modulus == 0) return 0;
  return static_cast<int32_t>(r % modulus);
}

void Propagate(const int32_t* cur, int32_t* other, int32_t damping) {
  const int shift = damping & 31;
#ifdef NERIX_WATER_WIDE
  if (Wide()) return StepWide(cur, other, shift);
#endif
  StepNarrow(cur, other, shift);
}

// Only while the surface is frozen (key z), so it is not a hot loop: it runs over the interior
// columns alone, as the corner cells' outer neighbours lie before and after the page.
void Smooth(int32_t* __restrict cur, const int32_t* __restrict other) {
  for (int y = 1; y < kHeight - 1; ++y) {
    const int row = y * kRow;
    const uint32_t* o = reinterpret_cast<const uint32_t*>(other) + row;
    int32_t* c = cur + row;
    for (int x = 1; x < kWidth - 1; ++x) {
      const uint32_t sum = o[x - kRow - 1] + o[x - kRow] + o[x - kRow + 1] + o[x - 1] + o[x + 1] +
                           o[x + kRow - 1] + o[x + kRow] + o[x + kRow + 1];
      c[x] = AddWrap(static_cast<int32_t>(sum) >> 3, c[x]) >> 1;
    }
  }
}

void RenderPlain(const int32_t* cur, const uint8_t* middle, uint8_t* frame) {
  Render<false>(cur, middle, frame, 0);
}

void RenderShaded(const int32_t* cur, const uint8_t* middle, uint8_t* frame, int32_t shading) {
  Render<true>(cur, middle, frame, (shading - 1) & 31);
}

void AddDisc(int32_t* page, int32_t x, int32_t y, int32_t r, int32_t amount) {
  Place(&x, &y, r);
  const Span s = Interior(x, y, r);
  const int64_t r2 = int64_t{r} * r;
  for (int64_t i = s.i0; i < s.i1; ++i)
    for (int64_t j = s.j0; j < s.j1; ++j)
      if (i * i + j * j < r2) {
        int32_t& cell = page[(y + i) * kRow + (x + j)];
        cell = AddWrap(cell, amount);
      }
}

void SetSquare(int32_t* page, int32_t x, int32_t y, int32_t r, int32_t value) {
  Place(&x, &y, r);
  const Span s = Interior(x, y, r);
  for (int64_t i = s.i0; i < s.i1; ++i)
    for (int64_t j = s.j0; j < s.j1; ++j) page[(y + i) * kRow + (x + j)] = value;
}

void AddCone(int32_t* page, int32_t x, int32_t y, int32_t r, int32_t amount) {
  const Span s = Interior(x, y, r);
  const int64_t r2 = int64_t{r} * r;
  const int32_t a = amount / 64;
  for (int64_t i = s.i0; i < s.i1; ++i)
    for (int64_t j = s.j0; j < s.j1; ++j) {
      const int64_t d = i * i + j * j;
      if (d >= r2) continue;
      int32_t& cell = page[(y + i) * kRow + (x + j)];
      const double v = std::trunc(cell + a * (r - std::sqrt(static_cast<double>(d))));
      // A height beyond 32 bits cannot be stored; it is held at the limit.
      cell = static_cast<int32_t>(std::clamp(v, -2147483648.0, 2147483647.0));
    }
}

void AddBump(int32_t* page, int32_t x, int32_t y, int32_t r, int32_t amount) {
  Place(&x, &y, r);
  const Span s = Interior(x, y, r);
  const int64_t r2 = int64_t{r} * r;
  const double k = (1024.0 / r) * (1024.0 / r);
  const CosineTable& table = Cosines();
  for (int64_t i = s.i0; i < s.i1; ++i)
    for (int64_t j = s.j0; j < s.j1; ++j) {
      const int64_t d = i * i + j * j;
      if (d >= r2) continue;
      const int n =
          std::clamp(static_cast<int>(std::trunc(std::sqrt(static_cast<double>(d) * k))), 0, 1023);
      // The product wraps in 32 bits before the shift, as signed 32-bit arithmetic would.
      const int32_t product = Wrap(int64_t{table.value[n] + 65535} * amount);
      int32_t& cell = page[(y + i) * kRow + (x + j)];
      cell = AddWrap(cell, product >> 19);
    }
}

}  // namespace water
