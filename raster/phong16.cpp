/*
 * Builds the Phong intensity tables of all exponents once, on the first request, and hands out the
 * one asked for.
 */
#include "raster/phong16.h"

namespace raster {
namespace {

struct PhongTables {
  int32_t entries[kMaxPhongExponent][kPhongTableSize];
  PhongTables() {
    for (int k = 1; k <= kMaxPhongExponent; ++k)
      for (int j = 0; j < kPhongTableSize; ++j) {
        const double c = double(j) / kPhongSteps - 1.0;
        // An even k would turn negative cosines positive. For k = 2, j = 1536: c 0.5, entry 1.25 *
        // 2^28.
        const double shaped = c > 0 ? std::pow(c, k) : c;
        entries[k - 1][j] = static_cast<int32_t>((1.0 + shaped) * double(1 << 28));
      }
  }
};

}  // namespace

const int32_t* PhongTable(int exponent) {
  static const PhongTables tables;
  if (exponent < 1) exponent = 1;
  if (exponent > kMaxPhongExponent) exponent = kMaxPhongExponent;
  return tables.entries[exponent - 1];
}

}  // namespace raster
