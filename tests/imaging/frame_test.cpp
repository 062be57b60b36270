// NFrame: creation and its bitmap description, Resize, Destroy, the colour table and
// presenting into a memory device context.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

#include "imaging/bitmap.h"
#include "imaging/frame.h"
#include "imaging/palette.h"
#include "imaging/memory_device_context.h"

namespace {

// The tests take an NFrame through Create, Resize, Destroy, colour loading and presenting, and
// compare its fields with the raw bytes of its bitmapInfo. Those bytes are assembled one at a
// time, lowest first, so the checks need neither alignment nor a header struct. Colours go from an
// NPalette through SetColours into the table and on to the section, while SetColour stops at the
// table. Presented pixels land in an NMemoryDeviceContext, handed over directly or through a stub
// display, and are read back as 0x00RRGGBB. A frame needs a successful Create before it can be
// resized or take colours.
uint32_t Get32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
         static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}
// Both bytes are promoted to int before the shift, so the cast narrows a value of at most 0xFFFF
// and loses nothing.
uint16_t Get16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }

// A display as frames see it: something that may have a device context.
class StubDisplay : public NDeviceContextSource {
 public:
  // Borrowed, not owned. It stays null until a test sets it, which gives the case of a display
  // without a device context.
  NDeviceContext* context = nullptr;
  NDeviceContext* GetDeviceContext() override { return context; }
};

// Create rounds the width up to a multiple of four and derives the rest from the rounded value:
// 301 becomes 304, and at two bytes per pixel the pitch is 608. Depth 24 is stored as 32, so width
// 5 gives 8 pixels and a pitch of 32. The height is kept as asked.
TEST(Frame, CreateFillsTheFieldsAndTheBitmapDescription) {
  struct Case {
    int w, h, depth;
    int width, frameDepth, pitch, bits, compression;
    uint32_t masks[3];  // zero: grey colour table (8-bit) or nothing (32-bit)
    const char* options;
  };
  const Case cases[] = {
      {301, 200, 8, 304, 8, 304, 8, 0, {0, 0, 0}, "DEPTHBUFFER STENCILBUFFER PALETTE "},
      {301, 200, 15, 304, 15, 608, 16, 3, {0x7C00, 0x03E0, 0x001F}, "DEPTHBUFFER STENCILBUFFER "},
      {3, 2, 16, 4, 16, 8, 16, 3, {0xF800, 0x07E0, 0x001F}, "DEPTHBUFFER STENCILBUFFER "},
      {5, 1, 24, 8, 32, 32, 32, 0, {0, 0, 0}, "DEPTHBUFFER STENCILBUFFER "},
      {4, 4, 32, 4, 32, 16, 32, 0, {0, 0, 0}, "DEPTHBUFFER STENCILBUFFER "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << "x" << c.depth);
    NFrame frame;
    ASSERT_EQ(frame.Create(c.w, c.h, c.depth), 1);
    EXPECT_EQ(frame.width, c.width);
    EXPECT_EQ(frame.height, c.h);
    EXPECT_EQ(frame.depth, c.frameDepth);
    EXPECT_EQ(frame.pitch, c.pitch);
    EXPECT_EQ(frame.aspect, 1.0);
    EXPECT_EQ(frame.clip, NRect32(0, 0, c.width - 1, c.h - 1));
    char options[NObject::kOptionStringSize];
    // Each option word ends with a space, the last one too. PALETTE appears for the 8-bit row
    // alone.
    EXPECT_STREQ(frame.OptionString(options), c.options);
    ASSERT_NE(frame.depthBuffer, nullptr);

    const uint8_t* info = frame.bitmapInfo;
    ASSERT_NE(info, nullptr);
    // The table is not a separate block: it points into bitmapInfo, right behind the 40-byte
    // header, so it lives and dies with the description.
    EXPECT_EQ(frame.colourTable, info + 40);
    EXPECT_EQ(Get32(info + 0), 40u);
    EXPECT_EQ(Get32(info + 4), static_cast<uint32_t>(c.width));
    // The height is stored negated, which marks a top-down bitmap: row 0 comes first in memory,
    // matching y * pitch addressing.
    EXPECT_EQ(static_cast<int32_t>(Get32(info + 8)), -c.h);
    EXPECT_EQ(Get16(info + 12), 1);
    EXPECT_EQ(Get16(info + 14), c.bits);
    EXPECT_EQ(Get32(info + 16), static_cast<uint32_t>(c.compression));
    // The image size counts the rounded rows, for example 608 * 200 = 121600 bytes for the 15-bit
    // case.
    EXPECT_EQ(Get32(info + 20), static_cast<uint32_t>(c.pitch * c.h));
    for (int i = 24; i < 40; i += 4) EXPECT_EQ(Get32(info + i), 0u) << "header byte " << i;
    // With compression 3 the three channel masks stand at byte 40, the place where an 8-bit frame
    // keeps its first colours.
    if (c.compression == 3) {
      for (int i = 0; i < 3; ++i) EXPECT_EQ(Get32(info + 40 + 4 * i), c.masks[i]);
    }
    if (c.frameDepth == 8) {
      // Multiplying by 0x010101 repeats the index in blue, green and red and leaves the fourth
      // byte zero: entry 200 is 0x00C8C8C8.
      for (int i = 0; i < 256; ++i)
        ASSERT_EQ(Get32(info + 40 + 4 * i), static_cast<uint32_t>(i * 0x010101))
            << "grey entry " << i;
    }

    // The bound operations work on the whole frame, the last pixel included.
    frame.SetPixel(c.width - 1, c.h - 1, 0xA5);
    // 0xA5 fits in one byte, so the same value must come back at each depth of the table.
    EXPECT_EQ(frame.GetPixelChecked(c.width - 1, c.h - 1), 0xA5u);
    EXPECT_EQ(frame.GetPixel(0, 0), 0u) << "a new section is black";
  }
}

