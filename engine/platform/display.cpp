// NDisplay: opening and closing the display window, the display timer, suspension and the
// logical palette.
#include "platform/display.h"

#include <cstdlib>
#include <cstring>

#include "platform/logical_palette.h"
#include "platform/message_queue.h"
#include "platform/window_device_context.h"

namespace {

constexpr int kEntries = 256;

bool RangeInside(int32_t first, int32_t count) {
  // Compares count with what is left after first instead of adding the two, so a huge count cannot
  // overflow. With first 250 up to 6 entries fit; first 256 passes only with count 0.
  return first >= 0 && count >= 0 && first <= kEntries && count <= kEntries - first;
}

// Skips the 4-byte head of the block, the version and the entry count, to reach entry 0.
NPaletteEntry* BlockEntries(uint8_t* block) { return reinterpret_cast<NPaletteEntry*>(block + 4); }

}  // namespace

NDisplay::NDisplay(const char* name, FourCC tag) : NImage(name, tag) {}

// When a derived destructor has already closed the display, window is null and this second Close
// returns at once.
NDisplay::~NDisplay() { Close(); }

char* NDisplay::DefaultName() {
  SetName("display");
  return name;
}

char* NDisplay::OptionString(char* buffer) {
  buffer[0] = 0;
  if (flags & PALETTE) std::strcat(buffer, "PALETTE ");
  return buffer;
}

int32_t NDisplay::OnSuspend() { return 1; }
int32_t NDisplay::OnResume() { return 1; }
int32_t NDisplay::OnInit(int32_t) { return 1; }
// Quit and the close request call only OnExit, so this default is what takes the window down. An
// override that does not call Close leaves the window open.
int32_t NDisplay::OnExit() { return Close(); }
int32_t NDisplay::OnPaint() { return 1; }
int32_t NDisplay::OnSize(int32_t, int32_t) { return 1; }
int32_t NDisplay::OnTimer(int32_t, int32_t) { return 1; }
int32_t NDisplay::OnKeyDown(int32_t) { return 1; }
int32_t NDisplay::OnKeyUp(int32_t) { return 1; }
int32_t NDisplay::OnChar(int32_t) { return 1; }
int32_t NDisplay::OnMouseMove(uint32_t, int32_t, int32_t) { return 1; }
int32_t NDisplay::OnMouseButton(uint32_t, int32_t, int32_t) { return 1; }
int32_t NDisplay::OnActivate() { return 1; }
int32_t NDisplay::OnDeactivate() { return 1; }
int32_t NDisplay::OnUserMessage() { return 1; }
platform::WindowProc NDisplay::WindowProcedure() { return DisplayWindowProc; }

NDeviceContext* NDisplay::GetDeviceContext() { return deviceContext; }

uint32_t NDisplay::ChosenStyle() const {
  using namespace platform;
  if (flags & RESIZABLE)
    return kStyleCaption | kStyleSystemMenu | kStyleThickFrame | kStyleMaximizeBox;
  return kStyleCaption | kStyleSystemMenu;
}

int32_t NDisplay::Open(const char* title, int32_t requestedWidth, int32_t requestedHeight,
                       int32_t requestedDepth, uint32_t openFlags) {
  using namespace platform;
  aspect = 1.0;
  // Rounds up to a multiple of 4: 321 becomes 324, and 320 stays 320.
  const int32_t w = (requestedWidth + 3) & ~3;
  SetName(title);
  width = w;
  height = requestedHeight;
  depth = requestedDepth;
  // Must come before ChosenStyle, which reads RESIZABLE from the flags word.
  flags |= openFlags;
  // Bits are rounded up to whole bytes per pixel: depth 15 gives 2 bytes, so a width of 324 has a
  // pitch of 648.
  pitch = ((requestedDepth + 7) >> 3) * w;
  clip = NRect32(0, 0, w - 1, requestedHeight - 1);

  const uint32_t style = ChosenStyle();
  // The rectangle includes its last column and row: 1 ... w is w pixels wide. That is why 1 is
  // added to each difference when the window size is worked out below.
  WindowRect rect{1, 1, w, requestedHeight};
  AdjustWindowRect(&rect, style, false, kExStyleClientEdge);
  // The this pointer travels as the creation parameter, from which ClassWindowProc binds the
  // window to this object. Events can reach the display from then on, so the size, depth and clip
  // fields are set before this call.
  window = CreateWindow(kExStyleClientEdge, "NOSDISPLAY", title ? title : "", style, kUseDefault,
                        kUseDefault, rect.right - rect.left + 1, rect.bottom - rect.top + 1,
                        nullptr, this);
  if (!window) return 0;

  deviceContext = GetDC(window);
  if (!deviceContext) return 0;
  deviceContext->SetMapMode(NMM_TEXT);

  if (requestedDepth <= 8 || (deviceContext->GetDeviceCaps(NDC_RASTERCAPS) & NRC_PALETTE)) {
    flags |= PALETTE;
    // calloc leaves each entry black until PutPalette or PutPaletteEntry fills it; only the head
    // needs writing.
    logicalPalette = static_cast<uint8_t*>(std::calloc(1, kLogicalPaletteSize));
    if (!logicalPalette) return 0;
    logicalPalette[0] = 0x00;  // version 0x300
    logicalPalette[1] = 0x03;
    logicalPalette[2] = 0x00;  // 256 entries
    logicalPalette[3] = 0x01;
    palette = CreatePalette(logicalPalette, kLogicalPaletteSize);
    if (palette) previousPalette = SelectPalette(deviceContext, palette, false);
  }

  ShowWindow(window, kShowNormal);
  UpdateWindow(window);
  return 1;
}

