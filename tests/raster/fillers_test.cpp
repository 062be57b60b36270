// Pixel-exact tests of the 16-bit triangle fillers and frame effects, against a slow reference
// that evaluates each row and pixel in closed form instead of stepping edges.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

#include "core/worker_pool.h"
#include "raster/fillers16.h"
#include "raster/frame_effects16.h"
#include "support/canvas16.h"
#include "raster/pixel_target16.h"
#include "raster/small_triangle16.h"
#include "raster/small_triangle16_avx512.h"
#include "raster/triangle_walk16.h"

using namespace raster;

namespace {

using nerix_test::Canvas;

ScreenVertex V(double x, int y, int32_t intensity = 0, int32_t u = 0, int32_t v = 0) {
  ScreenVertex s;
  s.screenX = int32_t(x * 65536);
  s.screenY = y;
  s.intensity = intensity;
  s.textureU = u;
  s.textureV = v;
  return s;
}

// Level column that reads back the level itself (values 0..63), so tests see levels directly.
std::vector<uint16_t> IdentityColumn() {
  std::vector<uint16_t> col(kLevelColumnSize);
  for (int i = 0; i < 64; ++i) col[i] = uint16_t(i);
  for (int i = 64; i < 96; ++i) col[i] = 63;
  for (int i = 96; i < 128; ++i) col[i] = 0;
  return col;
}

int64_t TruncDiv(int64_t a, int64_t b) { return b ? a / b : 0; }

// Closed-form reference of the scan conversion. mode 0: flat value 1; 1: Gouraud level
// (identity column); 2: texture index (v row * 256 + u column).
void Reference(Canvas& cv, PixelTarget16 t, ScreenVertex p0, ScreenVertex p1, ScreenVertex p2,
               int mode) {
  ScreenVertex v[3] = {p0, p1, p2};
  std::stable_sort(
      v, v + 3, [](const ScreenVertex& a, const ScreenVertex& b) { return a.screenY < b.screenY; });
  const ScreenVertex &A = v[0], &B = v[1], &C = v[2];
  int64_t H = int64_t(C.screenY) - A.screenY;
  if (H == 0 || C.screenY < t.clipTop || A.screenY > t.clipBottom) return;
  int64_t n = int64_t(B.screenY) - A.screenY, m = int64_t(C.screenY) - B.screenY;
  int64_t dL = TruncDiv(int64_t(C.screenX) - A.screenX, H);
  int64_t dU = TruncDiv(int64_t(B.screenX) - A.screenX, n);
  int64_t dD = TruncDiv(int64_t(C.screenX) - B.screenX, m);
  auto val = [&](const ScreenVertex& s, int i) -> int64_t {
    if (mode == 1) return std::clamp(s.intensity, 0, 1 << 29);
    return i == 0 ? s.textureU : s.textureV;
  };
  const int count = mode == 0 ? 0 : mode == 1 ? 1 : 2;
  __int128 T = (__int128(A.screenX - int64_t(C.screenX)) * (C.screenY - int64_t(B.screenY)) -
                __int128(B.screenX - int64_t(C.screenX)) * (C.screenY - int64_t(A.screenY))) >>
               16;
  if (count && T == 0) return;
  int32_t grad[2] = {};
  for (int i = 0; i < count; ++i) {
    __int128 num = __int128(val(A, i) - val(C, i)) * (C.screenY - int64_t(B.screenY)) -
                   __int128(val(B, i) - val(C, i)) * (C.screenY - int64_t(A.screenY));
    grad[i] = int32_t(uint32_t(uint64_t(int64_t(num / T))));
  }
  for (int64_t y = std::max<int64_t>(A.screenY, t.clipTop); y < C.screenY && y <= t.clipBottom;
       ++y) {
    int64_t xL = A.screenX + (y - A.screenY) * dL;
    int64_t xS =
        y < B.screenY ? A.screenX + (y - A.screenY) * dU : B.screenX + (y - B.screenY) * dD;
    int64_t e[2] = {};
    for (int i = 0; i < count; ++i) {
      if (T > 0)
        e[i] = y < B.screenY ? val(A, i) + (y - A.screenY) * TruncDiv(val(B, i) - val(A, i), n)
                             : val(B, i) + (y - B.screenY) * TruncDiv(val(C, i) - val(B, i), m);
      else
        e[i] = val(A, i) + (y - A.screenY) * TruncDiv(val(C, i) - val(A, i), H);
    }
    int64_t xa = xS >> 16, xb = xL >> 16;
    if (xa > xb) std::swap(xa, xb);
    for (int64_t x = std::max<int64_t>(xa, t.clipLeft); x < xb && x <= t.clipRight; ++x) {
      uint32_t a0 = uint32_t(uint64_t(e[0] + (x - xa) * int64_t(grad[0])));
      uint32_t a1 = uint32_t(uint64_t(e[1] + (x - xa) * int64_t(grad[1])));
      uint16_t out = 1;
      if (mode == 1) {
        uint32_t d = ((x + y) & 1) ? (1u << 22) : 0;
        out = IdentityColumn()[((a0 + d) >> 23) & 127];
      } else if (mode == 2) {
        out = uint16_t((((a1 >> 16) & 255) << 8) | ((a0 >> 16) & 255));
      }
      cv.at(int(x), int(y)) = out;
    }
  }
}

void Draw(Canvas& cv, PixelTarget16 t, const ScreenVertex& a, const ScreenVertex& b,
          const ScreenVertex& c, int mode, const uint8_t* texels = nullptr,
          const uint16_t* colours = nullptr) {
  static const std::vector<uint16_t> col = IdentityColumn();
  (void)cv;
  if (mode == 0) FillFlat16(t, a, b, c, 1);
  if (mode == 1) FillGouraud16(t, a, b, c, col.data());
  if (mode == 2) FillTexture16(t, a, b, c, texels, colours);
}

// Texture whose texel index is meaningful only through `colours`: an identity mapping from a
// texel to its own position needs 16 bits, so the texture holds (u + 7v) & 255 and the
// comparison maps positions the same way.
struct PositionTexture {
  std::vector<uint8_t> texels = std::vector<uint8_t>(65536);
  std::vector<uint16_t> colours = std::vector<uint16_t>(256);
  PositionTexture() {
    for (int v = 0; v < 256; ++v)
      for (int u = 0; u < 256; ++u) texels[v * 256 + u] = uint8_t(u + 7 * v);
    for (int i = 0; i < 256; ++i) colours[i] = uint16_t(i * 3 + 1);
  }
  uint16_t FromPosition(uint16_t pos) const { return colours[texels[pos]]; }
};

int CountNonZero(const Canvas& cv) {
  return int(std::count_if(cv.px.begin(), cv.px.end(), [](uint16_t p) { return p != 0; }));
}

}  // namespace

