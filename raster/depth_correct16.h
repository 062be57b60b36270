// Perspective-correct texture coordinates (internal to raster/). 1/z, u/z and v/z are linear in
// screen space; they are set up once per triangle as planes over the pixel grid, with pixel
// (x, y) at screen position (x, y) as the vertices' screenX / 2^16 and screenY give it.
//
// Spans are cut into runs of kPerspectiveRun pixels from their first visible pixel. At the
// start of every run u and v are exact, u = (u/z) / (1/z) in double precision truncated to
// 16.16; within a run they step linearly towards the exact values at the next run's start:
// step = (u_next - u_start) * (65536 / len) >> 16 for a run of len pixels (one division per run,
// none per pixel). Error bound: on a run of L pixels the linear piece is off the exact curve by
// at most L^2 / 8 * max|u''|, and u'' = -2 (dq/dx) / q * du/dx (q = 1/z), so a pixel is within
//   8 * max|dq/dx / q| * max|du/dx| texels  (+ 1/65536 per pixel of step truncation)
// of exact perspective division; for a floor whose 1/z changes by under 1 % per pixel and whose
// texture moves under two texels per pixel that is below one texel.
//
// A vertex with a depth that is not positive (or not a number) has no perspective: the whole
// triangle then uses 1/z = 1, which is the affine mapping.
#pragma once

#include <cmath>
#include <cstdint>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "raster/pixel_target16.h"

namespace raster::detail {

constexpr int kPerspectiveRun = 16;

// 65536 / len for a run of len pixels, 1..16.
inline int64_t RunReciprocal(int len) {
  static constexpr int64_t kTable[kPerspectiveRun + 1] = {0,     65536, 32768, 21845, 16384, 13107,
                                                          10922, 9362,  8192,  7281,  6553,  5957,
                                                          5461,  5041,  4681,  4369,  4096};
  return kTable[len];
}

// A double as 16.16 fixed point, truncated toward zero and wrapped to 32 bits (the texel
// offsets mask the high bits away); values too large to convert become 0.
// f: the texel position already times 65536.
inline uint32_t FixedOf(double f) {
  if (!(f > -4.0e18 && f < 4.0e18)) return 0;
  return static_cast<uint32_t>(static_cast<uint64_t>(static_cast<int64_t>(f)));
}
inline uint32_t ToFixed16(double texels) { return FixedOf(texels * 65536.0); }

struct PerspectivePlanes {
  double ox = 0, oy = 0;          // origin: vertex a
  double q0 = 1, qx = 0, qy = 0;  // 1/z
  double u0 = 0, ux = 0, uy = 0;  // u/z, texels
  double v0 = 0, vx = 0, vy = 0;  // v/z

  void Set(const ScreenVertex& a, const ScreenVertex& b, const ScreenVertex& c) {
    const ScreenVertex* p[3] = {&a, &b, &c};
    double x[3], y[3], q[3], u[3], v[3];
    bool perspective = true;
    for (int i = 0; i < 3; ++i)
      if (!(p[i]->cameraZ > 0) || !std::isfinite(p[i]->cameraZ)) perspective = false;
    for (int i = 0; i < 3; ++i) {
      x[i] = p[i]->screenX / 65536.0;
      y[i] = p[i]->screenY;
      q[i] = perspective ? 1.0 / p[i]->cameraZ : 1.0;
      u[i] = p[i]->textureU / 65536.0 * q[i];
      v[i] = p[i]->textureV / 65536.0 * q[i];
    }
    ox = x[0], oy = y[0];
    const double x1 = x[1] - x[0], y1 = y[1] - y[0], x2 = x[2] - x[0], y2 = y[2] - y[0];
    const double det = x1 * y2 - x2 * y1;
    auto plane = [&](const double* f, double& f0, double& fx, double& fy) {
      f0 = f[0];
      fx = fy = 0;
      if (det == 0) return;
      fx = ((f[1] - f[0]) * y2 - (f[2] - f[0]) * y1) / det;
      fy = ((f[2] - f[0]) * x1 - (f[1] - f[0]) * x2) / det;
    };
    plane(q, q0, qx, qy);
    plane(u, u0, ux, uy);
    plane(v, v0, vx, vy);
  }

