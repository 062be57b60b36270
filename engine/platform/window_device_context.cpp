/*
 * Ties a memory surface to a window, so that drawing into it repaints the screen and palette use
 * is counted. Each selection releases the previous palette and counts the new one, starting with
 * the default palette in the constructor; the destructor releases the last. The handle is looked
 * up on each change rather than keeping a record pointer, so a dead window is simply skipped.
 */
#include "platform/window_device_context.h"

#include "platform/display_depth.h"
#include "platform/logical_palette.h"
#include "platform/window_internal_p.h"

namespace platform {
void NotePaletteSelection(NLogicalPalette* palette, int delta);
}

NWindowDeviceContext::NWindowDeviceContext(platform::WindowHandle window_, int width, int height)
    : NMemoryDeviceContext(width, height, platform::DisplayBitsPerPixel(),
                           static_cast<int>(platform::DisplayRasterCaps())),
      window(window_) {
  SelectPalette(platform::DefaultPalette(), 0);
}

NWindowDeviceContext::~NWindowDeviceContext() {
  platform::NotePaletteSelection(SelectedPalette(), -1);
}

NLogicalPalette* NWindowDeviceContext::SelectPalette(NLogicalPalette* palette, int background) {
  NLogicalPalette* previous = NMemoryDeviceContext::SelectPalette(palette, background);
  platform::NotePaletteSelection(previous, -1);
  platform::NotePaletteSelection(palette, +1);
  return previous;
}

void NWindowDeviceContext::SurfaceChanged(const NDeviceRect& r) {
  platform::detail::WindowRecord* record = platform::detail::FindWindow(window);
  // The rectangle includes its last pixel: x0 = 10 and x1 = 19 give a width of 10.
  if (record)
    platform::detail::ScheduleRepaint(*record, r.x0, r.y0, r.x1 - r.x0 + 1, r.y1 - r.y0 + 1);
}

namespace platform {

NWindowDeviceContext* GetDC(WindowHandle window) {
  detail::WindowRecord* record = detail::FindWindow(window);
  return record ? record->dc.get() : nullptr;
}

int ReleaseDC(WindowHandle window, NDeviceContext* context) {
  detail::WindowRecord* record = detail::FindWindow(window);
  return (record && context && record->dc.get() == context) ? 1 : 0;
}

}  // namespace platform
