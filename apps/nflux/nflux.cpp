/*
 * Runs the visualizer as a picture that feeds back on itself. OnInit makes the frame and palette
 * before recording starts; from then on each timer tick draws the block behind currentSample,
 * blurs the frame in place and presents it. OnTimer never clears the frame, so every tick builds
 * on what the last one left.
 */
#include "apps/nflux/nflux.h"

#include "apps/shared/demo_frame.h"
#include "core/classic_mode.h"
#include "platform/data_files.h"

namespace nflux {

NSample* currentSample = nullptr;

NFlux::NFlux() : NSoundDemo("NFlux", "NFlux", kSamples, &currentSample) {}

int32_t NFlux::OnInit(int32_t) {
  NPalette palette(nullptr, MakeFourCC("PAL "));
  flags |= RESIZABLE;
  UpdateStyle();
  Open(name, 320, 200, 8, 0);
  frame.Create(width, height, 8);
  LoadColourMap(palette);
  PutPalette(&palette, 0, 256);
  Realize();
  frame.SetColours(&palette, 0, 256);
  frame.Clear(0);
  StartRecording();
  return 1;
}

int32_t NFlux::OnSize(int32_t newWidth, int32_t newHeight) {
  frame.Resize(newWidth, newHeight);
  return 1;
}

void NFlux::LoadColourMap(NPalette& palette) {
  if (IsClassicMode()) {
    palette.LoadText("nflux.map");
    return;
  }
  const std::string path = platform::FindDataFile("nflux.map");
  // A file that is found but fails to load falls through too, so both faults end in a report and
  // the grey ramp.
  if (!path.empty() && palette.LoadText(path.c_str())) return;
  dataProblem = path.empty() ? "not found: " + platform::DataFileSearchText("nflux.map")
                             : "cannot read " + path;
  demo::Report(program, dataProblem);
  for (int i = 0; i < 256; ++i)
    palette.SetRGB(i, static_cast<uint8_t>(i), static_cast<uint8_t>(i), static_cast<uint8_t>(i));
}

int32_t NFlux::OnTimer(int32_t, int32_t) {
  // The blur runs even when SoundTick returns false, so old traces keep fading.
  if (SoundTick()) DrawWave();
  Blur();
  const int32_t w = frame.width, h = frame.height;
  frame.SetPixelClipped(0, 0, kTraceColour);
  frame.SetPixelClipped(w - 1, 0, kTraceColour);
  frame.SetPixelClipped(0, h - 1, kTraceColour);
  frame.SetPixelClipped(w - 1, h - 1, kTraceColour);
  frame.Present(this, 0, 0);
  return 1;
}

void NFlux::DrawWave() {
  const NSample* s = currentSample;
  if (!s || !s->buffer || !frame.pixels) return;
  const int64_t size = s->ByteSize() < s->capacity ? s->ByteSize() : s->capacity;
  nflux::DrawWave(Picture{frame.pixels, frame.width, frame.height, frame.pitch, frame.clip.x0,
                          frame.clip.y0, frame.clip.x1, frame.clip.y1},
                  s->buffer, static_cast<int32_t>(size));
}

// With width 318 and pitch 320, the pixel "above" column x is column x + 2 of the previous row.
void NFlux::Blur() { nflux::Blur(frame.pixels, frame.width, frame.height, frame.pitch, width); }

int FluxMain(int, char**) {
  NFlux flux;
  flux.Run(0);
  return 1;
}

}  // namespace nflux
