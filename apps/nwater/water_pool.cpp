// Wave step, smoothing, rendering and source shapes of the water pool.
#include "apps/nwater/water_pool.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace water {
namespace {

constexpr int kRow = kWidth;

inline int32_t Wrap(int64_t v) { return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(v))); }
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
    return Span{std::max<int64_t>(-rr, 1 - int64_t{y}), std::min<int64_t>(rr, kHeight - 1 - int64_t{y}),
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
        for (int n = 0; n < 1024; ++n) value[n] = static_cast<int32_t>(std::trunc(4096.0 * std::cos(n / 360.0)));
    }
};
const CosineTable& Cosines() {
    static const CosineTable table;
    return table;
}

// The offset from the texture's start of a steep cell's texel, with the displacement held
// to dx in -255 ... 255 and dy in -199 ... 199, which keeps it inside the three copies.
int32_t HeldOffset(const uint32_t* cell, int32_t index) {
    const int32_t dx = Clamp(static_cast<int32_t>(cell[0] - cell[1]) >> 3, kMaxDx);
    const int32_t dy = Clamp(static_cast<int32_t>(cell[0] - cell[kRow]) >> 3, kMaxDy);
    return kCells + index + dy * kRow + dx;
}

// Two passes per row: the displaced texel offsets (and shades) are computed for the whole
// row first, in wrapping 32-bit arithmetic that the compiler vectorises; then the texels are
// fetched, one load and one store per pixel. The offsets count from the start of the three
// copies (the middle one begins at kCells), so one unsigned comparison per cell tells
// whether a lookup stays inside them. An offset that would leave them (only absurd slopes,
// |dy| beyond a picture height) is held at the nearest texel inside, so the lookup never
// leaves the texture. Columns 0 and 255 take part in the check (their offsets are computed
// and never used); that only ever costs a needless pass of the holding loop.
template <bool kShaded>
void Render(const int32_t* cur, const uint8_t* middle, uint8_t* frame, int32_t shift) {
    const uint8_t* copies = middle - kCells;
    uint32_t offsets[kWidth];
    int32_t shades[kWidth];
    for (int y = 1; y < kHeight - 1; ++y) {
        const int row = y * kRow;
        const uint32_t* c = reinterpret_cast<const uint32_t*>(cur) + row;
        const uint32_t base = static_cast<uint32_t>(kCells + row);
        uint32_t outside = 0;
        for (int x = 0; x < kWidth; ++x) {
            const int32_t d = static_cast<int32_t>(c[x] - c[x + 1]);
            const uint32_t dx = static_cast<uint32_t>(d >> 3);
            const uint32_t dy = static_cast<uint32_t>(static_cast<int32_t>(c[x] - c[x + kRow]) >> 3);
            const uint32_t offset = base + static_cast<uint32_t>(x) + (dy << 8) + dx;
            offsets[x] = offset;
            outside |= offset >= 3u * kCells;
            // t - s for a texel t in 0 ... 255 clamps the same with s held to -256 ... 256.
            if constexpr (kShaded) shades[x] = Clamp(d >> shift, 256);
        }
        if (outside) [[unlikely]] {
            for (int x = 1; x < kWidth - 1; ++x)
                if (offsets[x] >= 3u * kCells) offsets[x] = static_cast<uint32_t>(HeldOffset(c + x, row + x));
        }
        uint8_t* f = frame + row;
        if constexpr (kShaded) {
            for (int x = 1; x < kWidth - 1; ++x)
                f[x] = static_cast<uint8_t>(std::clamp(copies[offsets[x]] - shades[x], 0, 255));
        } else {
            // Two texels per step (254 is even): half the loop overhead of the gather.
            for (int x = 1; x < kWidth - 1; x += 2) {
                const uint8_t a = copies[offsets[x]];
                const uint8_t b = copies[offsets[x + 1]];
                f[x] = a;
                f[x + 1] = b;
            }
        }
    }
}

}  // namespace

int32_t RandomBelow(int64_t modulus) {
    const int r = std::rand();
    if (modulus == 0) return 0;
    return static_cast<int32_t>(r % modulus);
}

// The wave step runs over all 256 columns of a row, a trip count the compiler vectorises
// without a scalar remainder; its reads at columns 0 and 255 stay inside the page (they
// reach the neighbouring rows), and the two border cells of each written row are put back
// to 0 afterwards, so only interior cells change.
void Propagate(const int32_t* __restrict cur, int32_t* __restrict other, int32_t damping) {
    const int shift = damping & 31;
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

void RenderPlain(const int32_t* cur, const uint8_t* middle, uint8_t* frame) { Render<false>(cur, middle, frame, 0); }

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
            const int n = std::clamp(static_cast<int>(std::trunc(std::sqrt(static_cast<double>(d) * k))), 0, 1023);
            // The product wraps in 32 bits before the shift, as signed 32-bit arithmetic would.
            const int32_t product = Wrap(int64_t{table.value[n] + 65535} * amount);
            int32_t& cell = page[(y + i) * kRow + (x + j)];
            cell = AddWrap(cell, product >> 19);
        }
}

}  // namespace water
