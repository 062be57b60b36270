// Pixel-exact tests of the shaded filler family (every mode beyond the eight original ones)
// against a slow reference that evaluates every interpolated value in closed form and composes
// each pixel feature by feature, plus the wireframe edges.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <random>
#include <vector>

#include "raster/fillers16.h"
#include "raster/depth_correct16.h"
#include "raster/phong16.h"
#include "support/canvas16.h"
#include "raster/pixel_target16.h"
#include "raster/render_mode.h"
#include "raster/shade_inputs16.h"
#include "raster/wireframe16.h"

using namespace raster;

namespace {

using nerix_test::Canvas;

int64_t TruncDiv(int64_t a, int64_t b) { return b ? a / b : 0; }
uint32_t Wrap(int64_t v) { return uint32_t(uint64_t(v)); }

// The values a reference interpolates, per vertex.
using Channels = std::vector<int64_t>;

// Closed-form scan conversion: calls pixel(x, y, values at that pixel, first visible x of the
// row) for every pixel the fill rule gives the triangle inside the clip.
template <class PixelFn>
void ReferenceWalk(const PixelTarget16& t, const ScreenVertex* in, const Channels* ch,
                   PixelFn pixel) {
  int order[3] = {0, 1, 2};
  std::stable_sort(order, order + 3, [&](int a, int b) { return in[a].screenY < in[b].screenY; });
  const ScreenVertex &A = in[order[0]], &B = in[order[1]], &C = in[order[2]];
  const Channels &cA = ch[order[0]], &cB = ch[order[1]], &cC = ch[order[2]];
  const int64_t H = int64_t(C.screenY) - A.screenY;
  if (H == 0 || C.screenY < t.clipTop || A.screenY > t.clipBottom) return;
  const int64_t n = int64_t(B.screenY) - A.screenY, m = int64_t(C.screenY) - B.screenY;
  const int64_t dL = TruncDiv(int64_t(C.screenX) - A.screenX, H);
  const int64_t dU = TruncDiv(int64_t(B.screenX) - A.screenX, n);
  const int64_t dD = TruncDiv(int64_t(C.screenX) - B.screenX, m);
  const __int128 T = (__int128(A.screenX - int64_t(C.screenX)) * m -
                      __int128(B.screenX - int64_t(C.screenX)) * H) >>
                     16;
  if (T == 0) return;
  const size_t count = cA.size();
  std::vector<int32_t> grad(count);
  for (size_t i = 0; i < count; ++i) {
    const __int128 num = __int128(cA[i] - cC[i]) * m - __int128(cB[i] - cC[i]) * H;
    grad[i] = int32_t(Wrap(int64_t(num / T)));
  }
  for (int64_t y = std::max<int64_t>(A.screenY, t.clipTop); y < C.screenY && y <= t.clipBottom;
       ++y) {
    const int64_t xL = A.screenX + (y - A.screenY) * dL;
    const int64_t xS =
        y < B.screenY ? A.screenX + (y - A.screenY) * dU : B.screenX + (y - B.screenY) * dD;
    std::vector<int64_t> e(count);
    for (size_t i = 0; i < count; ++i) {
      if (T > 0)
        e[i] = y < B.screenY ? cA[i] + (y - A.screenY) * TruncDiv(cB[i] - cA[i], n)
                             : cB[i] + (y - B.screenY) * TruncDiv(cC[i] - cB[i], m);
      else
        e[i] = cA[i] + (y - A.screenY) * TruncDiv(cC[i] - cA[i], H);
    }
    int64_t xa = xS >> 16, xb = xL >> 16;
    if (xa > xb) std::swap(xa, xb);
    const int64_t first = std::max<int64_t>(xa, t.clipLeft);
    const int64_t end = std::min<int64_t>(xb, int64_t(t.clipRight) + 1);
    std::vector<uint32_t> at(count);
    for (int64_t x = first; x < end; ++x) {
      for (size_t i = 0; i < count; ++i) at[i] = Wrap(e[i] + (x - xa) * int64_t(grad[i]));
      pixel(int(x), int(y), at, int(first), int(end));
    }
  }
}

// The features of a mode as the family draws them.
struct Mode {
  int code;
  uint32_t f;
  bool Has(uint32_t bit) const { return (f & bit) != 0; }
  bool Interpolated() const { return Has(kFeatureGouraud) || Has(kFeaturePhong); }
};

int LevelOfIndex(int i) { return i < 64 ? i : i < 96 ? 63 : 0; }

// Distinct pixels for every (colour, level), laid out as the engine's level columns.
std::vector<uint16_t> Columns() {
  std::vector<uint16_t> col(256 * 128);
  for (int c = 0; c < 256; ++c)
    for (int i = 0; i < 128; ++i) col[c * 128 + i] = uint16_t(c * 64 + LevelOfIndex(i));
  return col;
}

struct Maps {
  std::vector<uint8_t> texels, bump, light, env, envLevels;
  std::vector<uint16_t> luminance;
  explicit Maps(std::mt19937& rng)
      : texels(65536), bump(65536), light(65536), env(65536), envLevels(65536), luminance(256) {
    for (int i = 0; i < 65536; ++i) {
      texels[i] = uint8_t(rng());
      bump[i] = uint8_t(rng());
      light[i] = uint8_t(rng());
      env[i] = uint8_t(rng());
      envLevels[i] = uint8_t(rng() % 64);
    }
    for (auto& l : luminance) l = uint16_t(rng() % 257);
  }
};

int32_t ClampI(int64_t i) { return int32_t(std::clamp<int64_t>(i, 0, int64_t(1) << 29)); }
uint32_t Texel(uint32_t u, uint32_t v) { return ((v >> 16) & 255) * 256 + ((u >> 16) & 255); }
uint16_t Avg(uint16_t a, uint16_t b, uint16_t m) { return uint16_t(((a & m) + (b & m)) >> 1); }
int32_t ChromeFixed(int32_t c) {
  return int32_t(std::clamp<int64_t>(2 * (int64_t(c) + (1 << 22)), 0, 0xFFFFFF));
}
int32_t ClampN(int32_t n) { return std::clamp(n, -128 * kNormalOne, 128 * kNormalOne); }

// Exact perspective u and v at pixel (x, y), written out from the vertices' values.
struct ExactPerspective {
  double q[3], u[3], v[3], x[3], y[3];
  explicit ExactPerspective(const ScreenVertex* p) {
    bool persp = true;
    for (int i = 0; i < 3; ++i) persp = persp && p[i].cameraZ > 0;
    for (int i = 0; i < 3; ++i) {
      x[i] = p[i].screenX / 65536.0, y[i] = p[i].screenY;
      q[i] = persp ? 1 / p[i].cameraZ : 1;
      u[i] = p[i].textureU / 65536.0 * q[i];
      v[i] = p[i].textureV / 65536.0 * q[i];
    }
  }
  // Barycentric evaluation of a value linear in screen space.
  double Lerp(const double* f, double px, double py) const {
    const double d = (x[1] - x[0]) * (y[2] - y[0]) - (x[2] - x[0]) * (y[1] - y[0]);
    if (d == 0) return f[0];
    const double b1 = ((px - x[0]) * (y[2] - y[0]) - (x[2] - x[0]) * (py - y[0])) / d;
    const double b2 = ((x[1] - x[0]) * (py - y[0]) - (px - x[0]) * (y[1] - y[0])) / d;
    return f[0] + b1 * (f[1] - f[0]) + b2 * (f[2] - f[0]);
  }
  void At(double px, double py, double* uo, double* vo) const {
    const double qq = std::max(Lerp(q, px, py), 1e-12);
    *uo = Lerp(u, px, py) / qq;
    *vo = Lerp(v, px, py) / qq;
  }
  static uint32_t Fixed(double t) {
    const double f = t * 65536;
    return std::fabs(f) < 4e18 ? Wrap(int64_t(f)) : 0;
  }
};

// The documented per-16-pixel scheme, evaluated in closed form for pixel x of a row whose
// first visible pixel is first and whose end is end.
// The exact values at the run ends come from the engine's planes (their own accuracy is tested
// against ExactPerspective on a floor below), so this compares the run scheme bit for bit.
void PerspectiveAt(const detail::PerspectivePlanes& e, int x, int y, int first, int end,
                   uint32_t* u, uint32_t* v) {
  const int start = first + (x - first) / 16 * 16, len = std::min(16, end - start), k = x - start;
  uint32_t u0, v0, u1, v1;
  e.At(start, y, &u0, &v0);
  e.At(start + len, y, &u1, &v1);
  auto step = [&](uint32_t a, uint32_t b) {
    return Wrap((int64_t(int32_t(b - a)) * (65536 / len)) >> 16);
  };
  *u = u0 + uint32_t(k) * step(u0, u1);
  *v = v0 + uint32_t(k) * step(v0, v1);
}

// The slow reference of one shaded mode.
void ReferenceShaded(Canvas& cv, const PixelTarget16& t, const ScreenVertex* p, Mode mode,
                     const ShadeInputs& in) {
  const bool texture = mode.Has(kFeatureTexture), chrome = mode.Has(kFeatureChrome);
  const bool bump = mode.Has(kFeatureBump), lightMap = mode.Has(kFeatureLightmap);
  const bool persp = mode.Has(kFeaturePerspective), phong = mode.Has(kFeaturePhong);
  bool phongLit = phong;
  for (int i = 0; i < 3; ++i) {
    const double n2 = double(p[i].normalX) * p[i].normalX + double(p[i].normalY) * p[i].normalY +
                      double(p[i].normalZ) * p[i].normalZ;
    if (n2 < double(1 << 10) * (1 << 10) * 1.0) phongLit = false;
  }
  // Channels: intensity, u, v, chrome u, chrome v, normal x, y, z (all, used or not).
  Channels ch[3];
  for (int i = 0; i < 3; ++i)
    ch[i] = {std::clamp(p[i].intensity, 0, 1 << 29),
             p[i].textureU,
             p[i].textureV,
             ChromeFixed(p[i].chromeU),
             ChromeFixed(p[i].chromeV),
             ClampN(p[i].normalX),
             ClampN(p[i].normalY),
             ClampN(p[i].normalZ)};
  detail::PerspectivePlanes exact;
  exact.Set(p[0], p[1], p[2]);
  const int32_t* table = PhongTable(in.phongExponent);
  ReferenceWalk(t, p, ch, [&](int x, int y, const std::vector<uint32_t>& a, int first, int end) {
    int64_t I = in.flatIntensity;
    if (mode.Has(kFeatureGouraud) || (phong && !phongLit)) I = int32_t(a[0]);
    if (phongLit)
      I = PhongIntensity(int32_t(a[0]), int32_t(a[5]), int32_t(a[6]), int32_t(a[7]), table);
    uint32_t u = a[1], v = a[2];
    if (persp) PerspectiveAt(exact, x, y, first, end, &u, &v);
    if (bump && in.bump) {
      const int cu = (u >> 16) & 255, rv = (v >> 16) & 255;
      const int h = in.bump[rv * 256 + cu], hr = in.bump[rv * 256 + ((cu + 1) & 255)],
                hd = in.bump[((rv + 1) & 255) * 256 + cu];
      I = ClampI(int32_t(I) + (2 * h - hr - hd) * (1 << 20));
    }
    if (lightMap && in.lightMap) I = (int32_t(I) >> 8) * in.luminance[in.lightMap[Texel(u, v)]];
    const uint32_t d = mode.Interpolated() && ((x + y) & 1) ? 1u << 22 : 0;
    auto level = [&](int64_t i) { return ((uint32_t(int32_t(i)) + d) >> 23) & 127; };
    auto pix = [&](int c, int64_t i) { return in.columns[c * 128 + level(i)]; };
    uint16_t out = pix(in.colour, I);
    if (texture) out = pix(in.texels[Texel(u, v)], I);
    if (chrome) {
      const uint32_t e = in.environment[Texel(a[3], a[4])];
      const uint16_t c = in.environmentLevels
                             ? pix(in.colour, ClampI(int32_t(I) + (int32_t(e) - 32) * (1 << 23)))
                             : pix(int(e), I);
      out = texture ? Avg(out, c, in.halfMask) : c;
    }
    if (mode.Has(kFeatureTransparent)) out = Avg(out, cv.at(x, y), in.halfMask);
    cv.at(x, y) = out;
  });
}

std::vector<Mode> ShadedModes() {
  std::vector<Mode> modes;
  for (int i = 0; i < kRenderModeCount; ++i) {
    const RenderModeRow& r = RenderModeTable()[i];
    if (ShadedFillerForMode(r.code)) modes.push_back({r.code, r.features});
  }
  return modes;
}

}  // namespace

