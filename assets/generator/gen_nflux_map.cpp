// Writes "nflux.map", NFlux's colour map: a text palette in which index 196 is the trace
// colour (white) and the indices below it, through which a trace fades as it is blurred,
// run through pale yellow, yellow, orange, red, magenta and blue down to black at index 0.
// A trace is blurred once before it is first shown (to about 110 ... 147), so the fresh
// trace shows bright yellow. Entries above 196 are never reached by the fade; they repeat
// the trace colour.
#include <cstdio>
#include <iterator>
#include <string>

#include "imaging/palette.h"

namespace {

struct Key {
  int index;
  int red, green, blue;
};

// The fade visits 196, 147, 110, 82, 61, 45, 33, 24, 18, 13, 9, 6, 4, 3, 2, 1, 0: the keys
// sit on those steps so that every tick shows a distinct colour.
constexpr Key kKeys[] = {
    {0, 0, 0, 0},        {9, 10, 5, 50},       {24, 40, 20, 160},
    {45, 160, 20, 120},  {61, 220, 40, 40},    {82, 255, 130, 20},
    {110, 255, 220, 60}, {147, 255, 255, 200}, {196, 255, 255, 255},
};

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: gen_nflux_map OUTPUT_DIR\n");
    return 2;
  }
  NPalette palette(nullptr, MakeFourCC("PAL "));
  for (int i = 0; i < NPalette::kEntries; ++i) {
    const Key* a = &kKeys[0];
    const Key* b = &kKeys[0];
    for (const Key& k : kKeys) {
      if (k.index <= i) a = &k;
      if (k.index >= i) {
        b = &k;
        break;
      }
    }
    if (i > kKeys[std::size(kKeys) - 1].index) a = b = &kKeys[std::size(kKeys) - 1];
    const int span = b->index - a->index;
    auto mix = [&](int from, int to) {
      return span == 0 ? from : from + (to - from) * (i - a->index) / span;
    };
    palette.SetRGB(i, static_cast<uint8_t>(mix(a->red, b->red)),
                   static_cast<uint8_t>(mix(a->green, b->green)),
                   static_cast<uint8_t>(mix(a->blue, b->blue)));
  }
  const std::string path = std::string(argv[1]) + "/nflux.map";
  if (!palette.SaveText(path.c_str())) {
    std::fprintf(stderr, "gen_nflux_map: cannot write %s\n", path.c_str());
    return 1;
  }
  return 0;
}