TEST(Fillers, MatchTheReferenceOnRandomTrianglesAndClips) {
  std::mt19937 rng(12345);
  PositionTexture tex;
  std::uniform_int_distribution<int> xs(-40 * 65536, 140 * 65536), ys(-30, 110),
      is(-(1 << 27), (1 << 29) + (1 << 27));
  std::uniform_int_distribution<int> uvs(-(600 << 16), 600 << 16), clipd(0, 30);
  for (int iter = 0; iter < 3000; ++iter) {
    ScreenVertex v[3];
    for (auto& s : v) {
      s.screenX = xs(rng);
      s.screenY = ys(rng);
      s.intensity = is(rng);
      s.textureU = uvs(rng);
      s.textureV = uvs(rng);
    }
    if (iter % 7 == 0) v[1].screenY = v[0].screenY;  // flat tops and bottoms
    if (iter % 11 == 0) v[2].screenY = v[1].screenY;
    const int mode = iter % 3;
    Canvas fast(100, 80), ref(100, 80);
    const int l = clipd(rng), t = clipd(rng), r = 99 - clipd(rng), b = 79 - clipd(rng);
    Draw(fast, fast.Target(l, t, r, b), v[0], v[1], v[2], mode, tex.texels.data(),
         tex.colours.data());
    Reference(ref, ref.Target(l, t, r, b), v[0], v[1], v[2], mode);
    if (mode == 2)
      for (size_t i = 0; i < ref.px.size(); ++i)
        if (ref.px[i] || fast.px[i]) ref.px[i] = tex.FromPosition(ref.px[i]);
    // Texture pixels are compared through the colour mapping; untouched pixels stay 0.
    if (mode == 2) {
      Canvas mask(100, 80);
      Reference(mask, mask.Target(l, t, r, b), v[0], v[1], v[2], 0);
      for (size_t i = 0; i < ref.px.size(); ++i)
        if (!mask.px[i]) ref.px[i] = 0;
    }
    ASSERT_EQ(fast.px, ref.px) << "iteration " << iter << " mode " << mode;
  }
}