TEST(ShadedFillers, EveryModeMatchesTheReferenceOnRandomTrianglesAndClips) {
  std::mt19937 rng(2024);
  const Maps maps(rng);
  const std::vector<uint16_t> columns = Columns();
  std::vector<uint16_t> rows(64 * 256);
  for (int l = 0; l < 64; ++l)
    for (int c = 0; c < 256; ++c) rows[l * 256 + c] = columns[c * 128 + l];
  const std::vector<Mode> modes = ShadedModes();
  ASSERT_EQ(modes.size(), 31u);  // 8, 12, 14..42
  std::uniform_int_distribution<int> xs(-40 * 65536, 140 * 65536), ys(-30, 110),
      is(-(1 << 27), (1 << 29) + (1 << 27)), uvs(-(600 << 16), 600 << 16),
      chromes(-(1 << 22) - 1000, (1 << 22) + 1000), normals(-2 * kNormalOne, 2 * kNormalOne),
      clipd(0, 30);
  std::uniform_real_distribution<double> zs(5, 500);
  int drawn = 0;
  for (int iter = 0; iter < 4000; ++iter) {
    const Mode mode = modes[iter % modes.size()];
    ScreenVertex v[3];
    for (auto& s : v) {
      s.screenX = xs(rng), s.screenY = ys(rng), s.intensity = is(rng);
      s.textureU = uvs(rng), s.textureV = uvs(rng);
      s.chromeU = chromes(rng), s.chromeV = chromes(rng);
      s.normalX = normals(rng), s.normalY = normals(rng), s.normalZ = normals(rng);
      s.cameraZ = iter % 13 == 0 ? -1 : zs(rng);  // now and then no perspective
    }
    if (iter % 7 == 0) v[1].screenY = v[0].screenY;
    if (iter % 17 == 0) v[2].normalX = v[2].normalY = v[2].normalZ = 0;  // Phong without normals
    ShadeInputs in;
    in.columns = columns.data();
    in.rows = rows.data();
    in.colour = uint8_t(rng());
    in.flatIntensity = mode.Has(kFeatureLambert) ? std::clamp(v[0].intensity, 0, 1 << 29) : 1 << 28;
    in.texels = maps.texels.data();
    in.bump = iter % 5 == 0 ? nullptr : maps.bump.data();
    in.lightMap = iter % 6 == 0 ? nullptr : maps.light.data();
    in.luminance = maps.luminance.data();
    in.environmentLevels = iter % 3 == 0;
    in.environment = in.environmentLevels ? maps.envLevels.data() : maps.env.data();
    in.phongExponent = int(rng() % 18);
    in.halfMask = iter % 2 ? Pixel555::kHalfMask : Pixel565::kHalfMask;
    const int l = clipd(rng), t = clipd(rng), r = 99 - clipd(rng), b = 79 - clipd(rng);
    const uint16_t background = uint16_t(rng());
    Canvas fast(100, 80, background), ref(100, 80, background);
    ShadedFillerForMode(mode.code)(fast.Target(l, t, r, b), v[0], v[1], v[2], in);
    ReferenceShaded(ref, ref.Target(l, t, r, b), v, mode, in);
    ASSERT_EQ(fast.px, ref.px) << "iteration " << iter << " mode " << mode.code;
    drawn += fast.px != Canvas(100, 80, background).px;
  }
  EXPECT_GT(drawn, 2000);  // most random triangles reach the clip rectangle
}

