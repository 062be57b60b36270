// Saturating conversions of the pipeline: doubles from files and projections can be anything,
// so every conversion to the fixed-point forms truncates toward zero and saturates rather than
// overflow (undefined) or wrap.
#pragma once

#include <cstdint>

namespace vector_math {

// Truncation toward zero, saturated; a non-number gives 0.
inline int64_t TruncSat64(double v) {
  if (!(v == v)) return 0;
  if (v >= 9.2233720368547748e18) return INT64_MAX;
  if (v <= -9.2233720368547758e18) return INT64_MIN;
  return static_cast<int64_t>(v);
}

inline int32_t Sat32(int64_t v) {
  return v > INT32_MAX ? INT32_MAX : v < INT32_MIN ? INT32_MIN : static_cast<int32_t>(v);
}

inline int64_t AddSat(int64_t a, int64_t b) {
  int64_t r;
  if (__builtin_add_overflow(a, b, &r)) return a > 0 ? INT64_MAX : INT64_MIN;
  return r;
}

}  // namespace vector_math