// A refused Create returns 0 and leaves the frame usable: no pixels, writes that do nothing, and a
// Destroy that still reports success.
TEST(Frame, CreateRefusesWhatCannotBeAFrame) {
  struct Case {
    int w, h, depth;
  };
  // Besides empty sizes and unsupported depths, two rows overflow 32 bits: INT32_MAX when it is
  // rounded up to a multiple of four, and 0x10000 * 0x10000 * 4 bytes when the section size is
  // computed.
  const Case cases[] = {{0, 5, 8}, {5, 0, 8},  {-4, 5, 16},       {5, 5, 12},
                        {5, 5, 4}, {5, 5, 33}, {INT32_MAX, 1, 8}, {0x10000, 0x10000, 32}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << "x" << c.depth);
    NFrame frame;
    EXPECT_EQ(frame.Create(c.w, c.h, c.depth), 0);
    EXPECT_EQ(frame.pixels, nullptr);
    frame.SetPixel(0, 0, 1);  // still the no-op set
    EXPECT_EQ(frame.Destroy(), 1);
  }
}

TEST(Frame, DepthZeroTakesTheDisplaysBitsPerPixel) {
  StubDisplay display;
  NMemoryDeviceContext window(8, 8, 32);
  display.context = &window;
  NFrame frame(&display);
  EXPECT_EQ(frame.display, &display);
  // The constructor already provides the frame's own memory context, in text mapping mode, before
  // any Create.
  EXPECT_EQ(frame.memoryDC->GetMapMode(), NMM_TEXT);
  ASSERT_EQ(frame.Create(8, 8, 0), 1);
  EXPECT_EQ(frame.depth, 32);

  NFrame screenFrame;  // no display: the screen's depth
  ASSERT_EQ(screenFrame.Create(8, 8, 0), 1);
  const int screen = NMemoryDeviceContext::ScreenBitsPerPixel();
  // A 24-bit screen gives a 32-bit frame, just as an explicit depth of 24 does, so the expectation
  // holds whatever screen the test runs on.
  EXPECT_EQ(screenFrame.depth, screen == 24 ? 32 : screen);
}