// A non-null window marks the display as open, so repeated calls return 1 and do nothing. The
// order matters: the palette is taken out of the device context before it is deleted, and the
// context is released while its window still exists. A step that fails returns 0 with window still
// set.
int32_t NDisplay::Close() {
  using namespace platform;
  if (!window) return 1;
  if (!IsWindow(window)) {
    // The window was destroyed behind the display's back: its device context went with
    // it, so only what the display itself holds is released.
    deviceContext = nullptr;
    if (palette && DeletePalette(palette)) palette = nullptr;
    previousPalette = nullptr;
    std::free(logicalPalette);
    logicalPalette = nullptr;
    timerInterval = 0;
    window = nullptr;
    width = height = pitch = depth = 0;
    flags = 0;
    return 1;
  }
  if (palette) {
    if (!SelectPalette(deviceContext, previousPalette, true)) return 0;
    UnrealizeObject(palette);
    if (!DeletePalette(palette)) return 0;
    palette = nullptr;
  }
  std::free(logicalPalette);
  logicalPalette = nullptr;
  if (timerInterval != 0) {
    KillTimer(window, 0);
    timerInterval = 0;
  }
  ReleaseDC(window, deviceContext);
  deviceContext = nullptr;
  if (!DestroyWindow(window)) return 0;
  window = nullptr;
  width = height = pitch = depth = 0;
  // Drops PALETTE, RESIZABLE and STARTED together, so a later Open starts from its own openFlags
  // alone.
  flags = 0;
  return 1;
}

// 0 stops the timer and any other value starts it. The stored interval is also how Close knows
// whether there is a timer to kill.
int32_t NDisplay::SetTimerInterval(int32_t milliseconds) {
  if (milliseconds != 0)
    platform::SetTimer(window, 0, static_cast<uint32_t>(milliseconds));
  else
    platform::KillTimer(window, 0);
  timerInterval = milliseconds;
  return milliseconds;
}

// Calls nest: only the step from 0 to 1 runs OnSuspend, and an inner call just counts and returns
// 1. DisplayWindowProc tests the count, so events stay with default handling until it is back at
// 0.
int32_t NDisplay::Suspend() {
  const int32_t old = suspendCount;
  suspendCount = old + 1;
  return old == 0 ? OnSuspend() : 1;
}

int32_t NDisplay::Resume() {
  // A Resume without a matching Suspend would leave the display deaf to its window for
  // good (a negative count never returns to 0); it changes nothing instead.
  if (suspendCount <= 0) return 1;
  suspendCount = suspendCount - 1;
  // After two Suspends the first Resume only lowers the count from 2 to 1; the second reaches 0
  // and runs OnResume.
  return suspendCount == 0 ? OnResume() : 1;
}

// A change of RESIZABLE in the flags word does not reach an open window until this is called.
void NDisplay::UpdateStyle() {
  if (window) platform::SetWindowStyle(window, ChosenStyle());
}

// Writes the colours into the block first and then passes the same range on to the platform
// palette. If that second step fails the result is null, but the block already holds the new
// colours. A count of 0 within range succeeds and changes nothing.
NPalette* NDisplay::PutPalette(NPalette* source, int32_t first, int32_t count) {
  if (!logicalPalette || !source || !RangeInside(first, count)) return nullptr;
  NPaletteEntry* entries = BlockEntries(logicalPalette);
  for (int32_t i = first; i < first + count; ++i) {
    const NColour c = source->GetColour(i);
    entries[i] = NPaletteEntry{c.red, c.green, c.blue, platform::kPaletteNoCollapse};
  }
  if (count > 0 && platform::SetPaletteEntries(palette, first, count, entries + first) != count)
    return nullptr;
  return source;
}

// Reads from the display's own block, not from the platform palette, so it gives back what was
// last put there. The fourth colour field is set to 0.
NPalette* NDisplay::GetPalette(NPalette* destination, int32_t first, int32_t count) {
  if (!logicalPalette || !destination || !RangeInside(first, count)) return nullptr;
  const NPaletteEntry* entries = BlockEntries(logicalPalette);
  for (int32_t i = first; i < first + count; ++i) {
    destination->SetColour(i, NColour{entries[i].red, entries[i].green, entries[i].blue, 0});
    destination->MarkStale();
  }
  return destination;
}

NColour NDisplay::PutPaletteEntry(int32_t index, NColour colour) {
  // A refused call answers with an all-zero colour; otherwise the caller's own colour comes back
  // unchanged.
  if (!logicalPalette || index < 0 || index >= kEntries) return NColour{0, 0, 0, 0};
  NPaletteEntry* entries = BlockEntries(logicalPalette);
  entries[index] =
      NPaletteEntry{colour.red, colour.green, colour.blue, platform::kPaletteNoCollapse};
  platform::SetPaletteEntries(palette, index, 1, entries + index);
  return colour;
}

int32_t NDisplay::Realize() {
  if (!logicalPalette) return 0;
  // Realizing acts on the palette selected in the device context, so the display's palette has to
  // be selected first.
  platform::SelectPalette(deviceContext, palette, false);
  return platform::RealizePalette(deviceContext) == platform::kPaletteError ? 0 : 1;
}

int32_t NDisplay::Unrealize() {
  if (!logicalPalette) return 0;
  platform::UnrealizeObject(palette);
  // Only the selection goes back to the earlier palette; the display keeps its own, so Realize can
  // select it again.
  platform::SelectPalette(deviceContext, previousPalette, false);
  return 1;
}
