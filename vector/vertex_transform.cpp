#include "vector/vertex_transform.h"

#include <cstddef>
#include <cstdint>

#include "vector/saturate.h"

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#define NERIX_VERTEX_LANES 1
// g++ 12 takes the undefined registers inside its own AVX-512 intrinsics for uninitialised
// values of this file's.
#pragma GCC diagnostic ignored "-Wuninitialized"
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

// The vector form must round exactly as the scalar one: a multiply and an add fused into one
// instruction (which the AVX-512 target allows) would round once instead of twice.
#pragma GCC optimize("fp-contract=off")

namespace {

using vector_math::AddSat;
using vector_math::Sat32;
using vector_math::TruncSat64;

constexpr double kIntensityOne = 268435456.0;  // 2^28
constexpr int64_t kChromeMiddle = 512;
constexpr int64_t kChromeLast = 1024;

// The chrome-table entry of one camera-space normal component. The index is clamped as a
// whole: a component so large that its truncation saturates lands on the last entry rather
// than wrapping past it.
int32_t Chrome(const int32_t* table, double component) {
  int64_t t = TruncSat64(component * 512.0);
  t = t < -kChromeLast ? -kChromeLast : t > kChromeLast ? kChromeLast : t;
  int64_t j = kChromeMiddle + t;
  if (j < 0) j = 0;
  if (j > kChromeLast) j = kChromeLast;
  return table[j];
}

}  // namespace

void TransformVerticesScalar(NVertex* vertices, uint32_t begin, uint32_t end,
                             const NVertexTransform& t) {
  const NMatrix4& view = t.view;
  NVertex* v = vertices + begin;
  for (uint32_t i = begin; i < end; ++i, ++v) {
    // Component by component: a copy of the whole vector, built on the stack by the
    // compiler, is read back before its stores can be forwarded, a stall on every vertex.
    const NVector3 c = view.TransformPoint(v->position);
    v->camera.x = c.x;
    v->camera.y = c.y;
    v->camera.z = c.z;
    if (t.normals) {
      const NVector3 cn = view.RotateDirection(v->normal);
      v->cameraNormal.x = cn.x;
      v->cameraNormal.y = cn.y;
      v->cameraNormal.z = cn.z;
      v->chromeU = Chrome(t.chromeTable, cn.x);
      v->chromeV = Chrome(t.chromeTable, cn.y);
    }
    if (t.shading) {
      const int64_t lit = TruncSat64(Dot(t.light, v->normal) * kIntensityOne);
      v->intensity = Sat32(AddSat(lit, int64_t(1) << 28));
    }
    if (c.z > 0) {
      v->screenX = Sat32(AddSat(TruncSat64(c.x * t.scaleX / (c.z + t.distanceX)), t.centreX));
      v->screenY = Sat32(AddSat(TruncSat64(c.y * t.scaleY / (c.z + t.distanceY)), t.centreY));
    }
  }
}

#if defined(NERIX_VERTEX_LANES)

bool VertexTransformHasLanes() {
  static const bool has = __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512dq");
  return has;
}

