// The two procedures of display windows: the class procedure that binds a new window to
// its NDisplay, and the display procedure that turns every event into a virtual operation.
#include "platform/display.h"
#include "platform/logical_palette.h"
#include "platform/message_queue.h"
#include "platform/messages.h"
#include "platform/window_device_context.h"

using namespace platform;

// Serves a window only up to its create message, which carries the pointer that NDisplay::Open
// passed. That pointer is stored as user data, where DisplayWindowProc looks it up, and only then
// is the procedure switched, so the new procedure finds its display from its first message on.
intptr_t ClassWindowProc(WindowHandle window, uint32_t message, uintptr_t first, intptr_t second) {
  if (message != kMsgCreate) return DefWindowProc(window, message, first, second);
  const auto* params = reinterpret_cast<const CreateParams*>(second);
  // The void pointer must have been made from an NDisplay*, as Open does with this. NDisplay has
  // two bases, so a pointer to one of them could hold a different address.
  auto* display = params ? static_cast<NDisplay*>(params->parameter) : nullptr;
  if (!display) return 0;  // an unbound window stays with default handling
  SetWindowUserData(window, reinterpret_cast<intptr_t>(display));
  SetWindowProc(window, display->WindowProcedure());
  return 0;
}

namespace {

// Button-down and button-up messages: the held bit, the released bit and whether it is down.
struct ButtonEvent {
  uint32_t held, released;
  bool down;
};

// Returns false and leaves event unset for other messages, so the caller may read it only after
// true.
bool ButtonOf(uint32_t message, ButtonEvent* event) {
  switch (message) {
    case kMsgLeftButtonDown:
      *event = {NDisplay::kLeftHeld, NDisplay::kLeftReleased, true};
      return true;
    case kMsgLeftButtonUp:
      *event = {NDisplay::kLeftHeld, NDisplay::kLeftReleased, false};
      return true;
    case kMsgMiddleButtonDown:
      *event = {NDisplay::kMiddleHeld, NDisplay::kMiddleReleased, true};
      return true;
    case kMsgMiddleButtonUp:
      *event = {NDisplay::kMiddleHeld, NDisplay::kMiddleReleased, false};
      return true;
    case kMsgRightButtonDown:
      *event = {NDisplay::kRightHeld, NDisplay::kRightReleased, true};
      return true;
    case kMsgRightButtonUp:
      *event = {NDisplay::kRightHeld, NDisplay::kRightReleased, false};
      return true;
    default:
      return false;
  }
}

}  // namespace