TEST(Fillers, ClippingNeverChangesTheValuesOfVisiblePixels) {
  // Advancing by k steps at once must equal stepping k times: the clipped picture is the
  // unclipped one cut to the clip rectangle. Covers the top clip across the middle vertex.
  std::mt19937 rng(99);
  std::uniform_int_distribution<int> xs(0, 99 * 65536), ys(0, 79), is(0, 1 << 29);
  const std::vector<uint16_t> col = IdentityColumn();
  for (int iter = 0; iter < 500; ++iter) {
    ScreenVertex v[3];
    for (auto& s : v) s = V(xs(rng) / 65536.0, ys(rng), is(rng));
    Canvas full(100, 80), cut(100, 80);
    FillGouraud16(full.Target(), v[0], v[1], v[2], col.data());
    const int l = 20, t = 25, r = 70, b = 60;
    FillGouraud16(cut.Target(l, t, r, b), v[0], v[1], v[2], col.data());
    for (int y = 0; y < 80; ++y)
      for (int x = 0; x < 100; ++x) {
        const bool inside = x >= l && x <= r && y >= t && y <= b;
        ASSERT_EQ(cut.at(x, y), inside ? full.at(x, y) : 0) << x << "," << y << " iter " << iter;
      }
  }
}

TEST(Fillers, TopClipInTheLowerPartStartsOnTheLowerShortEdge) {
  // A and B above the clip top: the first drawn row lies on the B->C edge.
  const ScreenVertex a = V(10, -20, 0), b = V(90, -5, 1 << 29), c = V(30, 40, 1 << 28);
  Canvas full(100, 60);
  const std::vector<uint16_t> col = IdentityColumn();
  FillGouraud16(full.Target(0, 0, 99, 59), a, b, c, col.data());
  // Drawn with the top clip at 0 (the default) versus a target whose rows start far above.
  Canvas tall(100, 120);
  ScreenVertex a2 = a, b2 = b, c2 = c;
  a2.screenY += 60, b2.screenY += 60, c2.screenY += 60;
  FillGouraud16(tall.Target(), a2, b2, c2, col.data());
  for (int y = 0; y < 60; ++y)
    for (int x = 0; x < 100; ++x) ASSERT_EQ(full.at(x, y), tall.at(x, y + 60)) << x << "," << y;
  EXPECT_GT(CountNonZero(full), 500);
}

TEST(Fillers, SharedEdgesAreWrittenOnceAndAQuadCoversItsRectangleExactly) {
  // Two triangles of a screen-filling quad with a diagonal at a fractional slope.
  Canvas cv(64, 48);
  const ScreenVertex tl = V(0, 0), tr = V(64, 0), bl = V(0, 48), br = V(64, 48);
  PixelTarget16 t = cv.Target();
  FillFlatBlend16<Pixel565>(t, tl, tr, br, 0x8000);  // blending counts the writes per pixel
  FillFlatBlend16<Pixel565>(t, tl, br, bl, 0x8000);
  // Drawn once: red 16 becomes 8 (0x4000); twice would give 12 (0x6000), never drawn 0.
  for (int y = 0; y < 48; ++y)
    for (int x = 0; x < 64; ++x) ASSERT_EQ(cv.at(x, y), 0x4000) << x << "," << y;

  // Fan of triangles around an inner point with fractional corners.
  Canvas fan(50, 50);
  const ScreenVertex centre = V(23.7, 26),
                     ring[] = {V(3.2, 2), V(45.9, 5), V(47.1, 44), V(1.5, 47)};
  for (int i = 0; i < 4; ++i)
    FillFlatBlend16<Pixel565>(fan.Target(), centre, ring[i], ring[(i + 1) % 4], 0x8000);
  for (uint16_t p : fan.px) ASSERT_TRUE(p == 0 || p == 0x4000) << std::hex << p;
}

TEST(Fillers, RowsAndSpanEndsFollowTheFillRule) {
  Canvas cv(40, 30);
  FillFlat16(cv.Target(), V(5, 10), V(30, 10), V(5, 20), 1);  // rows 10..20
  for (int y = 0; y < 30; ++y) {
    int count = 0;
    for (int x = 0; x < 40; ++x) count += cv.at(x, y);
    EXPECT_EQ(count > 0, y >= 10 && y <= 19) << "row " << y;
  }
  // Row 10 covers x = 5 .. 29: the right end column 30 is the neighbour's.
  EXPECT_EQ(cv.at(5, 10), 1);
  EXPECT_EQ(cv.at(29, 10), 1);
  EXPECT_EQ(cv.at(30, 10), 0);
  EXPECT_EQ(cv.at(4, 10), 0);

  Canvas flat(40, 30);
  FillFlat16(flat.Target(), V(5, 10), V(30, 10), V(15, 10), 1);
  EXPECT_EQ(CountNonZero(flat), 0);

  // A span crossing the clip's right edge is written up to and including clip.right.
  Canvas clipped(40, 30);
  FillFlat16(clipped.Target(0, 0, 19, 29), V(5, 10), V(30, 10), V(5, 20), 1);
  EXPECT_EQ(clipped.at(19, 10), 1);
  EXPECT_EQ(clipped.at(20, 10), 0);
}