  // Exact u and v at pixel (x, y), 16.16 texels.
  void At(int32_t x, int32_t y, uint32_t* u, uint32_t* v) const {
    const double dx = x - ox, dy = y - oy;
    double q = q0 + qx * dx + qy * dy;
    // Pixels the fill rule takes just outside the triangle can extrapolate 1/z past zero.
    constexpr double kNearest = 1e-12;
    if (!(q > kNearest)) q = kNearest;
    const double inverse = 1.0 / q;
    *u = ToFixed16((u0 + ux * dx + uy * dy) * inverse);
    *v = ToFixed16((v0 + vx * dx + vy * dy) * inverse);
  }

  // At of the pixels (xa, y) and (xb, y) of one row, the same operations in two vector lanes,
  // so each result is bit for bit At's.
  void At2(int32_t xa, int32_t xb, int32_t y, uint32_t* u, uint32_t* v) const {
#if defined(__SSE2__)
    const __m128d dx = _mm_sub_pd(_mm_set_pd(double(xb), double(xa)), _mm_set1_pd(ox));
    const __m128d dy = _mm_set1_pd(y - oy);
    auto linear = [&](double f0, double fx, double fy) {
      return _mm_add_pd(_mm_add_pd(_mm_set1_pd(f0), _mm_mul_pd(_mm_set1_pd(fx), dx)),
                        _mm_mul_pd(_mm_set1_pd(fy), dy));
    };
    // max(q, nearest) is nearest where q is not above it or not a number, as in At.
    const __m128d q = _mm_max_pd(linear(q0, qx, qy), _mm_set1_pd(1e-12));
    const __m128d inverse = _mm_div_pd(_mm_set1_pd(1.0), q);
    const __m128d scale = _mm_set1_pd(65536.0);
    const __m128d fu = _mm_mul_pd(_mm_mul_pd(linear(u0, ux, uy), inverse), scale);
    const __m128d fv = _mm_mul_pd(_mm_mul_pd(linear(v0, vx, vy), inverse), scale);
    // Inside the 32-bit range the packed truncation is ToFixed16's; elsewhere each lane goes
    // through ToFixed16 itself.
    const __m128d low = _mm_set1_pd(-2147483649.0), high = _mm_set1_pd(2147483648.0);
    const __m128d inside = _mm_and_pd(_mm_and_pd(_mm_cmpgt_pd(fu, low), _mm_cmplt_pd(fu, high)),
                                      _mm_and_pd(_mm_cmpgt_pd(fv, low), _mm_cmplt_pd(fv, high)));
    if (_mm_movemask_pd(inside) == 3) {
      const __m128i iu = _mm_cvttpd_epi32(fu), iv = _mm_cvttpd_epi32(fv);
      u[0] = static_cast<uint32_t>(_mm_cvtsi128_si32(iu));
      u[1] = static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_srli_si128(iu, 4)));
      v[0] = static_cast<uint32_t>(_mm_cvtsi128_si32(iv));
      v[1] = static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_srli_si128(iv, 4)));
      return;
    }
    alignas(16) double su[2], sv[2];
    _mm_store_pd(su, fu);
    _mm_store_pd(sv, fv);
    for (int i = 0; i < 2; ++i) {
      u[i] = FixedOf(su[i]);
      v[i] = FixedOf(sv[i]);
    }
#else
    At(xa, y, &u[0], &v[0]);
    At(xb, y, &u[1], &v[1]);
#endif
  }
};

// At of the four pixels (xs[i], y), in four AVX2 lanes with the same operations (and no fused
// multiply-add), for processors that have AVX2 (PerspectiveHasAvx2).
void At4Avx2(const PerspectivePlanes& planes, const int32_t* xs, int32_t y, uint32_t* u,
             uint32_t* v);
bool PerspectiveHasAvx2();

// The per-pixel step of a run of len pixels from a to b (16.16, wrapped).
inline uint32_t RunStep(uint32_t a, uint32_t b, int len) {
  const int64_t difference = static_cast<int32_t>(b - a);
  return static_cast<uint32_t>(static_cast<uint64_t>((difference * RunReciprocal(len)) >> 16));
}

}  // namespace raster::detail
