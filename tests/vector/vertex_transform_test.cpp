#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "vector/vertex_transform.h"

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kTiny = 4.9e-324;  // the smallest subnormal

using Form = void (*)(NVertex*, uint32_t, uint32_t, const NVertexTransform&);

struct Chrome {
  int32_t table[1025];
  Chrome() {
    for (int j = 0; j < 1025; ++j) table[j] = 1000 + 7 * j;  // every entry tells its index
  }
};

// The identity view with a 640 x 480 projection, everything computed.
NVertexTransform Plain(const Chrome& chrome) {
  NVertexTransform t{};
  t.view = NMatrix4::Identity();
  t.light = NVector3(0, 0, 1);
  t.centreX = int64_t(320) << 16, t.centreY = 240;
  t.scaleX = 256.0 * 65536.0, t.scaleY = 256.0;
  t.distanceX = t.distanceY = 1.0;
  t.chromeTable = chrome.table;
  t.normals = t.shading = true;
  return t;
}

// Ordinary values most of the time, and now and then the ones files and projections can also
// hold: zeros of both signs, subnormals, infinities, NaN, and the edges of the conversions.
double Value(std::mt19937_64& rng, double range) {
  static const double special[] = {0.0,
                                   -0.0,
                                   kTiny,
                                   -kTiny,
                                   kInf,
                                   -kInf,
                                   kNaN,
                                   1e300,
                                   -1e300,
                                   1.0,
                                   -1.0,
                                   1e-300,
                                   9.2233720368547758e18,  // 2^63
                                   -9.2233720368547758e18,
                                   9.2233720368547748e18,
                                   2147483648.0};
  if (rng() % 16 == 0) return special[rng() % (sizeof(special) / sizeof(special[0]))];
  return std::uniform_real_distribution<double>(-range, range)(rng);
}

// Vertices with every byte set at random, so that a field written where it must not be (or
// left where it must be written) shows in a comparison of whole records.
std::vector<NVertex> RandomVertices(std::mt19937_64& rng, size_t n) {
  std::vector<NVertex> v(n);
  for (NVertex& x : v) {
    uint64_t words[sizeof(NVertex) / 8];
    for (uint64_t& w : words) w = rng();
    std::memcpy(&x, words, sizeof x);
    x.position = NVector3(Value(rng, 500), Value(rng, 500), Value(rng, 500));
    x.normal = NVector3(Value(rng, 1.2), Value(rng, 1.2), Value(rng, 1.2));
  }
  return v;
}

NVertexTransform RandomTransform(std::mt19937_64& rng, const Chrome& chrome) {
  NVertexTransform t = Plain(chrome);
  for (int i = 0; i < 12; ++i) t.view.m[i] = Value(rng, i % 4 == 3 ? 300 : 1.5);
  t.light = NVector3(Value(rng, 1), Value(rng, 1), Value(rng, 1));
  const int64_t centres[] = {0, int64_t(320) << 16, 240, INT64_MAX, INT64_MIN, -5};
  t.centreX = rng() % 2 ? centres[rng() % 6] : int64_t(rng());
  t.centreY = rng() % 2 ? centres[rng() % 6] : int64_t(rng());
  t.scaleX = Value(rng, 3e7), t.scaleY = Value(rng, 500);
  t.distanceX = Value(rng, 3), t.distanceY = Value(rng, 3);
  return t;
}

// Runs both forms on copies of the vertices over [begin, end) and compares the whole arrays.
void ExpectFormsAgree(const std::vector<NVertex>& in, uint32_t begin, uint32_t end,
                      const NVertexTransform& t) {
  std::vector<NVertex> scalar = in, lanes = in;
  TransformVerticesScalar(scalar.data(), begin, end, t);
  TransformVerticesLanes(lanes.data(), begin, end, t);
  for (size_t i = 0; i < in.size(); ++i) {
    ASSERT_EQ(0, std::memcmp(&scalar[i], &lanes[i], sizeof(NVertex)))
        << "vertex " << i << " of [" << begin << ", " << end << "), position (" << in[i].position.x
        << ", " << in[i].position.y << ", " << in[i].position.z << "), normals " << t.normals
        << ", shading " << t.shading;
    if (i < begin || i >= end) {
      ASSERT_EQ(0, std::memcmp(&in[i], &lanes[i], sizeof(NVertex))) << "vertex " << i;
    }
  }
}

class VertexLanes : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!VertexTransformHasLanes()) GTEST_SKIP() << "this processor has no AVX-512 F and DQ";
  }
  Chrome chrome;
};

TEST_F(VertexLanes, MatchScalarOnRandomVerticesAndViewsWithEveryFlag) {
  std::mt19937_64 rng(16);
  for (int round = 0; round < 400; ++round) {
    NVertexTransform t = RandomTransform(rng, chrome);
    t.normals = round & 1, t.shading = round & 2;
    ExpectFormsAgree(RandomVertices(rng, 37), 0, 37, t);
    if (HasFatalFailure()) return;
  }
}

