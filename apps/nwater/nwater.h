// NWater, "Water Experiment": a picture refracted through a damped wave field of 256 x 200
// cells, advanced and drawn on every 50 ms tick of the display timer.
//
// Contract:
// - OnInit opens a 256 x 200 display in palette mode, loads the picture (picturePath, by
//   default "face.pcx") scaled to the display, stacks three copies of it in `texture`, shows
//   it through `frame` with the picture's palette, starts the timer and raises the process
//   priority. A picture that cannot be loaded leaves a black picture with a grey palette,
//   so the demo still runs; a display that cannot be opened ends Run with 0. Beyond the
//   description (not in classic mode) the default picture is also looked for beside the
//   build's assets and in the installed data folder, and a picture that cannot be used is
//   named with the reason on stderr, in the log and in the title.
// - OnTimer runs the sources, renders (plain or shaded), presents the frame, then advances
//   (or freezes) the surface and flips the page. Keys and the mouse change the parameters
//   and the current page at once.
// - The pool operations act on pages[page]; see water_pool.h for their bounds.
#pragma once

#include <cstdint>

#include "apps/nwater/water_pool.h"
#include "imaging/bitmap.h"
#include "imaging/frame.h"
#include "platform/application.h"

class NWater : public NApplication {
 public:
  // effects bits
  static constexpr uint32_t FOUNTAIN = 1;
  static constexpr uint32_t NOISE = 2;
  static constexpr uint32_t RAIN = 4;
  static constexpr uint32_t CIRCLE = 8;
  static constexpr uint32_t DISCS = 0x4000;

  NBitmap texture;
  NFrame frame;
  int32_t damping = 4;
  int32_t strength = 400;
  int32_t radius = 30;
  int32_t page = 0;
  int32_t angleA = 0, angleB = 0;
  int32_t previousX = 60, previousY = 60;
  int32_t angleC = 0;
  uint32_t effects = DISCS;
  int32_t moving = 1;
  int32_t shading = 0;
  int32_t pages[2][water::kCells] = {};

  // The picture OnInit loads.
  const char* picturePath = "face.pcx";

  explicit NWater(const char* name = "Water Experiment", FourCC tag = MakeFourCC("APPN"));

  int32_t OnInit(int32_t argument) override;
  int32_t OnExit() override;
  int32_t OnTimer(int32_t timerId, int32_t zero) override;
  int32_t OnChar(int32_t character) override;
  int32_t OnKeyDown(int32_t virtualKey) override;
  int32_t OnMouseMove(uint32_t buttonWord, int32_t x, int32_t y) override;
  int32_t OnMouseButton(uint32_t code, int32_t x, int32_t y) override;
  int32_t OnActivate() override;
  int32_t OnDeactivate() override;

  void AddDisc(int32_t x, int32_t y, int32_t r, int32_t amount);
  void SetSquare(int32_t x, int32_t y, int32_t r, int32_t value);
  void AddCone(int32_t x, int32_t y, int32_t r, int32_t amount);
  void AddBump(int32_t x, int32_t y, int32_t r, int32_t amount);
  void Propagate();
  void Smooth();
  void RenderPlain();
  void RenderShaded();

  // Sets the parameters of a fresh start (the random phases included) and clears the pages.
  void ResetParameters();
  // Fills texture (three stacked copies) and frame from an 8-bit picture of the display's
  // size, and gives frame and display its palette. Returns 1, or 0 when the picture does not
  // fit the display.
  int32_t SetPicture(NBitmap& picture);
  // One tick without the timer: sources, render, step, page flip.
  void Tick() { OnTimer(0, 0); }

  int32_t* Current() { return pages[page]; }
  int32_t* Other() { return pages[page ^ 1]; }

 private:
  const uint8_t* Middle() const;
};

// The application body: the demo object is built on first use and lives for the process.
int NWaterBody(int argc, char** argv);
