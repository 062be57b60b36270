// Windows of the platform layer: window classes, windows with a window procedure and a
// user-data slot, and the calls that create, show, restyle and destroy them.
//
// Contract:
// - A window class is registered by name with a class procedure; registering a name twice
//   fails. Windows are created from a registered class and are owned by the creating
//   thread: their procedures run on that thread only, and only that thread may call the
//   operations below on them (PostMessage, in message_queue.h, is the exception).
// - Creating a window sends the non-client creation message and then the creation message,
//   both carrying a CreateParams pointer in the second parameter (so the creation parameter
//   reaches the creation message); when the creation procedure returns -1 the window is
//   destroyed and CreateWindow returns null. A window created at a non-empty size then
//   receives a size message.
// - A replaced window procedure (SetWindowProc) receives the next message.
// - DestroyWindow deactivates and hides the window, sends its destroy message, kills its
//   timers, then releases it; the handle is dead afterwards and every call on it fails
//   harmlessly (handles are never reused).
// - A window shows on screen only after ShowWindow; its client area is a surface of the
//   emulated display depth (display_depth.h) that device contexts draw into.
#pragma once

#include <cstdint>
#include <string>

namespace platform {

struct WindowTag;
using WindowHandle = WindowTag*;  // opaque; null is "no window"

using WindowProc = intptr_t (*)(WindowHandle window, uint32_t message, uintptr_t first,
                                intptr_t second);

// Class styles.
constexpr uint32_t kClassVerticalRedraw = 0x0001;
constexpr uint32_t kClassHorizontalRedraw = 0x0002;
constexpr uint32_t kClassOwnDeviceContext = 0x0020;

// Window styles and the extended style used by displays.
constexpr uint32_t kStyleMaximizeBox = 0x00010000;
constexpr uint32_t kStyleThickFrame = 0x00040000;
constexpr uint32_t kStyleSystemMenu = 0x00080000;
constexpr uint32_t kStyleCaption = 0x00C00000;
constexpr uint32_t kStyleDisabled = 0x08000000;
constexpr uint32_t kStyleVisible = 0x10000000;
constexpr uint32_t kExStyleClientEdge = 0x00000200;

// "Use the default position or size" for CreateWindow.
constexpr int32_t kUseDefault = INT32_MIN;

// Show commands.
constexpr int kShowHide = 0;
constexpr int kShowNormal = 1;
constexpr int kShowMinimized = 2;

struct WindowClass {
  std::string name;
  uint32_t style = 0;
  WindowProc procedure = nullptr;
  int classExtraBytes = 0;
  int windowExtraBytes = 0;
  bool applicationIcon = false;  // the standard application icon
  bool arrowCursor = false;      // the arrow cursor
  uintptr_t background = 0;      // background brush: 0 none, else system colour index + 1
  std::string menuName;          // empty: no menu
};

struct CreateParams {
  void* parameter = nullptr;  // the creation parameter given to CreateWindow
  std::string className;
  std::string title;
  uint32_t style = 0;
  uint32_t exStyle = 0;
  int32_t x = 0, y = 0, width = 0, height = 0;
};

// Inclusive-exclusive rectangle as the window calls use it (right and bottom are outside).
struct WindowRect {
  int32_t left = 0, top = 0, right = 0, bottom = 0;
};

// Class registry. RegisterClass returns a non-zero atom, or 0 when the name is empty, the
// procedure is missing or the name is already registered.
uint32_t RegisterClass(const WindowClass& windowClass);
bool UnregisterClass(const std::string& name);
bool IsClassRegistered(const std::string& name);
// Replaces the procedure that windows created later from the class receive; returns the
// previous one (null for an unknown class).
WindowProc SetClassProc(const std::string& name, WindowProc procedure);

// Grows a client rectangle to the window rectangle of the given style (the frame that
// CreateWindow subtracts again, so a window created at the grown size has exactly the
// requested client area). Returns false for a null rectangle.
bool AdjustWindowRect(WindowRect* rect, uint32_t style, bool hasMenu, uint32_t exStyle);

WindowHandle CreateWindow(uint32_t exStyle, const std::string& className, const std::string& title,
                          uint32_t style, int32_t x, int32_t y, int32_t width, int32_t height,
                          WindowHandle parent, void* parameter);
bool DestroyWindow(WindowHandle window);
bool IsWindow(WindowHandle window);

bool ShowWindow(WindowHandle window, int command);  // returns whether it was visible before
bool IsWindowVisible(WindowHandle window);
// Sends the paint message at once when the window has an invalid area.
bool UpdateWindow(WindowHandle window);
// Marks the whole client area invalid (and to be erased) so that a paint message follows.
bool InvalidateWindow(WindowHandle window, bool erase);

intptr_t DefWindowProc(WindowHandle window, uint32_t message, uintptr_t first, intptr_t second);

// The window's procedure, user data and style slots; the setters return the old value
// (0 or null for a dead handle).
WindowProc GetWindowProc(WindowHandle window);
WindowProc SetWindowProc(WindowHandle window, WindowProc procedure);
intptr_t GetWindowUserData(WindowHandle window);
intptr_t SetWindowUserData(WindowHandle window, intptr_t value);
uint32_t GetWindowStyle(WindowHandle window);
uint32_t SetWindowStyle(WindowHandle window,
                        uint32_t style);  // applies sizing to the screen window
std::string GetWindowTitle(WindowHandle window);
std::string GetWindowClassName(WindowHandle window);

// Client size in pixels; false for a dead handle.
bool GetClientSize(WindowHandle window, int32_t* width, int32_t* height);
// Resizes the client area (the window receives a size message).
bool SetClientSize(WindowHandle window, int32_t width, int32_t height);

// Activation and the active window of this thread's windows.
bool SetActiveWindow(WindowHandle window);
WindowHandle GetActiveWindow();

// Paint bracket: BeginPaint sends the erase-background message when the window was marked
// for erasing, and validates the window; EndPaint ends the bracket.
bool BeginPaint(WindowHandle window);
bool EndPaint(WindowHandle window);

// Every live top-level window of the calling thread, in creation order.
int EnumThreadWindows(WindowHandle* out, int capacity);

}  // namespace platform
