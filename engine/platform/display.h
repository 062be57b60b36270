// NDisplay: an image whose pixels are the client area of a top-level window, with the
// window's device context, an optional 256-entry logical palette, the display timer, the
// mouse state and the virtual operations that the window's events turn into.
//
// Contract:
// - Open(title, width, height, depth, flags) rounds the width up to a multiple of 4, opens a
//   window of class "NOSDISPLAY" whose client area is exactly that size, holds its device
//   context and, for depth 8 or less (or a palette device), enters palette mode with a
//   logical palette. Close releases all of it (destroying the window posts the quit message
//   through the destroy event) and zeroes the size fields and the flags word.
// - Every event of the window reaches DisplayWindowProc, which calls the virtual
//   operations in slots 6 ... 20 (the default versions return 1; OnExit calls Close). While
//   Suspend is in force, the window's events get default handling only.
// - Palette calls work on the logical-palette block only in palette mode; index ranges
//   outside 0 ... 255 are refused rather than written past the block.
// - Everything runs on the thread that opened the window; nothing here locks.
#pragma once

#include <cstdint>

#include "imaging/image.h"
#include "imaging/palette.h"
#include "imaging/device_context.h"
#include "platform/window.h"

class NLogicalPalette;
class NWindowDeviceContext;

class NDisplay : public NImage, public NDeviceContextSource {
 public:
  // Flag bits in the object's flags word.
  static constexpr uint32_t PALETTE = 1;
  static constexpr uint32_t RESIZABLE = 2;
  static constexpr uint32_t STARTED = 4;

  // Button state word: a held bit and a released bit per button.
  static constexpr uint32_t kLeftHeld = 8, kLeftReleased = 1;
  static constexpr uint32_t kMiddleHeld = 16, kMiddleReleased = 2;
  static constexpr uint32_t kRightHeld = 32, kRightReleased = 4;

  static constexpr uint32_t kUserMessage = 0x464;  // the user base 0x400 + 100
  static constexpr int kLogicalPaletteSize = 4 + 256 * 4;

  platform::WindowHandle window = nullptr;
  NWindowDeviceContext* deviceContext = nullptr;
  NLogicalPalette* palette = nullptr;
  NLogicalPalette* previousPalette = nullptr;
  uint8_t* logicalPalette = nullptr;  // version 0x300, count 256, 256 x (red, green, blue, flags)
  int32_t mouseX = 0;
  int32_t mouseY = 0;
  uint32_t buttons = 0;
  int32_t timerInterval = 0;
  int32_t suspendCount = 0;

  explicit NDisplay(const char* name = nullptr, FourCC tag = MakeFourCC("DISP"));
  ~NDisplay() override;
  NDisplay(const NDisplay&) = delete;
  NDisplay& operator=(const NDisplay&) = delete;

  char* DefaultName() override;               // "display"
  char* OptionString(char* buffer) override;  // "PALETTE " while in palette mode

  virtual int32_t OnSuspend();                                          // slot 6
  virtual int32_t OnResume();                                           // slot 7
  virtual int32_t OnInit(int32_t argument);                             // slot 8
  virtual int32_t OnExit();                                             // slot 9: Close()
  virtual int32_t OnPaint();                                            // slot 10
  virtual int32_t OnSize(int32_t width, int32_t height);                // slot 11
  virtual int32_t OnTimer(int32_t timerId, int32_t zero);               // slot 12
  virtual int32_t OnKeyDown(int32_t virtualKey);                        // slot 13
  virtual int32_t OnKeyUp(int32_t virtualKey);                          // slot 14
  virtual int32_t OnChar(int32_t character);                            // slot 15
  virtual int32_t OnMouseMove(uint32_t buttons, int32_t x, int32_t y);  // slot 16
  virtual int32_t OnMouseButton(uint32_t code, int32_t x, int32_t y);   // slot 17
  virtual int32_t OnActivate();                                         // slot 18
  virtual int32_t OnDeactivate();                                       // slot 19
  virtual int32_t OnUserMessage();                                      // slot 20
  virtual platform::WindowProc WindowProcedure();                       // slot 21

  int32_t Open(const char* title, int32_t width, int32_t height, int32_t depth, uint32_t openFlags);
  int32_t Close();
  int32_t SetTimerInterval(int32_t milliseconds);
  int32_t Suspend();
  int32_t Resume();
  void UpdateStyle();
  NPalette* PutPalette(NPalette* source, int32_t first, int32_t count);
  NPalette* GetPalette(NPalette* destination, int32_t first, int32_t count);
  NColour PutPaletteEntry(int32_t index, NColour colour);
  int32_t Realize();
  int32_t Unrealize();

  // The window's device context while the display is open (frames present through it).
  NDeviceContext* GetDeviceContext() override;

  // The window style that matches the current RESIZABLE flag.
  uint32_t ChosenStyle() const;
};

// The class procedure of "NOSDISPLAY": on creation it binds the window to its NDisplay and
// hands the window to the display's own procedure.
intptr_t ClassWindowProc(platform::WindowHandle window, uint32_t message, uintptr_t first,
                         intptr_t second);
// The procedure of an open display window: turns events into the virtual operations.
intptr_t DisplayWindowProc(platform::WindowHandle window, uint32_t message, uintptr_t first,
                           intptr_t second);
