// Message numbers and parameter flags of the platform layer's windows.
//
// Contract: these are the numbers a window procedure receives. They keep the values the
// application frame and the sound devices were designed around (the display's private
// message is kUserBase + 100 = 0x464, the wave devices notify with 0x3BB ... 0x3C0), so
// that code written against the window-procedure model keeps its meaning unchanged.
#pragma once

#include <cstdint>

namespace platform {

// Window messages.
constexpr uint32_t kMsgNull = 0x0000;
constexpr uint32_t kMsgCreate = 0x0001;
constexpr uint32_t kMsgDestroy = 0x0002;
constexpr uint32_t kMsgMove = 0x0003;
constexpr uint32_t kMsgSize = 0x0005;
constexpr uint32_t kMsgActivate = 0x0006;
constexpr uint32_t kMsgPaint = 0x000F;
constexpr uint32_t kMsgClose = 0x0010;
constexpr uint32_t kMsgQuit = 0x0012;
constexpr uint32_t kMsgEraseBackground = 0x0014;
constexpr uint32_t kMsgGetMinMaxInfo = 0x0024;
constexpr uint32_t kMsgNcCreate = 0x0081;
constexpr uint32_t kMsgNcDestroy = 0x0082;
constexpr uint32_t kMsgKeyDown = 0x0100;
constexpr uint32_t kMsgKeyUp = 0x0101;
constexpr uint32_t kMsgChar = 0x0102;
constexpr uint32_t kMsgTimer = 0x0113;
constexpr uint32_t kMsgMouseMove = 0x0200;
constexpr uint32_t kMsgLeftButtonDown = 0x0201;
constexpr uint32_t kMsgLeftButtonUp = 0x0202;
constexpr uint32_t kMsgRightButtonDown = 0x0204;
constexpr uint32_t kMsgRightButtonUp = 0x0205;
constexpr uint32_t kMsgMiddleButtonDown = 0x0207;
constexpr uint32_t kMsgMiddleButtonUp = 0x0208;
constexpr uint32_t kMsgQueryNewPalette = 0x030F;
constexpr uint32_t kMsgPaletteChanged = 0x0311;
constexpr uint32_t kMsgUserBase = 0x0400;

// Activation codes (low word of the activate message's first parameter).
constexpr uint32_t kActivateInactive = 0;
constexpr uint32_t kActivateActive = 1;
constexpr uint32_t kActivateClick = 2;

// Size codes (first parameter of the size message).
constexpr uint32_t kSizeRestored = 0;
constexpr uint32_t kSizeMinimized = 1;
constexpr uint32_t kSizeMaximized = 2;

// Mouse-message first parameter: buttons and modifier keys held.
constexpr uint32_t kMouseLeft = 0x0001;
constexpr uint32_t kMouseRight = 0x0002;
constexpr uint32_t kMouseShift = 0x0004;
constexpr uint32_t kMouseControl = 0x0008;
constexpr uint32_t kMouseMiddle = 0x0010;

// Virtual-key codes of the key messages. Letters and digits use their upper-case ASCII
// codes ('A' ... 'Z', '0' ... '9').
constexpr uint32_t kKeyBack = 0x08;
constexpr uint32_t kKeyTab = 0x09;
constexpr uint32_t kKeyReturn = 0x0D;
constexpr uint32_t kKeyShift = 0x10;
constexpr uint32_t kKeyControl = 0x11;
constexpr uint32_t kKeyMenu = 0x12;
constexpr uint32_t kKeyPause = 0x13;
constexpr uint32_t kKeyCapital = 0x14;
constexpr uint32_t kKeyEscape = 0x1B;
constexpr uint32_t kKeySpace = 0x20;
constexpr uint32_t kKeyPrior = 0x21;
constexpr uint32_t kKeyNext = 0x22;
constexpr uint32_t kKeyEnd = 0x23;
constexpr uint32_t kKeyHome = 0x24;
constexpr uint32_t kKeyLeft = 0x25;
constexpr uint32_t kKeyUp = 0x26;
constexpr uint32_t kKeyRight = 0x27;
constexpr uint32_t kKeyDown = 0x28;
constexpr uint32_t kKeyInsert = 0x2D;
constexpr uint32_t kKeyDelete = 0x2E;
constexpr uint32_t kKeyNumpad0 = 0x60;  // ... kKeyNumpad0 + 9
constexpr uint32_t kKeyMultiply = 0x6A;
constexpr uint32_t kKeyAdd = 0x6B;
constexpr uint32_t kKeySubtract = 0x6D;
constexpr uint32_t kKeyDecimal = 0x6E;
constexpr uint32_t kKeyDivide = 0x6F;
constexpr uint32_t kKeyF1 = 0x70;  // ... kKeyF1 + 23 for F24

// Packs two 16-bit values the way size and mouse messages carry them.
constexpr intptr_t MakeLongParam(uint32_t low, uint32_t high) {
  return static_cast<intptr_t>(static_cast<uint32_t>((low & 0xFFFFu) | ((high & 0xFFFFu) << 16)));
}
constexpr uint32_t LowWord(uintptr_t value) { return static_cast<uint32_t>(value & 0xFFFFu); }
constexpr uint32_t HighWord(uintptr_t value) {
  return static_cast<uint32_t>((value >> 16) & 0xFFFFu);
}

}  // namespace platform
