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
// The whole class lives in this header so that the program and its tests build the same
// code. Samples start as silence, so the picture before the first block returns (or without
// any recording device) is the flat line at row 96.
#pragma once

#include "apps/shared/sound_demo.h"

namespace nscope {

// The block the next tick draws: the newest one the device returned.
inline NSample* currentSample = nullptr;

// An index i in from ... length - span where the bytes rise through the mid level
// (b[i - 1] < 128 <= b[i]): the first one, or with `latest` the last one; `fallback` when
// there is none.
inline int32_t RisingEdge(const uint8_t* bytes, int64_t length, int32_t span, int32_t from,
                          bool latest, int32_t fallback) {
  int32_t found = fallback;
  for (int64_t i = from < 1 ? 1 : from; i + span <= length; ++i)
    if (bytes[i - 1] < 128 && bytes[i] >= 128) {
      found = static_cast<int32_t>(i);
      if (!latest) break;
    }
  return found;
}

class NScope : public NSoundDemo<32, &currentSample> {
 public:
  static constexpr uint8_t kWhite = 255;

  bool triggered = false;
  bool frozen = false;
  bool joined = false;

  NScope() : NSoundDemo("Oscilloscope", "NScope") {}

  int32_t OnInit(int32_t) override {
    Open(name, 320, 200, 8, 0);
    frame.Create(width, height, 8);
    StartRecording();
    return 1;
  }

  int32_t OnChar(int32_t character) override {
    if (!IsClassicMode()) {
      if (character == 't') triggered = !triggered;
      if (character == 'f') frozen = !frozen;
      if (character == 'l') joined = !joined;
    }
    return NSoundDemo::OnChar(character);
  }

  int32_t OnTimer(int32_t, int32_t) override {
    live_ = SoundTick();
    // A picture drawn from a block since the last tick is already the newest one.
    if (!blockDrawn_ || !live_) Draw();
    blockDrawn_ = false;
    return 1;
  }

  void OnBlock() override {
    if (!window || !frame.pixels || !live_) return;
    Draw();
    blockDrawn_ = true;
  }

  void Draw() {
    if (frozen) {
      frame.Present(this, 0, 0);
      return;
    }
    frame.Clear(0);
    const NSample* s = currentSample;
    if (live_ && s && s->buffer) {
      const int64_t length = s->ByteSize() < s->capacity ? s->ByteSize() : s->capacity;
      // The newest frames of the block, or (classic) its first ones; the trigger looks for
      // its edge among the frames before those (within one window), so the view stays recent.
      const int32_t newest =
          IsClassicMode() || length <= frame.width ? 0 : static_cast<int32_t>(length - frame.width);
      const int32_t start = triggered ? RisingEdge(s->buffer, length, frame.width,
                                                   IsClassicMode() ? 1 : newest - frame.width,
                                                   !IsClassicMode(), newest)
                                      : newest;
      int32_t previous = 0;
      for (int32_t x = 0; x < frame.width && start + x < length; ++x) {
        const int32_t y = s->buffer[start + x] - 32;
        if (joined && x > 0) {
          // The column holds the segment from just past the last dot to this one.
          const int32_t step = y > previous ? 1 : -1;
          for (int32_t row = previous == y ? y : previous + step; row != y + step; row += step)
            frame.SetPixelClipped(x, row, kWhite);
        } else {
          frame.SetPixelClipped(x, y, kWhite);
        }
        previous = y;
      }
    }
    frame.Present(this, 0, 0);
  }

 private:
  bool live_ = true;
  bool blockDrawn_ = false;
};

}  // namespace nscope
