// The values of a light that the raster engine reads to build its shade tables: colour and
// specularity. The light object (vector/light_object.h) derives from this, so the raster engine
// holds lights without knowing the 3D object hierarchy.
#pragma once

#include <cstdint>

struct NLightColour {
  uint8_t red, green, blue, reserved;
};

struct NLightValues {
  NLightColour colour;
  int32_t specularity;
};