TEST(Fillers, GouraudDitherMakesACheckerboardOfHalfLevels) {
  const std::vector<uint16_t> col = IdentityColumn();
  struct Case {
    int32_t intensity;
    int even, odd;  // level where x + y is even / odd
  } cases[] = {
      {1 << 28, 32, 32},
      {(1 << 28) + (1 << 22), 32, 33},
      {(1 << 29), 63, 63},  // a vertex facing the light: level 64 is clamped
      {(1 << 29) + 12345678, 63, 63},
      {-5, 0, 0},  // below zero: level 0
  };
  for (const Case& c : cases) {
    Canvas cv(32, 32, 0xFFFF);
    FillGouraud16(cv.Target(), V(0, 0, c.intensity), V(32, 0, c.intensity), V(0, 32, c.intensity),
                  col.data());
    for (int y = 0; y < 32; ++y)
      for (int x = 0; x + y < 31; ++x)
        ASSERT_EQ(cv.at(x, y), (x + y) & 1 ? c.odd : c.even)
            << c.intensity << " at " << x << "," << y;
  }
}

TEST(Fillers, GouraudGradientNeedsSixtyFourBits) {
  // Intensity runs from 0 at x = 0 to 2^29 at x = 640 over 480 rows: the gradient numerator
  // (2^29 x 480) does not fit 32 bits. Each pixel's level must be close to x / 10.
  const std::vector<uint16_t> col = IdentityColumn();
  Canvas cv(640, 480);
  FillGouraud16(cv.Target(), V(0, 0, 0), V(640, 0, 1 << 29), V(0, 480, 0), col.data());
  for (int x : {0, 10, 100, 320, 500}) {
    const int level = cv.at(x, 0);
    EXPECT_NEAR(level, x / 10, 1) << x;
  }
  EXPECT_NEAR(cv.at(300, 200), 30, 1);
}

TEST(Fillers, TransparentFillMixesWithWhatIsThere) {
  // Twice over the same area: a quarter old pixel, three quarters face colour, less what each
  // halving truncates.
  struct Case {
    uint16_t old, value, once, twice;
  } cases[] = {
      {0x0000, 0xFFFF, 0x7BEF, 0xB5D6},  // 5-6-5 white over black
      {0xF800, 0x001F, 0x780F, 0x3816},  // red under blue: channels stay apart
  };
  for (const Case& c : cases) {
    Canvas cv(16, 16, c.old);
    FillFlatBlend16<Pixel565>(cv.Target(), V(0, 0), V(16, 0), V(0, 16), c.value);
    EXPECT_EQ(cv.at(2, 2), c.once);
    FillFlatBlend16<Pixel565>(cv.Target(), V(0, 0), V(16, 0), V(0, 16), c.value);
    EXPECT_EQ(cv.at(2, 2), c.twice);
    EXPECT_EQ(cv.at(15, 15), c.old);
  }
  // 5-5-5: white (0x7FFF) over black is 15 in every channel, nothing bleeds into bit 15.
  Canvas cv(8, 8, 0);
  FillFlatBlend16<Pixel555>(cv.Target(), V(0, 0), V(8, 0), V(0, 8), 0x7FFF);
  EXPECT_EQ(cv.at(1, 1), (15 << 10) | (15 << 5) | 15);
  EXPECT_EQ(HalfMaskForFormat(15), 0x7BDE);
  EXPECT_EQ(HalfMaskForFormat(16), 0xF7DE);
}

TEST(Fillers, TexturedTriangleMapsTexelsAffinely) {
  PositionTexture tex;
  Canvas cv(300, 20);
  // u = x texels along the row, v = y texels: the texture repeats after 256 columns.
  FillTexture16(cv.Target(), V(0, 0, 0, 0, 0), V(600, 0, 0, 600 << 16, 0), V(0, 20, 0, 0, 20 << 16),
                tex.texels.data(), tex.colours.data());
  for (int x : {0, 1, 100, 255, 256, 270})
    EXPECT_EQ(cv.at(x, 3), tex.colours[uint8_t((x & 255) + 7 * 3)]) << x;
}

