/*
 * Builds a 256 x 256 table of shade levels on the first request and returns that same static
 * storage afterwards.
 */
#include "raster/surface_maps16.h"

namespace raster::detail {
namespace {

struct DefaultEnvironment {
  uint8_t levels[256 * 256];
  DefaultEnvironment() {
    for (int v = 0; v < 256; ++v)
      for (int u = 0; u < 256; ++u) {
        const double dx = (u - 127.5) / 128.0, dy = (v - 127.5) / 128.0;
        double r2 = dx * dx + dy * dy;
        // Corners reach r2 of about 1.98, which unclamped would make the level negative before the
        // unsigned cast.
        if (r2 > 1) r2 = 1;
        levels[v * 256 + u] = static_cast<uint8_t>(8 + 55 * (1 - r2) + 0.5);
      }
  }
};

}  // namespace

const uint8_t* DefaultEnvironmentLevels() {
  static const DefaultEnvironment environment;
  return environment.levels;
}

}  // namespace raster::detail
