// NScope, the oscilloscope: records sound continuously in 32 blocks of 1000 frames (8-bit
// mono, 22000 per second) and, 20 times a second, draws the first 320 bytes of the newest
// block as white dots on black, one per column at row byte - 32.
//
// The whole class lives in this header so that the program and its tests build the same
// code. Samples start as silence, so the picture before the first block returns (or without
// any recording device) is the flat line at row 96.
#pragma once

#include "apps/shared/sound_demo.h"

namespace nscope {

// The block the next tick draws: the newest one the device returned.
inline NSample* currentSample = nullptr;

class NScope : public NSoundDemo<32, &currentSample> {
 public:
  static constexpr uint8_t kWhite = 255;

  NScope() : NSoundDemo("Oscilloscope") {}

  int32_t OnInit(int32_t) override {
    Open(name, 320, 200, 8, 0);
    frame.Create(width, height, 8);
    StartRecording();
    return 1;
  }

  int32_t OnTimer(int32_t, int32_t) override {
    frame.Clear(0);
    const NSample* s = currentSample;
    if (s && s->buffer) {
      const int64_t length = s->ByteSize() < s->capacity ? s->ByteSize() : s->capacity;
      for (int32_t x = 0; x < frame.width && x < length; ++x)
        frame.SetPixelClipped(x, s->buffer[x] - 32, kWhite);
    }
    frame.Present(this, 0, 0);
    return 1;
  }
};

}  // namespace nscope