TEST(Fillers, HostileCoordinatesStayInsideTheClip) {
  // Extreme vertex values must neither write outside the clip nor trip the sanitizers.
  const std::vector<uint16_t> col = IdentityColumn();
  PositionTexture tex;
  const int32_t big = INT32_MAX, small = INT32_MIN;
  const ScreenVertex sets[][3] = {
      {{big, small, big, big, small}, {small, big, small, small, big}, {0, 0, 0, 0, 0}},
      {{small, -5, small, small, small}, {big, 3, big, big, big}, {big, big, 0, 0, 0}},
      {{0, small, 0, 0, 0}, {65536 * 30, small + 1, 1 << 29, 0, 0}, {0, big, 0, big, 0}},
      {{10 << 16, 5, 0, 0, 0}, {11 << 16, 6, big, big, big}, {10 << 16, 7, small, small, small}},
  };
  for (const auto& s : sets)
    for (int mode = 0; mode < 3; ++mode) {
      Canvas cv(40, 30);
      Draw(cv, cv.Target(5, 5, 34, 24), s[0], s[1], s[2], mode, tex.texels.data(),
           tex.colours.data());
      for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 40; ++x)
          if (x < 5 || x > 34 || y < 5 || y > 24) {
            ASSERT_EQ(cv.at(x, y), 0) << x << "," << y;
          }
    }
  // A clip larger than the buffer is narrowed to it.
  PixelTarget16 wide;
  std::vector<uint16_t> px(10 * 10, 0);
  wide.pixels = px.data(), wide.pitchPixels = wide.width = wide.height = 10;
  wide.clipLeft = -100, wide.clipTop = -100, wide.clipRight = 1000, wide.clipBottom = 1000;
  FillFlat16(ClampClip(wide), V(-50, -50), V(100, -50), V(-50, 100), 7);
  EXPECT_EQ(std::count(px.begin(), px.end(), 7), 100);
}

TEST(FrameEffects, SoftenBlurAndClear) {
  const uint16_t white = 0xFFFF, m = Pixel565::kHalfMask;
  // Right-most column white, everything else black: the last pixel of a row mixes with the
  // first of the next row, which is black.
  {
    std::vector<uint16_t> f(4 * 3, 0);
    for (int y = 0; y < 3; ++y) f[y * 4 + 3] = white;
    SoftenHorizontal16(f.data(), int64_t(f.size()), m);
    EXPECT_EQ(f[2], 0x7BEF);         // mixed with its white right neighbour
    EXPECT_EQ(f[3], 0x7BEF);         // white mixed with the next row's black first pixel
    EXPECT_EQ(f[4 * 2 + 3], white);  // the frame's last pixel stays
  }
  {
    // Each pixel reads its neighbour's old value: a single white pixel spreads one step only.
    std::vector<uint16_t> f = {0, 0, white, 0};
    SoftenHorizontal16(f.data(), 4, m);
    EXPECT_EQ(f, (std::vector<uint16_t>{0, 0x7BEF, 0x7BEF, 0}));
    std::vector<uint16_t> g = {0, 0, white, 0, 0, 0};  // 2 x 3, column 0 of the bottom row white
    SoftenVertical16(g.data(), 2, 3, m);
    EXPECT_EQ(g, (std::vector<uint16_t>{0x7BEF, 0, 0x7BEF, 0, 0, 0}));
  }
  {
    std::vector<uint16_t> t = {0xFFFF, 0x0000, 0x1234}, s = {0x0000, 0xFFFF, 0x1234};
    FinishFrame16(kFrameMotionBlur, t.data(), s.data(), 3, 1, m);
    EXPECT_EQ(t, (std::vector<uint16_t>{0x7BEF, 0x7BEF, 0x1234 & m}));
    ClearFrame16(t.data(), 3);
    EXPECT_EQ(t, (std::vector<uint16_t>(3, 0)));
  }
  {
    // Wide frames take the vector path; compare with the scalar definition.
    std::mt19937 rng(5);
    std::vector<uint16_t> f(37 * 11);
    for (auto& p : f) p = uint16_t(rng());
    std::vector<uint16_t> ref = f;
    for (size_t i = 0; i + 1 < ref.size(); ++i) ref[i] = Average16(ref[i], ref[i + 1], m);
    for (size_t i = 0; i + 37 < ref.size(); ++i) ref[i] = Average16(ref[i], ref[i + 37], m);
    FinishFrame16(kFrameSoftenHorizontal | kFrameSoftenVertical, f.data(), f.data(), 37, 11, m);
    EXPECT_EQ(f, ref);
  }
}