TEST(ShadedFillers, PhongIntensityIsExactPhongWithinItsPrecision) {
  std::mt19937 rng(7);
  std::uniform_real_distribution<double> comp(-1, 1), len(0.2, 3), cosines(-1, 1);
  for (int iter = 0; iter < 20000; ++iter) {
    const int k = 1 + iter % 16;
    const double c = cosines(rng), l = len(rng);
    double n[3] = {comp(rng), comp(rng), comp(rng)};
    const double nl = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
    if (nl < 1e-3) continue;
    // An interpolated normal of length l whose unnormalized cosine is c * l.
    int32_t fixed[3];
    for (int i = 0; i < 3; ++i) fixed[i] = int32_t(n[i] / nl * l * kNormalOne);
    const int32_t I = int32_t((1 + c * l) * (1 << 28));
    if (I < 0 || I > (1 << 29)) continue;
    const double cosine = std::clamp(c, -1.0, 1.0);
    const double exact = (1 + (cosine > 0 ? std::pow(cosine, k) : cosine)) * (1 << 28);
    const int32_t got = PhongIntensity(I, fixed[0], fixed[1], fixed[2], PhongTable(k));
    // Truncation to 1/1024 of the cosine, and the slope of cos^k (at most k) on it.
    ASSERT_LE(std::fabs(got - exact), (1 << 18) * (k + 0.1)) << iter;
  }
  // A normal shorter than 1/1024 keeps the Gouraud intensity.
  EXPECT_EQ(PhongIntensity(12345678, 100, 0, 0, PhongTable(1)), 12345678);
}

