// The vector and clip-free paths of the fillers against their plain forms: the perspective
// lanes (two, and four with AVX2) against At, the Phong lanes (SSE2 and, where the processor has
// it, AVX2) against PhongIntensity, and edges walked without a test per pixel against a walk that
// tests every pixel against the clip.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

#include "raster/edge_set.h"
#include "raster/depth_correct16.h"
#include "raster/phong16.h"
#include "raster/pixel_target16.h"
#include "raster/wireframe16.h"
#include "scene/mesh_records.h"

using namespace raster;

namespace {

TEST(FastPaths, PerspectiveLanesEqualAtBitForBit) {
  // Planes from ordinary floors to hostile ones: coordinates past 32 bits (the wrapped
  // fallback), 1/z crossing zero, infinities and not-a-number values.
  constexpr double kInf = std::numeric_limits<double>::infinity();
  const double kNan = std::nan("");
  struct Case {
    double q0, qx, qy, u0, ux, uy, v0, vx, vy;
  } cases[] = {
      {0.01, 1e-5, 2e-5, 1.0, 0.02, 0.01, 2.0, -0.01, 0.03},
      {1.0, 0.0, 0.0, 100.0, 1.5, -2.5, -40.0, 0.25, 3.0},
      {1e-6, 1e-9, 0.0, 5e3, 10.0, 1.0, 5e3, -10.0, 2.0},  // beyond 2^31 in 16.16
      {-0.01, 1e-4, 1e-4, 3.0, 0.1, 0.2, 4.0, 0.3, 0.4},   // 1/z through zero
      {1.0, 0.0, 0.0, 1e30, 1e25, 0.0, -1e30, 0.0, 1e25},  // too large to convert
      {kNan, 0.0, 0.0, 1.0, 1.0, 1.0, 1.0, 1.0, 1.0},
      {1.0, 0.0, 0.0, kInf, 0.0, 0.0, -kInf, 0.0, 0.0},
      {1.0, 0.0, 0.0, kNan, 1.0, 0.0, 1.0, kNan, 0.0},
  };
  std::mt19937 rng(5);
  std::uniform_int_distribution<int32_t> xs(-5000, 5000);
  for (const Case& c : cases) {
    detail::PerspectivePlanes p;
    p.ox = 3.5, p.oy = -2;
    p.q0 = c.q0, p.qx = c.qx, p.qy = c.qy;
    p.u0 = c.u0, p.ux = c.ux, p.uy = c.uy;
    p.v0 = c.v0, p.vx = c.vx, p.vy = c.vy;
    for (int i = 0; i < 400; ++i) {
      const int32_t xa = xs(rng), xb = xs(rng), y = xs(rng);
      uint32_t u[2], v[2], ua, va, ub, vb;
      p.At2(xa, xb, y, u, v);
      p.At(xa, y, &ua, &va);
      p.At(xb, y, &ub, &vb);
      ASSERT_EQ(u[0], ua) << xa << "," << y;
      ASSERT_EQ(v[0], va) << xa << "," << y;
      ASSERT_EQ(u[1], ub) << xb << "," << y;
      ASSERT_EQ(v[1], vb) << xb << "," << y;
      if (detail::PerspectiveHasAvx2()) {
        const int32_t xs4[4] = {xa, xb, xs(rng), xs(rng)};
        uint32_t u4[4], v4[4];
        detail::At4Avx2(p, xs4, y, u4, v4);
        for (int k = 0; k < 4; ++k) {
          uint32_t ue, ve;
          p.At(xs4[k], y, &ue, &ve);
          ASSERT_EQ(u4[k], ue) << xs4[k] << "," << y;
          ASSERT_EQ(v4[k], ve) << xs4[k] << "," << y;
        }
      }
    }
  }
}

TEST(FastPaths, PhongLanesEqualPhongIntensity) {
  std::mt19937 rng(9);
  std::uniform_int_distribution<int32_t> is(-(1 << 27), (1 << 29) + (1 << 27)),
      ns(-2 * kNormalOne, 2 * kNormalOne), tiny(-600, 600), any;
  std::vector<bool> forms = {false};
  if (PhongHasAvx2()) forms.push_back(true);
  for (bool avx2 : forms)
    for (int iter = 0; iter < 3000; ++iter) {
      const int32_t* table = PhongTable(iter % 17);
      uint32_t start[4], step[4];
      for (int c = 0; c < 4; ++c) {
        // Now and then normals too short for Phong, or any 32-bit values at all.
        const int kind = iter % 5;
        start[c] = uint32_t(c == 0      ? is(rng)
                            : kind == 3 ? tiny(rng)
                            : kind == 4 ? any(rng)
                                        : ns(rng));
        step[c] = uint32_t(kind == 4 ? any(rng) : (c == 0 ? is(rng) : ns(rng)) / 64);
      }
      const int n = 8 * (1 + iter % (kMaxPhongRun / 8));
      int32_t index[kMaxPhongRun], interpolated[kMaxPhongRun];
      const bool allLong = PhongIndices(start, step, n, index, interpolated, avx2);
      bool anyShort = false;
      for (int k = 0; k < n; ++k) {
        const uint32_t at[4] = {start[0] + uint32_t(k) * step[0], start[1] + uint32_t(k) * step[1],
                                start[2] + uint32_t(k) * step[2], start[3] + uint32_t(k) * step[3]};
        const int32_t want =
            PhongIntensity(int32_t(at[0]), int32_t(at[1]), int32_t(at[2]), int32_t(at[3]), table);
        ASSERT_EQ(PhongResolve(index[k], interpolated[k], table), want)
            << "iteration " << iter << " pixel " << k << (avx2 ? " avx2" : " sse2");
        anyShort = anyShort || index[k] < 0;
      }
      ASSERT_EQ(allLong, !anyShort) << iter;
    }
}

// The edge walk with every pixel tested against the clip.
void ReferenceEdge(const PixelTarget16& t, const ScreenVertex& a, const ScreenVertex& b,
                   uint16_t value, WireStyle style, uint16_t halfMask) {
  auto plot = [&](int64_t x, int64_t y, int weight) {
    if (x < t.clipLeft || x > t.clipRight || y < t.clipTop || y > t.clipBottom) return;
    uint16_t& p = t.pixels[y * t.pitchPixels + x];
    if (style == WireStyle::kSolid) p = value;
    if (style == WireStyle::kBlend) p = Average16(value, p, halfMask);
    if (style == WireStyle::kSoft && weight > 0) p = MixWeighted16(p, value, weight, halfMask);
  };
  const int64_t x0 = a.screenX, x1 = b.screenX, y0 = a.screenY, y1 = b.screenY;
  const int64_t dx = x1 - x0, dy = y1 - y0;
  if (std::abs(dx) >= std::abs(dy) * 65536) {
    const int64_t c0 = x0 >> 16, c1 = x1 >> 16;
    if (c0 == c1) return;
    const int64_t dir = c1 > c0 ? 1 : -1;
    const int64_t slope = dy * (int64_t(1) << 32) / dx;
    for (int64_t c = c0; c != c1; c += dir) {
      const int64_t yf = (y0 << 16) + ((((c << 16) - x0) * slope) >> 16);
      if (style == WireStyle::kSoft) {
        const int f = int((yf >> 8) & 255);
        plot(c, yf >> 16, 256 - f);
        plot(c, (yf >> 16) + 1, f);
      } else {
        plot(c, (yf + 0x8000) >> 16, 256);
      }
    }
  } else {
    const int64_t dir = dy > 0 ? 1 : -1;
    const int64_t slope = dx / std::abs(dy);
    for (int64_t r = y0; r != y1; r += dir) {
      const int64_t xf = x0 + (r - y0) * dir * slope;
      if (style == WireStyle::kSoft) {
        const int f = int((xf >> 8) & 255);
        plot(xf >> 16, r, 256 - f);
        plot((xf >> 16) + 1, r, f);
      } else {
        plot(xf >> 16, r, 256);
      }
    }
  }
}

TEST(FastPaths, EdgesEqualTheirPerPixelClippedWalk) {
  std::mt19937 rng(77);
  // Edges mostly inside, across and outside the clip, every direction and style.
  std::uniform_int_distribution<int32_t> xs(-20 * 65536, 100 * 65536), ys(-20, 80), clipd(0, 25);
  constexpr int kW = 80, kH = 60;
  for (int iter = 0; iter < 6000; ++iter) {
    const WireStyle style = WireStyle(iter % 3);
    const uint16_t halfMask = iter % 2 ? Pixel555::kHalfMask : Pixel565::kHalfMask;
    ScreenVertex a, b;
    a.screenX = xs(rng), a.screenY = ys(rng), b.screenX = xs(rng), b.screenY = ys(rng);
    if (iter % 4 == 0) b.screenY = a.screenY;                           // horizontal
    if (iter % 9 == 0) b.screenX = a.screenX + int32_t(rng() % 65536);  // vertical
    std::vector<uint16_t> fast(kW * kH), ref;
    for (auto& p : fast) p = uint16_t(rng());
    ref = fast;
    auto target = [&](std::vector<uint16_t>& px) {
      PixelTarget16 t;
      t.pixels = px.data();
      t.pitchPixels = t.width = kW;
      t.height = kH;
      return t;
    };
    PixelTarget16 tf = target(fast), tr = target(ref);
    tf.clipLeft = tr.clipLeft = clipd(rng);
    tf.clipTop = tr.clipTop = clipd(rng);
    tf.clipRight = tr.clipRight = kW - 1 - clipd(rng);
    tf.clipBottom = tr.clipBottom = kH - 1 - clipd(rng);
    if (iter % 5 == 0)  // the whole frame: most edges then take the walk without tests
      tf.clipLeft = tr.clipLeft = tf.clipTop = tr.clipTop = 0, tf.clipRight = tr.clipRight = kW - 1,
      tf.clipBottom = tr.clipBottom = kH - 1;
    const uint16_t value = uint16_t(rng());
    DrawEdge16(tf, a, b, value, style, halfMask);
    ReferenceEdge(tr, a, b, value, style, halfMask);
    ASSERT_EQ(fast, ref) << "iteration " << iter;
  }
}

TEST(FastPaths, EdgeSetNeverLosesAnEdgeAndGrowsForCrowdedFrames) {
  // Vertex records side by side as a mesh's are, edges between neighbours: far more than the
  // first table holds.
  constexpr int kEdges = 200000;
  std::vector<NVertex> records(kEdges + 1);
  auto vertex = [&](int i) { return static_cast<const void*>(&records[size_t(i)]); };
  EdgeSet set;
  for (int frame = 0; frame < 6; ++frame) {
    set.NewFrame();
    for (int i = 0; i < kEdges; ++i)
      ASSERT_TRUE(set.FirstTime(vertex(i), vertex(i + 1))) << "frame " << frame << " edge " << i;
    int repeats = 0;
    for (int i = 0; i < kEdges; ++i) repeats += !set.FirstTime(vertex(i + 1), vertex(i));
    // A crowded table draws some edges again; once grown it knows every edge of the frame.
    if (frame >= 4) {
      EXPECT_EQ(repeats, kEdges) << "frame " << frame;
    }
    EXPECT_GT(repeats, 0);
  }
}

}  // namespace