// The small-divisor set-up divides exactly as the general one (and the small triangles' forms
// within their ranges): every divisor of the table, both signs, numerators at the edges of the
// exact range and of each quotient step.
TEST(Fillers, SmallTriangleDivisionMatchesTheGeneralOne) {
  std::mt19937_64 rng(5);
  const int64_t limit = int64_t(1) << 50;
  for (int64_t d = -2100; d <= 2100; ++d) {
    std::vector<int64_t> as = {0,
                               1,
                               -1,
                               d,
                               -d,
                               d - 1,
                               d + 1,
                               limit - 1,
                               -(limit - 1),
                               limit,
                               -limit,
                               (limit / (d ? d : 1)) * d,
                               INT64_MAX / 4,
                               INT64_MIN / 4,
                               int64_t(1) << 30,
                               -(int64_t(1) << 30),
                               (int64_t(1) << 30) - 1,
                               ((int64_t(1) << 30) / (d ? d : 1)) * d - 1};
    for (int i = 0; i < 40; ++i) as.push_back(int64_t(rng() >> (14 + i % 40)) * (i % 2 ? -1 : 1));
    for (int64_t a : as) {
      ASSERT_EQ(raster::detail::DivTruncSmall(a, d), raster::detail::DivTrunc(a, d))
          << a << " / " << d;
      // The row steps' form, within its operands' range.
      if (d >= 0 && d <= raster::detail::kSmallRows && a > -(int64_t(1) << 30) &&
          a < int64_t(1) << 30) {
        ASSERT_EQ(raster::detail::RowStep(a, d), raster::detail::DivTrunc(a, d)) << a << " / " << d;
      }
      // The small triangles' form, within its operands' range.
      if (d != 0 && d > -raster::detail::kReciprocals && d < raster::detail::kReciprocals &&
          a > -limit && a < limit) {
        ASSERT_EQ(raster::detail::SmallQuotient(a, d), raster::detail::DivTrunc(a, d))
            << a << " / " << d;
      }
    }
  }
}

// The batched set-up of small Gouraud runs divides eight faces at once: by twice the area with a
// rounded reciprocal corrected by its remainder (exact multiples that the product reaches from
// just below are where a missing correction shows), and by rows with a reciprocal product.
TEST(Fillers, BatchedSmallTriangleQuotientsAreTheTruncatedOnes) {
  if (!raster::detail::SmallTrianglesHaveWordLanes()) GTEST_SKIP() << "no word lanes here";
  std::mt19937_64 rng(9);
  std::vector<int64_t> as, bs;
  auto check = [&](void (*lanes)(const int64_t*, const int64_t*, int64_t*), const char* what) {
    while (as.size() % 8) as.push_back(0), bs.push_back(1);
    std::vector<int64_t> q(as.size());
    for (size_t i = 0; i < as.size(); i += 8) lanes(&as[i], &bs[i], &q[i]);
    for (size_t i = 0; i < as.size(); ++i)
      ASSERT_EQ(q[i], raster::detail::DivTrunc(as[i], bs[i])) << what << as[i] << " / " << bs[i];
    as.clear(), bs.clear();
  };
  const int64_t areaLimit = (int64_t(1) << 40) - 1;
  for (int64_t d = -511; d <= 511; ++d) {
    if (d == 0) continue;
    for (int64_t a : {int64_t(0), int64_t(1), d, d - 1, d + 1, areaLimit, (areaLimit / d) * d})
      for (int64_t sign : {1, -1}) as.push_back(a * sign), bs.push_back(d);
    for (int i = 0; i < 200; ++i) {
      const int64_t multiple = int64_t(rng() >> (25 + i % 24)) * d;
      for (int64_t a : {multiple, multiple - 1, multiple + 1})
        for (int64_t sign : {1, -1}) as.push_back(a * sign), bs.push_back(d);
    }
  }
  check(raster::detail::AreaQuotients8Lanes, "area ");
  const int64_t rowLimit = int64_t(1) << 29;
  for (int64_t d = 0; d <= raster::detail::kSmallRows; ++d) {
    for (int64_t a :
         {int64_t(0), int64_t(1), d, d + 1, rowLimit, rowLimit - 1, (rowLimit / (d ? d : 1)) * d})
      for (int64_t sign : {1, -1}) as.push_back(a * sign), bs.push_back(d);
    for (int i = 0; i < 2000; ++i)
      as.push_back(int64_t(rng() % (2 * rowLimit + 1)) - rowLimit), bs.push_back(d);
  }
  check(raster::detail::RowQuotients8Lanes, "rows ");
}

// The frame effects by bands give the whole-frame result for every split, including more
// bands than rows and frames of one row or one column.
TEST(FrameEffects, InBandsEqualTheWholeFrame) {
  NWorkerPool pool(4);
  std::mt19937 rng(8);
  const uint32_t all = kFrameMotionBlur | kFrameSoftenHorizontal | kFrameSoftenVertical;
  for (int w : {1, 3, 17})
    for (int h : {1, 2, 5, 64})
      for (uint32_t flags = 0; flags <= all; ++flags) {
        if (flags & ~all) continue;
        std::vector<uint16_t> start(size_t(w) * h), second(start.size());
        for (auto& p : start) p = uint16_t(rng());
        for (auto& p : second) p = uint16_t(rng());
        std::vector<uint16_t> want = start;
        FinishFrame16(flags, want.data(), second.data(), w, h, 0xF7DE);
        for (int bands : {2, 3, 7, 100}) {
          std::vector<uint16_t> got = start;
          FinishFrame16InBands(flags, got.data(), second.data(), w, h, 0xF7DE, bands, pool);
          ASSERT_EQ(got, want) << w << "x" << h << " flags " << flags << " bands " << bands;
          ClearFrame16InBands(got.data(), w, h, bands, pool);
          ASSERT_EQ(got, std::vector<uint16_t>(got.size(), 0));
        }
      }
}