// Looks up the display bound to the window, lets suspension override everything else, then handles
// the buttons in one place and the remaining events in the switch. Fields of the display are
// updated before its virtual operation is called, so an override sees the new state.
intptr_t DisplayWindowProc(WindowHandle window, uint32_t message, uintptr_t first,
                           intptr_t second) {
  auto* display = reinterpret_cast<NDisplay*>(GetWindowUserData(window));
  if (!display) return DefWindowProc(window, message, first, second);
  if (display->suspendCount != 0) {
    // A suspended display leaves its events to default handling, which destroys the
    // window on a close request; the destroy event still ends the loop, so that the
    // program never waits on for a window that is gone.
    if (message == kMsgDestroy) PostQuitMessage(0);
    return DefWindowProc(window, message, first, second);
  }

  ButtonEvent button;
  if (ButtonOf(message, &button)) {
    // The position is packed into one value, x in the low word and y in the high word: 0x00320064
    // is x 100, y 50.
    const auto x = static_cast<int32_t>(LowWord(static_cast<uintptr_t>(second)));
    const auto y = static_cast<int32_t>(HighWord(static_cast<uintptr_t>(second)));
    display->mouseX = x;
    display->mouseY = y;
    // The two bits of a button stay opposite to each other. From 7, all released, a left press
    // gives (7 | 8) & ~1 = 14, and the release gives (14 | 1) & ~8 = 7 again.
    if (button.down)
      display->buttons = (display->buttons | button.held) & ~button.released;
    else
      display->buttons = (display->buttons | button.released) & ~button.held;
    // Passes only the bit that has just been set; the full state is in buttons.
    display->OnMouseButton(button.down ? button.held : button.released, x, y);
    return 0;
  }

  switch (message) {
    case kMsgDestroy:
      // This quit message is what ends the loop in NApplication::Run once the window is gone.
      PostQuitMessage(0);
      return 0;
    case kMsgSize: {
      const auto w = static_cast<int32_t>(LowWord(static_cast<uintptr_t>(second)));
      const auto h = static_cast<int32_t>(HighWord(static_cast<uintptr_t>(second)));
      display->width = w;
      display->height = h;
      // Same formula as in Open, but the width is used as it arrives, without rounding to a
      // multiple of 4.
      display->pitch = ((display->depth + 7) >> 3) * w;
      // The min keeps the left edge from passing the right one: width 640 gives 0 ... 639, and
      // width 0 gives -1 ... -1 instead of 0 ... -1.
      display->clip = NRect32(std::min(0, w - 1), std::min(0, h - 1), w - 1, h - 1);
      // The context is null until Open has fetched it and again after Close has released it; a
      // size event at such a time only updates the fields.
      if (display->deviceContext) {
        const NDeviceRect region{display->clip.x0, display->clip.y0, display->clip.x1,
                                 display->clip.y1};
        display->deviceContext->SelectClipRect(&region);
      }
      display->OnSize(w, h);
      return 0;
    }
    case kMsgActivate: {
      const uint32_t code = LowWord(first);
      if (code == kActivateActive || code == kActivateClick)
        display->OnActivate();
      else
        display->OnDeactivate();
      return 0;
    }
    case kMsgPaint:
      BeginPaint(window);
      display->OnPaint();
      EndPaint(window);
      return 0;
    case kMsgClose:
      // The request is not passed to default handling, so the window goes away only if OnExit
      // closes it. The flags and the suspend count are written afterwards, so an OnExit override
      // must not delete the display.
      if (display->flags & NDisplay::STARTED) display->OnExit();
      display->flags &= ~NDisplay::STARTED;
      display->suspendCount = 0;
      return 0;
    case kMsgEraseBackground:
      // A nonzero answer tells the window system that the background is done, which leaves the
      // drawing to OnPaint.
      return 1;
    case kMsgKeyDown:
      display->OnKeyDown(static_cast<int32_t>(first));
      return 0;
    case kMsgKeyUp:
      display->OnKeyUp(static_cast<int32_t>(first));
      return 0;
    case kMsgChar:
      display->OnChar(static_cast<int32_t>(first));
      return 0;
    case kMsgTimer:
      display->OnTimer(static_cast<int32_t>(first), 0);
      return 0;
    case kMsgMouseMove: {
      const auto x = static_cast<int32_t>(LowWord(static_cast<uintptr_t>(second)));
      const auto y = static_cast<int32_t>(HighWord(static_cast<uintptr_t>(second)));
      display->mouseX = x;
      display->mouseY = y;
      display->OnMouseMove(display->buttons, x, y);
      return 0;
    }
    case kMsgQueryNewPalette:
      if (!display->palette) return 0;
      // Selected as a foreground palette here (false), but as a background one (true) when another
      // window has changed the system palette.
      SelectPalette(display->deviceContext, display->palette, false);
      RealizePalette(display->deviceContext);
      return 1;
    case kMsgPaletteChanged:
      // The first parameter names the window that caused the change. Skipping our own keeps the
      // display from realizing its palette in answer to itself over and over.
      if (reinterpret_cast<WindowHandle>(first) == window || !display->palette) return 0;
      SelectPalette(display->deviceContext, display->palette, true);
      RealizePalette(display->deviceContext);
      return 1;
    case NDisplay::kUserMessage:
      display->OnUserMessage();
      return 0;
    default:
      return DefWindowProc(window, message, first, second);
  }
}
