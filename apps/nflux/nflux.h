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
// The whole class lives in this header so that the program, its tests and its benchmark
// build the same code; the drawing itself is in flux_draw.h. Samples start as silence.
#pragma once

#include "apps/shared/sound_demo.h"
#include "flux_draw.h"
#include "imaging/palette.h"
#include "platform/data_files.h"

namespace nflux {

// The block the next tick draws: the newest one the device returned.
inline NSample* currentSample = nullptr;

class NFlux : public NSoundDemo<8, &currentSample> {
 public:
  NFlux() : NSoundDemo("NFlux", "NFlux") {}

  int32_t OnInit(int32_t) override {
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

  // A size event during Open finds no frame yet; the failed resize is ignored, and so is
  // the one of a minimised (0 x 0) window, which keeps the frame as it was.
  int32_t OnSize(int32_t newWidth, int32_t newHeight) override {
    frame.Resize(newWidth, newHeight);
    return 1;
  }

  void LoadColourMap(NPalette& palette) {
    if (IsClassicMode()) {
      palette.LoadText("nflux.map");
      return;
    }
    const std::string path = platform::FindDataFile("nflux.map");
    if (!path.empty() && palette.LoadText(path.c_str())) return;
    dataProblem = path.empty() ? "not found: " + platform::DataFileSearchText("nflux.map")
                               : "cannot read " + path;
    demo::Report(program, dataProblem);
    for (int i = 0; i < 256; ++i)
      palette.SetRGB(i, static_cast<uint8_t>(i), static_cast<uint8_t>(i), static_cast<uint8_t>(i));
  }

  int32_t OnTimer(int32_t, int32_t) override {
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

  void DrawWave() {
    const NSample* s = currentSample;
    if (!s || !s->buffer || !frame.pixels) return;
    const int64_t size = s->ByteSize() < s->capacity ? s->ByteSize() : s->capacity;
    nflux::DrawWave(Picture{frame.pixels, frame.width, frame.height, frame.pitch, frame.clip.x0,
                            frame.clip.y0, frame.clip.x1, frame.clip.y1},
                    s->buffer, static_cast<int32_t>(size));
  }

  // The vertical neighbours are the display's width away, not the frame's row length.
  void Blur() { nflux::Blur(frame.pixels, frame.width, frame.height, frame.pitch, width); }
};

}  // namespace nflux