namespace {

#define NERIX_LANES __attribute__((target("avx512f,avx512dq")))

// Each vertex is one 128-byte record; eight of them are read as eight rows of their first 64
// bytes (position, normal, and two doubles not used) and transposed into one vector per
// component, and written back as the transpose of one vector per field of the 64 bytes from
// the camera position on. The rows are read whole: a masked read that misses the cache costs
// several times a plain one, and the record always holds the 64 bytes.
static_assert(sizeof(NVertex) == 128, "vertex record is two cache lines");
static_assert(offsetof(NVertex, normal) == offsetof(NVertex, position) + 24, "normal follows");
static_assert(offsetof(NVertex, camera) == 48 && offsetof(NVertex, screenX) == 72 &&
                  offsetof(NVertex, screenY) == 76 && offsetof(NVertex, cameraNormal) == 80 &&
                  offsetof(NVertex, intensity) == 104 && offsetof(NVertex, depth) == 108,
              "the written fields are the 64 bytes from the camera position");
static_assert(offsetof(NVertex, chromeV) == offsetof(NVertex, chromeU) + 4, "chrome pair");

constexpr uint32_t kPrefetchAhead = 64;  // vertices; 8 KB

// Rows r[0..7] to columns, in place: r[i][j] becomes r[j][i].
NERIX_LANES inline void Transpose8(__m512d r[8]) {
  const __m512d t0 = _mm512_unpacklo_pd(r[0], r[1]), t1 = _mm512_unpackhi_pd(r[0], r[1]);
  const __m512d t2 = _mm512_unpacklo_pd(r[2], r[3]), t3 = _mm512_unpackhi_pd(r[2], r[3]);
  const __m512d t4 = _mm512_unpacklo_pd(r[4], r[5]), t5 = _mm512_unpackhi_pd(r[4], r[5]);
  const __m512d t6 = _mm512_unpacklo_pd(r[6], r[7]), t7 = _mm512_unpackhi_pd(r[6], r[7]);
  const __m512d u0 = _mm512_shuffle_f64x2(t0, t2, 0x88), u1 = _mm512_shuffle_f64x2(t0, t2, 0xDD);
  const __m512d u2 = _mm512_shuffle_f64x2(t1, t3, 0x88), u3 = _mm512_shuffle_f64x2(t1, t3, 0xDD);
  const __m512d u4 = _mm512_shuffle_f64x2(t4, t6, 0x88), u5 = _mm512_shuffle_f64x2(t4, t6, 0xDD);
  const __m512d u6 = _mm512_shuffle_f64x2(t5, t7, 0x88), u7 = _mm512_shuffle_f64x2(t5, t7, 0xDD);
  r[0] = _mm512_shuffle_f64x2(u0, u4, 0x88);
  r[4] = _mm512_shuffle_f64x2(u0, u4, 0xDD);
  r[2] = _mm512_shuffle_f64x2(u1, u5, 0x88);
  r[6] = _mm512_shuffle_f64x2(u1, u5, 0xDD);
  r[1] = _mm512_shuffle_f64x2(u2, u6, 0x88);
  r[5] = _mm512_shuffle_f64x2(u2, u6, 0xDD);
  r[3] = _mm512_shuffle_f64x2(u3, u7, 0x88);
  r[7] = _mm512_shuffle_f64x2(u3, u7, 0xDD);
}

// TruncSat64 in lanes: the conversion gives INT64_MIN for every value out of range, which is
// right below the range; above it and for NaN the scalar answers are put in.
NERIX_LANES inline __m512i TruncSat64Lanes(__m512d v) {
  __m512i r = _mm512_cvttpd_epi64(v);
  r = _mm512_mask_mov_epi64(
      r, _mm512_cmp_pd_mask(v, _mm512_set1_pd(9.2233720368547748e18), _CMP_GE_OQ),
      _mm512_set1_epi64(INT64_MAX));
  return _mm512_maskz_mov_epi64(_mm512_cmp_pd_mask(v, v, _CMP_ORD_Q), r);
}

// Sat32(AddSat(a, b)) in lanes, as 64-bit lanes holding the 32-bit result.
NERIX_LANES inline __m512i AddSat32Lanes(__m512i a, __m512i b) {
  __m512i s = _mm512_add_epi64(a, b);
  // Overflow where a and b share a sign the sum lacks; it saturates toward a's sign.
  const __m512i wrong = _mm512_and_si512(_mm512_xor_si512(a, s), _mm512_xor_si512(b, s));
  const __mmask8 over = _mm512_movepi64_mask(wrong);
  s = _mm512_mask_mov_epi64(
      s, over, _mm512_xor_si512(_mm512_srai_epi64(a, 63), _mm512_set1_epi64(INT64_MAX)));
  s = _mm512_min_epi64(s, _mm512_set1_epi64(INT32_MAX));
  return _mm512_max_epi64(s, _mm512_set1_epi64(INT32_MIN));
}

// The chrome-table entries of eight components, as Chrome does them.
NERIX_LANES inline __m256i ChromeLanes(const int32_t* table, __m512d component) {
  __m512i j = TruncSat64Lanes(_mm512_mul_pd(component, _mm512_set1_pd(512.0)));
  j = _mm512_min_epi64(_mm512_max_epi64(j, _mm512_set1_epi64(-kChromeLast)),
                       _mm512_set1_epi64(kChromeLast));
  j = _mm512_add_epi64(j, _mm512_set1_epi64(kChromeMiddle));
  j = _mm512_min_epi64(_mm512_max_epi64(j, _mm512_setzero_si512()), _mm512_set1_epi64(kChromeLast));
  return _mm512_i64gather_epi32(j, table, 4);
}

// One row's three products summed left to right, as NMatrix4 does them.
NERIX_LANES inline __m512d Row(const double* m, __m512d x, __m512d y, __m512d z) {
  const __m512d xy =
      _mm512_add_pd(_mm512_mul_pd(_mm512_set1_pd(m[0]), x), _mm512_mul_pd(_mm512_set1_pd(m[1]), y));
  return _mm512_add_pd(xy, _mm512_mul_pd(_mm512_set1_pd(m[2]), z));
}

// Vertices [0, n) of v, n at most 8; the lanes of missing vertices are computed from zeros
// and never written.
NERIX_LANES inline void TransformEight(NVertex* v, unsigned n, const NVertexTransform& t) {
  __m512d r[8];
  for (unsigned k = 0; k < 8; ++k)
    r[k] = k < n ? _mm512_loadu_pd(&v[k].position.x) : _mm512_setzero_pd();
  Transpose8(r);
  const __m512d px = r[0], py = r[1], pz = r[2], nx = r[3], ny = r[4], nz = r[5];
  const double* m = t.view.m;

  __m512d out[8];
  out[0] = _mm512_add_pd(Row(m, px, py, pz), _mm512_set1_pd(m[3]));
  out[1] = _mm512_add_pd(Row(m + 4, px, py, pz), _mm512_set1_pd(m[7]));
  out[2] = _mm512_add_pd(Row(m + 8, px, py, pz), _mm512_set1_pd(m[11]));
  const __m512d cx = out[0], cy = out[1], cz = out[2];

  // Dwords of the 64 bytes from the camera position: camera 0-5, screen 6-7, camera normal
  // 8-13, intensity 14; depth (15) is never written.
  uint32_t fields = 0x003F;
  __m512i chrome = _mm512_setzero_si512();
  if (t.normals) {
    out[4] = Row(m, nx, ny, nz);
    out[5] = Row(m + 4, nx, ny, nz);
    out[6] = Row(m + 8, nx, ny, nz);
    const __m512i u = _mm512_cvtepu32_epi64(ChromeLanes(t.chromeTable, out[4]));
    const __m512i w = _mm512_cvtepu32_epi64(ChromeLanes(t.chromeTable, out[5]));
    chrome = _mm512_or_si512(u, _mm512_slli_epi64(w, 32));
    fields |= 0x3F00;
  } else {
    out[4] = out[5] = out[6] = _mm512_setzero_pd();
  }
  if (t.shading) {
    const __m512d dot = Row(&t.light.x, nx, ny, nz);
    const __m512i lit = TruncSat64Lanes(_mm512_mul_pd(dot, _mm512_set1_pd(kIntensityOne)));
    out[7] = _mm512_castsi512_pd(AddSat32Lanes(lit, _mm512_set1_epi64(int64_t(1) << 28)));
    fields |= 0x4000;
  } else {
    out[7] = _mm512_setzero_pd();
  }

  // Every lane is divided; only the lanes in front of the camera are written.
  const __mmask8 front = _mm512_cmp_pd_mask(cz, _mm512_setzero_pd(), _CMP_GT_OQ);
  const __m512d qx = _mm512_div_pd(_mm512_mul_pd(cx, _mm512_set1_pd(t.scaleX)),
                                   _mm512_add_pd(cz, _mm512_set1_pd(t.distanceX)));
  const __m512d qy = _mm512_div_pd(_mm512_mul_pd(cy, _mm512_set1_pd(t.scaleY)),
                                   _mm512_add_pd(cz, _mm512_set1_pd(t.distanceY)));
  const __m512i sx = AddSat32Lanes(TruncSat64Lanes(qx), _mm512_set1_epi64(t.centreX));
  const __m512i sy = AddSat32Lanes(TruncSat64Lanes(qy), _mm512_set1_epi64(t.centreY));
  out[3] = _mm512_castsi512_pd(_mm512_or_si512(_mm512_and_si512(sx, _mm512_set1_epi64(0xFFFFFFFF)),
                                               _mm512_slli_epi64(sy, 32)));

  Transpose8(out);
  alignas(64) uint64_t chromeOf[8];
  _mm512_store_si512(chromeOf, chrome);
  for (unsigned k = 0; k < n; ++k) {
    const __mmask16 mask = __mmask16(fields | ((front >> k) & 1u ? 0x00C0u : 0u));
    _mm512_mask_storeu_epi32(&v[k].camera.x, mask, _mm512_castpd_si512(out[k]));
    if (t.normals) __builtin_memcpy(&v[k].chromeU, &chromeOf[k], 8);
  }
}

}  // namespace