TEST(ShadedFillers, PerspectiveTextureStaysWithinItsErrorOfExactDivision) {
  // A floor: a square going into the distance, depth 10 at the bottom and 60 at the top,
  // projected with a focal length of 100 pixels; the texture repeats every 32 texels.
  Canvas cv(200, 140);
  std::vector<uint8_t> texels(65536);
  for (int i = 0; i < 65536; ++i) texels[i] = uint8_t(i & 255);  // texel (u, v) shows u
  std::vector<uint16_t> columns(256 * 128), rows(64 * 256);
  for (int c = 0; c < 256; ++c)
    for (int i = 0; i < 128; ++i) columns[c * 128 + i] = uint16_t(c);
  for (int i = 0; i < 64 * 256; ++i) rows[i] = uint16_t(i & 255);
  auto corner = [](double wx, double wz, int32_t u, int32_t v) {
    ScreenVertex s;
    const double wy = -11;  // the floor lies below the eye
    s.screenX = int32_t((100 + wx * 100 / wz) * 65536);
    s.screenY = int32_t(20 - wy * 100 / wz);
    s.textureU = u << 16, s.textureV = v << 16, s.cameraZ = wz;
    return s;
  };
  // Turned about the vertical, so that depth changes along every row too.
  const ScreenVertex a = corner(-6, 10, 0, 0), b = corner(14, 40, 200, 0),
                     c = corner(14, 90, 200, 200);
  ShadeInputs in;
  in.columns = columns.data();
  in.rows = rows.data();
  in.texels = texels.data();
  const ShadedFiller fill = ShadedFillerForMode(22);
  // One triangle of the floor: rows are whole, so its neighbour's exact mapping differs a little.
  fill(cv.Target(), a, b, c, in);
  const ScreenVertex plane[3] = {a, b, c};
  const ExactPerspective exact(plane);
  int checked = 0;
  double worst = 0, worstBound = 0;
  for (int y = 0; y < cv.h; ++y)
    for (int x = 0; x < cv.w; ++x) {
      double u, v;
      exact.At(x, y, &u, &v);
      if (u < 0 || u > 200 || v < 0 || v > 200 || cv.at(x, y) == 0) continue;
      // The documented bound at this pixel: 8 |(dq/dx) / q| |du/dx| texels, plus one for the
      // texel index that a fraction below the exact u can change.
      const double q = exact.Lerp(exact.q, x, y), dq = exact.Lerp(exact.q, x + 1, y) - q;
      double u1, v1;
      exact.At(x + 1, y, &u1, &v1);
      const double bound = 8 * std::fabs(dq / q) * std::fabs(u1 - u);
      const double got = cv.at(x, y);
      double diff = std::fabs(got - std::fmod(std::floor(u), 256));
      diff = std::min(diff, 256 - diff);
      ASSERT_LE(diff, 1 + 1.1 * bound) << x << "," << y;
      worst = std::max(worst, diff);
      worstBound = std::max(worstBound, bound);
      ++checked;
    }
  std::printf("perspective floor: %d pixels, worst %.2f texels, largest bound %.2f\n", checked,
              worst, worstBound);
  EXPECT_GT(checked, 1000);
  // An affine mapping of the same floor is far off: the perspective is what keeps it straight.
  Canvas affine(200, 140);
  std::vector<uint16_t> identity(256);
  for (int i = 0; i < 256; ++i) identity[i] = uint16_t(i);
  FillTexture16(affine.Target(), a, b, c, texels.data(), identity.data());
  int different = 0;
  for (int y = 0; y < cv.h; ++y)
    for (int x = 0; x < cv.w; ++x) different += std::abs(affine.at(x, y) - cv.at(x, y)) > 3;
  EXPECT_GT(different, 500);
}
