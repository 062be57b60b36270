// PerspectivePlanes::At of four pixels in AVX2 lanes, compiled for AVX2 alone (a fused
// multiply-add would round differently from At) and called only where the processor has it.
#include "raster/fill_flat16_avx2.h"
#include "raster/depth_correct16.h"

#if defined(NERIX_RASTER_HAVE_AVX2)
#include <immintrin.h>
#endif

namespace raster::detail {

#if defined(NERIX_RASTER_HAVE_AVX2)
bool PerspectiveHasAvx2() { return CpuHasAvx2(); }

// f0 + fx dx + fy dy, in At's order of operations.
__attribute__((target("avx2"))) inline __m256d Linear(double f0, double fx, double fy, __m256d dx,
                                                      __m256d dy) {
  return _mm256_add_pd(_mm256_add_pd(_mm256_set1_pd(f0), _mm256_mul_pd(_mm256_set1_pd(fx), dx)),
                       _mm256_mul_pd(_mm256_set1_pd(fy), dy));
}

__attribute__((target("avx2"))) void At4Avx2(const PerspectivePlanes& e, const int32_t* xs,
                                             int32_t y, uint32_t* u, uint32_t* v) {
  const __m256d dx =
      _mm256_sub_pd(_mm256_cvtepi32_pd(_mm_loadu_si128(reinterpret_cast<const __m128i*>(xs))),
                    _mm256_set1_pd(e.ox));
  const __m256d dy = _mm256_set1_pd(y - e.oy);
  // max(q, nearest) is nearest where q is not above it or not a number, as in At.
  const __m256d q = _mm256_max_pd(Linear(e.q0, e.qx, e.qy, dx, dy), _mm256_set1_pd(1e-12));
  const __m256d inverse = _mm256_div_pd(_mm256_set1_pd(1.0), q);
  const __m256d scale = _mm256_set1_pd(65536.0);
  const __m256d fu = _mm256_mul_pd(_mm256_mul_pd(Linear(e.u0, e.ux, e.uy, dx, dy), inverse), scale);
  const __m256d fv = _mm256_mul_pd(_mm256_mul_pd(Linear(e.v0, e.vx, e.vy, dx, dy), inverse), scale);
  const __m256d low = _mm256_set1_pd(-2147483649.0), high = _mm256_set1_pd(2147483648.0);
  const __m256d inside = _mm256_and_pd(
      _mm256_and_pd(_mm256_cmp_pd(fu, low, _CMP_GT_OQ), _mm256_cmp_pd(fu, high, _CMP_LT_OQ)),
      _mm256_and_pd(_mm256_cmp_pd(fv, low, _CMP_GT_OQ), _mm256_cmp_pd(fv, high, _CMP_LT_OQ)));
  if (_mm256_movemask_pd(inside) == 15) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(u), _mm256_cvttpd_epi32(fu));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(v), _mm256_cvttpd_epi32(fv));
    return;
  }
  alignas(32) double su[4], sv[4];
  _mm256_store_pd(su, fu);
  _mm256_store_pd(sv, fv);
  for (int i = 0; i < 4; ++i) {
    u[i] = FixedOf(su[i]);
    v[i] = FixedOf(sv[i]);
  }
}
#else
bool PerspectiveHasAvx2() { return false; }
void At4Avx2(const PerspectivePlanes& e, const int32_t* xs, int32_t y, uint32_t* u, uint32_t* v) {
  for (int i = 0; i < 4; ++i) e.At(xs[i], y, u + i, v + i);
}
#endif

}  // namespace raster::detail