namespace {

// The Gouraud and flat pixel rules written out per pixel, for the general walk, so that the
// small-triangle path inside FillGouraud16 / FillFlat16 can be held against it.
struct PlainGouraudSpan {
  static constexpr int kCount = 1;
  const uint16_t* column;
  int32_t Value(const ScreenVertex& v, int) const {
    return std::clamp(v.intensity, int32_t(0), kMaxIntensity);
  }
  void operator()(uint16_t* row, int32_t x0, int32_t count, int32_t y, const uint32_t* values,
                  const int32_t* gradients) const {
    for (int32_t k = 0; k < count; ++k) {
      const uint32_t v = values[0] + uint32_t(k) * uint32_t(gradients[0]);
      const uint32_t d = ((x0 + k + y) & 1) ? (1u << 22) : 0;
      row[x0 + k] = column[((v + d) >> 23) & 127];
    }
  }
};

struct PlainFlatSpan {
  static constexpr int kCount = 0;
  uint16_t value;
  int32_t Value(const ScreenVertex&, int) const { return 0; }
  void operator()(uint16_t* row, int32_t x0, int32_t count, int32_t, const uint32_t*,
                  const int32_t*) const {
    for (int32_t k = 0; k < count; ++k) row[x0 + k] = value;
  }
};

// Writes a mix of every bit of each pixel's interpolated value, for comparing the two walks'
// values exactly rather than through the seven bits a level column reads.
struct ValueHashSpan {
  static constexpr int kCount = 1;
  int32_t Value(const ScreenVertex& v, int) const { return v.textureU; }
  void operator()(uint16_t* row, int32_t x0, int32_t count, int32_t, const uint32_t* values,
                  const int32_t* gradients) const {
    for (int32_t k = 0; k < count; ++k) {
      const uint32_t v = values[0] + uint32_t(k) * uint32_t(gradients[0]);
      row[x0 + k] = uint16_t((v ^ (v >> 16)) | 1);
    }
  }
};

}  // namespace

