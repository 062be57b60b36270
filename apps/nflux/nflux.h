// NFlux, the audio visualizer: records sound in 8 blocks of 1000 frames (8-bit mono, 22000
// per second) and draws the newest block as a connected trace into a picture that is never
// cleared; every tick blurs and darkens the picture, so traces fade through the colours of
// "nflux.map" (read from the current directory) down to index 0. The window is resizable
// and the picture follows it.
//
// Beyond the description (not in classic mode): "nflux.map" is also looked for beside the
// build's assets and in the installed data folder; found nowhere, the demo says where it
// looked (stderr, log, title) and draws with a grey ramp instead of an all-black palette.
//
// The drawing itself is in flux_draw.h. Samples start as silence.
#pragma once

#include "apps/nflux/flux_draw.h"
#include "apps/shared/sound_demo.h"
#include "imaging/palette.h"

namespace nflux {

// The block the next tick draws: the newest one the device returned.
extern NSample* currentSample;

class NFlux : public NSoundDemo {
 public:
  static constexpr int kSamples = 8;

  NFlux();

  int32_t OnInit(int32_t) override;

  // A size event during Open finds no frame yet; the failed resize is ignored, and so is
  // the one of a minimised (0 x 0) window, which keeps the frame as it was.
  int32_t OnSize(int32_t newWidth, int32_t newHeight) override;

  int32_t OnTimer(int32_t, int32_t) override;

  void LoadColourMap(NPalette& palette);
  void DrawWave();
  // The vertical neighbours are the display's width away, not the frame's row length.
  void Blur();
};

// The program's body for the program entry: one NFlux run; 1 when it ran.
int FluxMain(int argc, char** argv);

}  // namespace nflux
