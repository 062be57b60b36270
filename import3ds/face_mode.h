// The render mode an imported face takes: the one place that maps what a face's material says
// (smoothed or faceted, textured, transparent) to a render mode code.
#pragma once

#include <cstdint>

struct N3DSFaceLook {
  bool smoothed = false;     // in a smoothing group: lit per vertex
  bool textured = false;     // its material's texture map was loaded
  bool transparent = false;  // its material has a transparency above zero
};

uint8_t Choose3DSFaceMode(const N3DSFaceLook& look);