TEST(Frame, ResizeKeepsDepthMasksOperationsAndDepthEntries) {
  NFrame frame;
  ASSERT_EQ(frame.Create(6, 3, 15), 1);
  frame.ClearAll(0, 0, 0);
  // Width 6 was rounded to 8, hence 8 * 3 entries. Numbering starts at 1 so that a kept entry
  // cannot be mistaken for a zeroed one.
  for (int i = 0; i < 8 * 3; ++i) frame.depthBuffer[i].depth = static_cast<uint32_t>(i + 1);
  frame.SetColours(nullptr, 0, 0);  // refused, changes nothing
  // The new width is rounded as in Create: 9 becomes 12, and two bytes per pixel make a pitch of
  // 24.
  ASSERT_EQ(frame.Resize(9, 5), 1);
  EXPECT_EQ(frame.width, 12);
  EXPECT_EQ(frame.height, 5);
  EXPECT_EQ(frame.depth, 15);
  EXPECT_EQ(frame.pitch, 24);
  EXPECT_EQ(frame.clip, NRect32(0, 0, 11, 4));
  EXPECT_EQ(Get32(frame.bitmapInfo + 4), 12u);
  EXPECT_EQ(static_cast<int32_t>(Get32(frame.bitmapInfo + 8)), -5);
  EXPECT_EQ(Get32(frame.bitmapInfo + 20), 24u * 5);
  EXPECT_EQ(Get32(frame.bitmapInfo + 40), 0x7C00u);
  EXPECT_EQ(Get32(frame.bitmapInfo + 44), 0x03E0u);
  EXPECT_EQ(Get32(frame.bitmapInfo + 48), 0x001Fu);
  // Entries are compared by linear index. The width has grown from 8 to 12 meanwhile, so this does
  // not promise that an entry stays with its pixel.
  for (int i = 0; i < 8 * 3; ++i)
    EXPECT_EQ(frame.depthBuffer[i].depth, static_cast<uint32_t>(i + 1)) << i;
  // The span ends on the last pixel of the new section, which shows that the operations use the
  // new memory and pitch.
  frame.FillSpan(0, 4, 0x7FFF, 12);
  EXPECT_EQ(frame.GetPixel(11, 4), 0x7FFFu);
  // Column 11 did not exist before the resize, so the depth-tested write must work with the
  // enlarged buffers too.
  frame.PlotTested(11, 0, 0, 0, 0x1234);
  EXPECT_EQ(frame.GetPixel(11, 0), 0x1234u);

  // A size that cannot be made leaves the frame as it was.
  EXPECT_EQ(frame.Resize(0, 5), 0);
  EXPECT_EQ(frame.Resize(INT32_MAX, 5), 0);
  EXPECT_EQ(frame.width, 12);
  EXPECT_EQ(frame.GetPixel(11, 4), 0x7FFFu);

  // Width 2 is rounded to 4, leaving 4 * 1 entries. Index 3 is the last of them and still holds 4.
  ASSERT_EQ(frame.Resize(2, 1), 1);  // shrinking keeps the first entries
  EXPECT_EQ(frame.depthBuffer[3].depth, 4u);

  // Resize does not stand in for Create: a frame that was never created refuses it.
  NFrame empty;
  EXPECT_EQ(empty.Resize(4, 4), 0);
}

TEST(Frame, DestroyReleasesEverythingAndClearsTheOptions) {
  NFrame frame;
  EXPECT_STREQ(frame.name, "object");
  EXPECT_EQ(frame.tag, MakeFourCC("FRAM"));
  EXPECT_STREQ(frame.DefaultName(), "frame buffer");
  char className[NObject::kClassNameSize];
  EXPECT_STREQ(frame.ClassName(className), "NFrame");

  ASSERT_EQ(frame.Create(16, 16, 16), 1);
  // Set by hand, so that Destroy has a flag to clear beyond those Create turned on.
  frame.flags |= NAlphaBuffer::kDepthEnabled;
  char options[NObject::kOptionStringSize];
  EXPECT_STREQ(frame.OptionString(options), "DEPTHBUFFER STENCILBUFFER DEPTHENABLED ");
  ASSERT_EQ(frame.Destroy(), 1);
  EXPECT_EQ(frame.bitmapInfo, nullptr);
  EXPECT_EQ(frame.colourTable, nullptr);
  EXPECT_EQ(frame.dibSection, nullptr);
  EXPECT_EQ(frame.pixels, nullptr);
  EXPECT_EQ(frame.depthBuffer, nullptr);
  // The OR is zero only if each of the four fields is zero.
  EXPECT_EQ(frame.width | frame.height | frame.pitch | frame.depth, 0);
  EXPECT_EQ(frame.flags, 0u);
  EXPECT_STREQ(frame.OptionString(options), "");
  // Without a table SetColour answers with the zero colour, its sign of refusal.
  EXPECT_EQ(frame.SetColour(1, NColour{1, 2, 3, 0}), (NColour{0, 0, 0, 0}));
  EXPECT_EQ(frame.Destroy(), 1);
  // Created again after a Destroy, and again without one in between.
  ASSERT_EQ(frame.Create(4, 4, 8), 1);
  // Create on a live frame replaces it, and PALETTE from the 8-bit frame must not linger in the
  // options.
  ASSERT_EQ(frame.Create(8, 8, 32), 1);
  EXPECT_EQ(frame.depth, 32);
  EXPECT_STREQ(frame.OptionString(options), "DEPTHBUFFER STENCILBUFFER ");
}

