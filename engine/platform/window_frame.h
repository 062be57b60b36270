// What a program may change about its top-level window's frame after it is open: the title
// text and the full-screen state. Only the thread that owns the window may call these.
#pragma once

#include <string>

#include "platform/window.h"

namespace platform {

// True when the window is live; the screen window (once shown) shows the new title.
bool SetWindowTitle(WindowHandle window, const std::string& title);
// Full screen on or off; false for a window that was never shown.
bool SetWindowFullScreen(WindowHandle window, bool on);
bool IsWindowFullScreen(WindowHandle window);

}  // namespace platform
