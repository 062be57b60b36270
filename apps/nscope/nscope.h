// NScope, the oscilloscope: records sound continuously in 32 blocks of 1000 frames (8-bit
// mono, 22000 per second) and, 20 times a second, draws the first 320 bytes of the newest
// block as white dots on black, one per column at row byte - 32.
//
// Beyond the described view (not in classic mode): "t" toggles a trigger on the rising edge
// through the mid level (128), so a steady tone stands still; without such an edge in the
// block the view runs free as described. "f" freezes the picture (and lets it go again), and
// "l" joins successive dots with line segments. The dots and the free-running view stay the
// default. Outside classic mode the picture also shows the newest 320 frames of each block
// as soon as it comes back (the described view shows the block's first 320 at the next tick),
// so a sound reaches the screen in about half a block instead of up to two blocks and a tick.
//
// Samples start as silence, so the picture before the first block returns (or without any
// recording device) is the flat line at row 96.
#pragma once

#include <cstdint>

#include "apps/shared/sound_demo.h"

namespace nscope {

// The block the next tick draws: the newest one the device returned.
extern NSample* currentSample;

// An index i in from ... length - span where the bytes rise through the mid level
// (b[i - 1] < 128 <= b[i]): the first one, or with `latest` the last one; `fallback` when
// there is none.
int32_t RisingEdge(const uint8_t* bytes, int64_t length, int32_t span, int32_t from, bool latest,
                   int32_t fallback);

class NScope : public NSoundDemo {
 public:
  static constexpr int kSamples = 32;
  static constexpr uint8_t kWhite = 255;

  bool triggered = false;
  bool frozen = false;
  bool joined = false;

  NScope();

  int32_t OnInit(int32_t) override;
  int32_t OnChar(int32_t character) override;
  int32_t OnTimer(int32_t, int32_t) override;
  void OnBlock() override;

  void Draw();

 private:
  bool live_ = true;
  bool blockDrawn_ = false;
};

// The program's body for the program entry: one NScope run; 1 when it ran.
int ScopeMain(int argc, char** argv);

}  // namespace nscope