TEST(Frame, PresentShowsTheSectionsColourTable) {
  StubDisplay display;
  NFrame frame(&display);
  ASSERT_EQ(frame.Create(4, 2, 8), 1);
  frame.Clear(0);
  frame.SetPixel(1, 0, 200);
  frame.SetPixel(3, 1, 255);

  EXPECT_EQ(frame.Present(&display, 0, 0), 0) << "the display has no device context";
  EXPECT_EQ(frame.Present(nullptr, 0, 0), 0);
  NMemoryDeviceContext window(6, 3, 16);
  display.context = &window;

  // The offset moves frame pixel (1, 0) to window (2, 1). Window (1, 1) shows the frame's black
  // corner, and (0, 0) lies outside the copy.
  ASSERT_EQ(frame.Present(&display, 1, 1), 1);
  EXPECT_EQ(window.Pixel(2, 1), 0xC8C8C8u) << "grey ramp until colours are set";
  EXPECT_EQ(window.Pixel(1, 1), 0u);
  EXPECT_EQ(window.Pixel(0, 0), 0u);

  NPalette palette;
  palette.SetRGB(200, 10, 20, 30);
  palette.SetRGB(255, 255, 0, 128);
  // 56 entries from 200 reach exactly 255, so both colours set above are loaded in one call.
  ASSERT_EQ(frame.SetColours(&palette, 200, 56), &palette);
  // Blue is the lowest byte of an entry, so 10, 20, 30 reads back as 0x000A141E.
  EXPECT_EQ(Get32(frame.colourTable + 4 * 200), 0x000A141Eu);
  ASSERT_EQ(frame.PresentTo(&window, 0, 0), 1);
  // The context was made with depth 16, yet its surface returns the full channels: 10 would not
  // survive rounding to five bits.
  EXPECT_EQ(window.Pixel(1, 0), 0x0A141Eu);
  EXPECT_EQ(window.Pixel(3, 1), 0xFF0080u);

  // SetColour reaches the table only; the section shows it after the next SetColours.
  EXPECT_EQ(frame.SetColour(200, NColour{1, 2, 3, 9}), (NColour{1, 2, 3, 9}));
  EXPECT_EQ(Get32(frame.colourTable + 4 * 200), 0x00010203u);
  frame.PresentTo(&window, 0, 0);
  EXPECT_EQ(window.Pixel(1, 0), 0x0A141Eu);
  // SetColours copies from the palette over the table, so the palette needs the new colour as
  // well. Otherwise the call would bring 10, 20, 30 back.
  palette.SetRGB(200, 1, 2, 3);
  frame.SetColours(&palette, 200, 1);
  frame.PresentTo(&window, 0, 0);
  EXPECT_EQ(window.Pixel(1, 0), 0x010203u);

  EXPECT_EQ(frame.PresentTo(nullptr, 0, 0), 0);
  NFrame empty;
  EXPECT_EQ(empty.PresentTo(&window, 0, 0), 1) << "nothing to copy is not a failure";
}

TEST(Frame, PresentConvertsTrueColourFrames) {
  struct Case {
    int depth;
    uint32_t pixel, shown;
  };
  // Channels are widened to eight bits: 0x7C1F has red and blue at 31 and green at 0, giving
  // 0xFF00FF. In the 32-bit case the top byte is dropped.
  const Case cases[] = {{15, 0x7C1F, 0xFF00FF},
                        {16, 0x07E0, 0x00FF00},
                        {24, 0x00123456, 0x123456},
                        {32, 0xFF654321, 0x654321}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "depth " << c.depth);
    NFrame frame;
    ASSERT_EQ(frame.Create(3, 2, c.depth), 1);
    frame.Clear(0);
    frame.SetPixel(3, 1, c.pixel);  // the aligned-in column is presented too
    NMemoryDeviceContext window(4, 2, 32);
    ASSERT_EQ(frame.PresentTo(&window, 0, 0), 1);
    EXPECT_EQ(window.Pixel(3, 1), c.shown);
    EXPECT_EQ(window.Pixel(0, 0), 0u);
  }
}

