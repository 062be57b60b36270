// The shipped "nflux.map": index 196 is the trace colour and the steps of the fade below it
// are distinct colours that darken to black at 0.
#include <gtest/gtest.h>

#include <string>

#include "imaging/palette.h"

namespace {

TEST(FluxMap, TheFadeRunsThroughColoursToBlack) {
  const std::string path = std::string(NERIX_BINARY_DIR) + "/assets/nflux.map";
  NPalette map;
  ASSERT_EQ(map.LoadText(path.c_str()), 1) << path << " was not generated";
  EXPECT_EQ(map.GetColour(196), (NColour{255, 255, 255, 0}));
  EXPECT_EQ(map.GetColour(0), (NColour{0, 0, 0, 0}));

  // The indices a trace passes through, one per tick, as the blur lowers it.
  const int fade[] = {196, 147, 110, 82, 61, 45, 33, 24, 18, 13, 9, 6, 4, 3, 2, 1, 0};
  int previousLight = 3 * 255 + 1;
  bool coloured = false;
  for (size_t i = 0; i < std::size(fade); ++i) {
    const NColour c = map.GetColour(fade[i]);
    const int light = c.red + c.green + c.blue;
    EXPECT_LE(light, previousLight) << "index " << fade[i] << " is lighter than the step before";
    if (i > 0) {
      EXPECT_NE(c, map.GetColour(fade[i - 1]))
          << "index " << fade[i] << " looks like the step before";
    }
    coloured = coloured || c.red != c.green || c.green != c.blue;
    previousLight = light;
  }
  EXPECT_TRUE(coloured) << "the fade is a grey ramp";
}

}  // namespace
