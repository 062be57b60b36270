// PhongIndices in eight AVX2 lanes, compiled for AVX2 alone (no fused multiply-add, which would
// round differently from PhongIntensity) and called only where the processor has it.
#include "raster/fill_flat16_avx2.h"
#include "raster/phong16.h"

#if defined(NERIX_RASTER_HAVE_AVX2)
#include <immintrin.h>
#endif

namespace raster {

#if defined(NERIX_RASTER_HAVE_AVX2)
bool PhongHasAvx2() { return detail::CpuHasAvx2(); }

// The target attribute enables AVX2 for this function alone, so PhongHasAvx2 can run on any
// processor.
__attribute__((target("avx2"))) bool PhongIndicesAvx2(const uint32_t* start, const uint32_t* step,
                                                      int n, int32_t* index,
                                                      int32_t* interpolated) {
  const __m256i lane = _mm256_set_epi32(7, 6, 5, 4, 3, 2, 1, 0);
  __m256i v[4], step8[4];
  for (int c = 0; c < 4; ++c) {
    const __m256i s = _mm256_set1_epi32(static_cast<int>(step[c]));
    // Lane i starts at start + i * step. The low 32 bits of the product wrap just as repeated
    // addition does, so the lanes equal the scalar accumulators.
    v[c] = _mm256_add_epi32(_mm256_set1_epi32(static_cast<int>(start[c])),
                            _mm256_mullo_epi32(lane, s));
    step8[c] = _mm256_slli_epi32(s, 3);
  }
  const __m256 shortest = _mm256_set1_ps(1024.0f * 1024.0f);
  __m256i anyShort = _mm256_setzero_si256();
  // Each pass stores eight entries whatever n is: n = 12 would write 16, hence the multiple of 8.
  for (int k = 0; k < n; k += 8) {
    const __m256 fx = _mm256_cvtepi32_ps(v[1]), fy = _mm256_cvtepi32_ps(v[2]),
                 fz = _mm256_cvtepi32_ps(v[3]);
    // x and y are summed before z, as in PhongIndex; another grouping could round differently.
    const __m256 n2 = _mm256_add_ps(_mm256_add_ps(_mm256_mul_ps(fx, fx), _mm256_mul_ps(fy, fy)),
                                    _mm256_mul_ps(fz, fz));
    const __m256 cg =
        _mm256_cvtepi32_ps(_mm256_sub_epi32(v[0], _mm256_set1_epi32(int32_t(1) << 28)));
    const __m256 cosine =
        _mm256_div_ps(cg, _mm256_mul_ps(_mm256_sqrt_ps(n2), _mm256_set1_ps(256.0f)));
    __m256 t = _mm256_mul_ps(_mm256_add_ps(cosine, _mm256_set1_ps(1.0f)),
                             _mm256_set1_ps(static_cast<float>(kPhongSteps)));
    t = _mm256_max_ps(t, _mm256_setzero_ps());  // NaN becomes 0 (the second operand wins)
    t = _mm256_min_ps(t, _mm256_set1_ps(static_cast<float>(2 * kPhongSteps)));
    // The unordered compare is also true for NaN. Its all-ones mask, ORed into the index, gives -1
    // whatever the cosine came to.
    const __m256i shortNormal = _mm256_castps_si256(_mm256_cmp_ps(n2, shortest, _CMP_NGE_UQ));
    anyShort = _mm256_or_si256(anyShort, shortNormal);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(index + k),
                        _mm256_or_si256(_mm256_cvttps_epi32(t), shortNormal));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(interpolated + k), v[0]);
    for (int c = 0; c < 4; ++c) v[c] = _mm256_add_epi32(v[c], step8[c]);
  }
  // True when no lane of any pass was short, so the caller can read the table without testing for
  // -1.
  return _mm256_testz_si256(anyShort, anyShort) != 0;
}
#else
bool PhongHasAvx2() { return false; }
// Writes neither array, so this false says nothing about the normals.
bool PhongIndicesAvx2(const uint32_t*, const uint32_t*, int, int32_t*, int32_t*) { return false; }
#endif

}  // namespace raster