TEST(Frame, ColourTableRangesAndReadingBack) {
  NFrame frame;
  NPalette palette;
  // Success returns the palette that was passed in, refusal returns null.
  EXPECT_EQ(frame.SetColours(&palette, 0, 256), nullptr) << "no bitmap description yet";
  EXPECT_EQ(frame.GetColours(&palette, 0, 256), nullptr);
  ASSERT_EQ(frame.Create(4, 4, 8), 1);
  struct Range {
    int first, count;
    bool valid;
  };
  // A range is valid if first and count are not negative and first + count is at most 256, so the
  // empty range at 256 passes. INT32_MAX + 2 would overflow a plain 32-bit sum and could slip past
  // such a check.
  const Range ranges[] = {{0, 256, true}, {255, 1, true},   {256, 0, true}, {0, 257, false},
                          {-1, 2, false}, {200, 57, false}, {5, -1, false}, {INT32_MAX, 2, false}};
  for (const Range& r : ranges) {
    SCOPED_TRACE(testing::Message() << r.first << "+" << r.count);
    EXPECT_EQ(frame.SetColours(&palette, r.first, r.count), r.valid ? &palette : nullptr);
    EXPECT_EQ(frame.GetColours(&palette, r.first, r.count), r.valid ? &palette : nullptr);
  }
  EXPECT_EQ(frame.SetColour(256, NColour{1, 1, 1, 0}), (NColour{0, 0, 0, 0}));
  EXPECT_EQ(frame.SetColour(-1, NColour{1, 1, 1, 0}), (NColour{0, 0, 0, 0}));

  // GetColours brings the table back as red, green, blue, 0 and marks the palette stale.
  ASSERT_EQ(frame.Create(4, 4, 8), 1);  // a fresh grey table
  frame.SetColour(7, NColour{9, 8, 7, 6});
  // Asking for the 16-bit values makes the palette current. Without this step the IsStale check
  // after GetColours would prove nothing.
  palette.PixelValues(16);
  ASSERT_FALSE(palette.IsStale());
  ASSERT_EQ(frame.GetColours(&palette, 0, 256), &palette);
  EXPECT_TRUE(palette.IsStale());
  EXPECT_EQ(palette.colours[7], (NColour{9, 8, 7, 0}));
  EXPECT_EQ(palette.colours[100], (NColour{100, 100, 100, 0}));

  // A true-colour frame takes the entries into its description, but has no table to load.
  NFrame wide;
  ASSERT_EQ(wide.Create(4, 4, 32), 1);
  EXPECT_EQ(wide.SetColours(&palette, 0, 4), nullptr) << "no table to load";
  // The null result does not mean that nothing changed: entry 3 was written. Its value is the grey
  // that GetColours read into the palette above.
  EXPECT_EQ(Get32(wide.colourTable + 4 * 3), 0x00030303u);
}

TEST(Frame, CopyRectFromABitmapFollowsItsPalettesChanges) {
  NPalette palette;
  palette.SetRGB(255, 255, 255, 255);
  palette.SetRGB(1, 255, 0, 0);
  NBitmap picture;
  picture.palette = &palette;  // attached, not owned
  ASSERT_EQ(picture.Create(2, 1, 8), 1);
  picture.pixels[0] = 1;
  picture.pixels[1] = 255;

  for (int depth : {15, 16, 32}) {
    SCOPED_TRACE(testing::Message() << "depth " << depth);
    NFrame frame;
    ASSERT_EQ(frame.Create(4, 1, depth), 1);
    // Puts red back, because the previous depth's pass left entry 1 blue.
    palette.SetRGB(1, 255, 0, 0);
    ASSERT_EQ(frame.Blit(&picture, 1, 0), 1);
    const uint32_t red = depth == 15 ? 0x7C00u : depth == 16 ? 0xF800u : 0xFF0000u;
    const uint32_t white = depth == 15 ? 0x7FFFu : depth == 16 ? 0xFFFFu : 0xFFFFFFu;
    EXPECT_EQ(frame.GetPixel(1, 0), red);
    EXPECT_EQ(frame.GetPixel(2, 0), white);
    palette.SetRGB(1, 0, 0, 255);  // the cached table is stale now
    ASSERT_EQ(frame.Blit(&picture, 1, 0), 1);
    // Full blue is 0x1F in both 15- and 16-bit pixels, and 0x1F | 0xE0 = 0xFF in 32-bit ones.
    EXPECT_EQ(frame.GetPixel(1, 0), 0x1Fu | (depth == 32 ? 0xE0u : 0u));
  }
  // Detached while both objects still exist, since the palette is a local of this test and the
  // picture merely borrows it.
  picture.palette = nullptr;
}

}  // namespace