NERIX_LANES void TransformVerticesLanes(NVertex* vertices, uint32_t begin, uint32_t end,
                                        const NVertexTransform& t) {
  NVertex* v = vertices + begin;
  uint32_t left = end > begin ? end - begin : 0;
  for (; left >= 8; left -= 8, v += 8) {
    // Both cache lines of the eight records kPrefetchAhead on: the lanes wait on
    // memory more than on arithmetic. A prefetch never faults, so past the range (where the
    // frame's next block of vertices starts) or the array it costs nothing but the fetch.
    const uintptr_t ahead = reinterpret_cast<uintptr_t>(v) + kPrefetchAhead * sizeof(NVertex);
    for (uintptr_t line = 0; line < 16; ++line)
      __builtin_prefetch(reinterpret_cast<const void*>(ahead + 64 * line), 1, 3);
    TransformEight(v, 8, t);
  }
  if (left) TransformEight(v, left, t);
}

#else

bool VertexTransformHasLanes() { return false; }
void TransformVerticesLanes(NVertex* vertices, uint32_t begin, uint32_t end,
                            const NVertexTransform& t) {
  TransformVerticesScalar(vertices, begin, end, t);
}

#endif

void TransformVertices(NVertex* vertices, uint32_t begin, uint32_t end, const NVertexTransform& t) {
  if (VertexTransformHasLanes())
    TransformVerticesLanes(vertices, begin, end, t);
  else
    TransformVerticesScalar(vertices, begin, end, t);
}