// Camera depths at and around 0 and the near plane, with distances that make the divisor zero,
// negative or subnormal.
TEST_F(VertexLanes, MatchScalarAroundTheCamera) {
  const double zs[] = {-1e-300,
                       -kTiny,
                       -0.0,
                       0.0,
                       kTiny,
                       1e-300,
                       std::nextafter(1.0, 0.0),
                       1.0,
                       std::nextafter(1.0, 2.0),
                       -1.0,
                       1e300,
                       kInf,
                       -kInf,
                       kNaN};
  const double distances[] = {1.0, 0.0, -1.0, -kTiny, -1e-300, kInf};
  std::mt19937_64 rng(3);
  std::vector<NVertex> v = RandomVertices(rng, sizeof(zs) / sizeof(zs[0]) * 3);
  for (size_t i = 0; i < v.size(); ++i)
    v[i].position = NVector3(i % 3 == 0 ? 0.0 : i % 3 == 1 ? 2.5 : -1e10, -3.0, zs[i / 3]);
  for (int flags = 0; flags < 4; ++flags)
    for (double d : distances) {
      NVertexTransform t = Plain(chrome);
      t.normals = flags & 1, t.shading = flags & 2;
      t.distanceX = d, t.distanceY = -d;
      ExpectFormsAgree(v, 0, uint32_t(v.size()), t);
      if (HasFatalFailure()) return;
    }
}

// Ranges of every length up to two lane groups, from offsets that are not lane multiples:
// only their own vertices change.
TEST_F(VertexLanes, RangesOfAnyStartAndLength) {
  std::mt19937_64 rng(5);
  const std::vector<NVertex> v = RandomVertices(rng, 60);
  NVertexTransform t = RandomTransform(rng, chrome);
  for (uint32_t begin : {0u, 1u, 3u, 7u, 8u, 9u, 13u})
    for (uint32_t n = 0; n <= 17; ++n) {
      ExpectFormsAgree(v, begin, begin + n, t);
      if (HasFatalFailure()) return;
    }
  ExpectFormsAgree(v, 5, 60, t);
  ExpectFormsAgree(v, 10, 4, t);  // an empty range the wrong way round
}

// What each form writes, case by case: saturation at both ends, NaN, the screen fields left
// alone at and behind the camera, and the chrome index clamped to the table.
TEST(VertexTransform, WritesTheSaturatedFields) {
  constexpr int32_t kKept = 0x5A5A5A5A;
  constexpr int32_t kCentreX = 320 << 16;
  struct Case {
    NVector3 position, normal;
    bool front;  // screen fields written
    int32_t screenX, screenY;
    int chromeU, chromeV;  // table indices
    int32_t intensity;
  };
  const Case cases[] = {
      {{1, 2, 3}, {0.5, 0, 1}, true, kCentreX + 4194304, 240 + 128, 768, 512, 1 << 29},
      {{1e300, -1e300, 1}, {1e300, -1e300, -1}, true, INT32_MAX, INT32_MIN, 1024, 0, 0},
      {{5, 5, kTiny}, {2, -3, 1e300}, true, kCentreX + 83886080, 240 + 1280, 1024, 0, INT32_MAX},
      {{5, 5, 0.0}, {0, 0, -1e300}, false, 0, 0, 512, 512, INT32_MIN},
      {{5, 5, -0.0}, {kNaN, 0, 0}, false, 0, 0, 512, 512, 1 << 28},
      {{5, 5, -2}, {0, 0, 0}, false, 0, 0, 512, 512, 1 << 28},
  };
  const Chrome chrome;
  NVertex kept;
  std::memset(&kept, 0x5A, sizeof kept);
  const Form forms[] = {TransformVerticesScalar, TransformVertices};
  for (Form form : forms)
    for (int flags = 0; flags < 4; ++flags) {
      std::vector<NVertex> v(sizeof(cases) / sizeof(cases[0]), kept);
      for (size_t i = 0; i < v.size(); ++i)
        v[i].position = cases[i].position, v[i].normal = cases[i].normal;
      NVertexTransform t = Plain(chrome);
      t.normals = flags & 1, t.shading = flags & 2;
      form(v.data(), 0, uint32_t(v.size()), t);
      for (size_t i = 0; i < v.size(); ++i) {
        SCOPED_TRACE(testing::Message() << "case " << i << ", flags " << flags
                                        << (form == TransformVertices ? ", dispatched" : ""));
        const Case& c = cases[i];
        EXPECT_EQ(v[i].camera.x, c.position.x);
        EXPECT_EQ(v[i].camera.y, c.position.y);
        EXPECT_EQ(v[i].camera.z, c.position.z);
        EXPECT_EQ(v[i].screenX, c.front ? c.screenX : kKept);
        EXPECT_EQ(v[i].screenY, c.front ? c.screenY : kKept);
        EXPECT_EQ(v[i].chromeU, t.normals ? chrome.table[c.chromeU] : kKept);
        EXPECT_EQ(v[i].chromeV, t.normals ? chrome.table[c.chromeV] : kKept);
        EXPECT_EQ(t.normals,
                  0 != std::memcmp(&v[i].cameraNormal, &kept.cameraNormal, sizeof(NVector3)));
        EXPECT_EQ(v[i].intensity, t.shading ? c.intensity : kKept);
        EXPECT_EQ(v[i].depth, kKept);
        EXPECT_EQ(v[i].textureU, kKept);
      }
    }
}

}  // namespace