// Every triangle whose box the small path takes (and a little beyond its limits) gives the
// pixels of the general walk: all widths and heights up to the limits (so every count of rows
// from none up), sub-pixel positions, flat tops and bottoms, zero-height, zero-area and
// collinear triangles, boxes cut by each edge of the clip and of the frame, empty clips,
// intensities beyond the clamp, in two columns of distinct 16- and 15-bit values.
TEST(Fillers, SmallTrianglesMatchTheGeneralWalk) {
  std::mt19937 rng(777);
  constexpr int kW = 48, kH = 40;
  std::vector<uint16_t> columns[2] = {std::vector<uint16_t>(kLevelColumnSize),
                                      std::vector<uint16_t>(kLevelColumnSize)};
  for (int i = 0; i < kLevelColumnSize; ++i) {
    columns[0][i] = uint16_t(0x8001 + i * 517);             // 16-bit values, all distinct
    columns[1][i] = uint16_t((0x4001 + i * 263) & 0x7FFF);  // 15-bit values
  }
  std::uniform_int_distribution<int> frac(0, 65535), is(-(1 << 27), (1 << 29) + (1 << 27));
  std::uniform_int_distribution<int> anyValue(INT32_MIN, INT32_MAX);
  // Clip rectangles: the whole frame, an inner one, thin ones at each side, one pixel, a top
  // edge across the frame (the first visible row of a box often below its middle corner), and
  // empty ones (no columns, no rows).
  const int clips[][4] = {{0, 0, kW - 1, kH - 1},      {9, 7, 37, 30},
                          {0, 0, 0, kH - 1},           {kW - 1, 0, kW - 1, kH - 1},
                          {0, kH - 1, kW - 1, kH - 1}, {20, 20, 20, 20},
                          {0, 0, kW - 1, 0},           {0, 23, kW - 1, kH - 1},
                          {20, 0, 19, kH - 1},         {0, 20, kW - 1, 19}};
  constexpr int kClips = sizeof clips / sizeof clips[0];
  std::vector<bool> forms = {false};
  if (detail::SmallTrianglesHaveWordLanes()) forms.push_back(true);
  int drawn = 0;
  for (int iter = 0; iter < 60000; ++iter) {
    const int w = iter % (detail::kSmallColumns + 2);  // box width in whole pixels
    const int h = (iter / 7) % (detail::kSmallRows + 2);
    // Boxes from beyond the top left to beyond the bottom right of the frame.
    const int left = int(rng() % (kW + 12)) - 12, top = int(rng() % (kH + 12)) - 12;
    ScreenVertex v[3];
    for (auto& s : v) {
      s.screenX = (left << 16) + int32_t(rng() % (uint32_t(w) * 65536 + 1));
      s.screenY = top + int(rng() % uint32_t(h + 1));
      s.intensity = iter % 13 == 0 ? anyValue(rng) : is(rng);
      s.textureU = anyValue(rng);
    }
    switch (iter % 9) {
      case 0:
        v[1].screenY = v[0].screenY;
        break;  // flat top or bottom
      case 1:
        v[2] = v[1];
        break;  // zero area
      case 2:   // collinear, on whole pixels
        v[1].screenX = v[0].screenX + ((v[2].screenX - v[0].screenX) & ~0xFFFF) / 2;
        v[1].screenY = v[0].screenY + (v[2].screenY - v[0].screenY) / 2;
        break;
      case 3:
        v[0].screenX = (v[0].screenX & ~0xFFFF) + frac(rng) % 2;
        break;
      case 4:  // zero height: all three on one row
        v[1].screenY = v[2].screenY = v[0].screenY;
        break;
      default:
        break;
    }
    // The whole frame for two cases in every kClips + 2, each other clip for one.
    const int* c = clips[iter % (kClips + 2) < kClips ? iter % (kClips + 2) : 0];
    for (int k = 0; k < 2; ++k) {
      const uint16_t* column = columns[k].data();
      Canvas fast(kW, kH), slow(kW, kH);
      const PixelTarget16 tf = fast.Target(c[0], c[1], c[2], c[3]);
      const PixelTarget16 ts = slow.Target(c[0], c[1], c[2], c[3]);
      FillGouraud16(tf, v[0], v[1], v[2], column);
      PlainGouraudSpan gouraud{column};
      detail::WalkTriangle(ts, &v[0], &v[1], &v[2], gouraud);
      ASSERT_EQ(fast.px, slow.px) << "Gouraud, iteration " << iter << " column " << k;
      drawn += CountNonZero(fast) > 0;

      Canvas fastFlat(kW, kH), slowFlat(kW, kH);
      FillFlat16(fastFlat.Target(c[0], c[1], c[2], c[3]), v[0], v[1], v[2], column[5]);
      PlainFlatSpan flat{column[5]};
      detail::WalkTriangle(slowFlat.Target(c[0], c[1], c[2], c[3]), &v[0], &v[1], &v[2], flat);
      ASSERT_EQ(fastFlat.px, slowFlat.px) << "flat, iteration " << iter << " column " << k;
    }
    const ScreenVertex* s[3] = {&v[0], &v[1], &v[2]};
    detail::SortByRow(s[0], s[1], s[2]);
    if (!detail::IsSmallTriangle(s[0], s[1], s[2])) continue;
    // Both forms of the small path, whichever FillGouraud16 chose above.
    Canvas general(kW, kH), generalFlat(kW, kH);
    PlainGouraudSpan gouraud{columns[0].data()};
    detail::WalkTriangle(general.Target(c[0], c[1], c[2], c[3]), s[0], s[1], s[2], gouraud);
    PlainFlatSpan flat{7};
    detail::WalkTriangle(generalFlat.Target(c[0], c[1], c[2], c[3]), s[0], s[1], s[2], flat);
    for (bool lanes : forms) {
      Canvas small(kW, kH), smallFlat(kW, kH);
      detail::FillGouraudSmall16(small.Target(c[0], c[1], c[2], c[3]), s[0], s[1], s[2],
                                 columns[0].data(), lanes);
      ASSERT_EQ(small.px, general.px) << "Gouraud, lanes " << lanes << " iteration " << iter;
      detail::FillFlatSmall16(smallFlat.Target(c[0], c[1], c[2], c[3]), s[0], s[1], s[2], 7, lanes);
      ASSERT_EQ(smallFlat.px, generalFlat.px) << "flat, lanes " << lanes << " iteration " << iter;
    }
    // The whole interpolated value, not only its level bits.
    Canvas small(kW, kH), exact(kW, kH);
    ValueHashSpan hash;
    detail::WalkSmallTriangle(small.Target(c[0], c[1], c[2], c[3]), s[0], s[1], s[2], hash);
    detail::WalkTriangle(exact.Target(c[0], c[1], c[2], c[3]), s[0], s[1], s[2], hash);
    ASSERT_EQ(small.px, exact.px) << "values, iteration " << iter;
  }
  // Many cases draw something (fewer with the empty clips and zero heights), so the comparison
  // is not vacuous.
  EXPECT_GT(drawn, 10000);
}
