// The device context of a window: a memory device context whose surface is the window's
// client area, shown on the screen.
//
// Contract:
// - Every window owns one device context for its whole life (class device contexts stay
//   valid until released, and releasing them keeps them); GetDC returns it and ReleaseDC
//   leaves it in place. Its surface has the client size and follows every size change,
//   keeping the pixels that still fit.
// - It reports the emulated display (display_depth.h): bits per pixel of the screen and
//   raster capabilities without the palette bit. It starts with the stock palette
//   selected.
// - A block copy into it schedules a repaint of the touched rectangle; the screen window
//   then shows exactly the surface's pixels.
#pragma once

#include "imaging/memory_device_context.h"
#include "platform/window.h"

class NWindowDeviceContext : public NMemoryDeviceContext {
 public:
  NWindowDeviceContext(platform::WindowHandle window, int width, int height);
  ~NWindowDeviceContext() override;

  NLogicalPalette* SelectPalette(NLogicalPalette* palette, int background) override;

 protected:
  void SurfaceChanged(const NDeviceRect& r) override;

 private:
  platform::WindowHandle window;
};

namespace platform {

// The window's device context, or null for a dead window.
NWindowDeviceContext* GetDC(WindowHandle window);
// Returns 1 when context is the window's own device context, else 0.
int ReleaseDC(WindowHandle window, NDeviceContext* context);

}  // namespace platform
