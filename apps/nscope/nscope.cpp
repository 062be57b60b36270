#include "apps/nscope/nscope.h"

#include "core/classic_mode.h"

namespace nscope {

NSample* currentSample = nullptr;

int32_t RisingEdge(const uint8_t* bytes, int64_t length, int32_t span, int32_t from, bool latest,
                   int32_t fallback) {
  int32_t found = fallback;
  for (int64_t i = from < 1 ? 1 : from; i + span <= length; ++i)
    if (bytes[i - 1] < 128 && bytes[i] >= 128) {
      found = static_cast<int32_t>(i);
      if (!latest) break;
    }
  return found;
}

NScope::NScope() : NSoundDemo("Oscilloscope", "NScope", kSamples, &currentSample) {}

int32_t NScope::OnInit(int32_t) {
  Open(name, 320, 200, 8, 0);
  frame.Create(width, height, 8);
  StartRecording();
  return 1;
}

int32_t NScope::OnChar(int32_t character) {
  if (!IsClassicMode()) {
    if (character == 't') triggered = !triggered;
    if (character == 'f') frozen = !frozen;
    if (character == 'l') joined = !joined;
  }
  return NSoundDemo::OnChar(character);
}

int32_t NScope::OnTimer(int32_t, int32_t) {
  live_ = SoundTick();
  // A picture drawn from a block since the last tick is already the newest one.
  if (!blockDrawn_ || !live_) Draw();
  blockDrawn_ = false;
  return 1;
}

void NScope::OnBlock() {
  if (!window || !frame.pixels || !live_) return;
  Draw();
  blockDrawn_ = true;
}

void NScope::Draw() {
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
    const int32_t start =
        triggered ? RisingEdge(s->buffer, length, frame.width,
                               IsClassicMode() ? 1 : newest - frame.width, !IsClassicMode(), newest)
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

int ScopeMain(int, char**) {
  NScope scope;
  scope.Run(0);
  return 1;
}

}  // namespace nscope
