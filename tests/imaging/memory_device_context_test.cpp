// Block copies into a memory device context: format conversion and clipping.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "imaging/memory_device_context.h"

namespace {

// BitBlt takes an NPixelBlock, which describes foreign memory by pointer, size, pitch, depth and
// colour table, and writes it to the context's surface, where Pixel reads it back as 0x00RRGGBB.
// The tests pin down the conversion per depth, the requests that are refused with 0, and the
// clipping. A copy that is clipped away entirely still returns 1 and reports no change. A subclass
// overrides SurfaceChanged to catch the rectangle that was written. The last test covers the state
// a context keeps between copies: capabilities, clip rectangle, map mode and surface size.
struct ConversionCase {
  int depth;
  std::uint32_t pixel;     // source pixel value
  std::uint32_t expected;  // 0x00RRGGBB on the surface
};

TEST(MemoryDeviceContext, ConvertsEveryDepthToThirtyTwoBits) {
  // Four bytes per entry in the order blue, green, red, unused. The entries not set here stay
  // black.
  std::uint8_t colourTable[1024] = {};
  colourTable[4 * 200 + 0] = 0x30;  // blue
  colourTable[4 * 200 + 1] = 0x20;  // green
  colourTable[4 * 200 + 2] = 0x10;  // red
  colourTable[4 * 255 + 2] = 0xFF;
  // The channels must reach the full range: 31 becomes 255, while a plain shift by three would
  // stop at 248. The smallest steps are checked as well: a five-bit 1 becomes 8, and the six-bit
  // green 1 in 0x0020 becomes 4.
  const ConversionCase cases[] = {
      {8, 200, 0x102030},     {8, 255, 0xFF0000},         {15, 0x7FFF, 0xFFFFFF},
      {15, 0x7C00, 0xFF0000}, {15, 0x03E0, 0x00FF00},     {15, 0x0001, 0x000008},
      {16, 0xFFFF, 0xFFFFFF}, {16, 0x07E0, 0x00FF00},     {16, 0x0020, 0x000400},
      {16, 0xF800, 0xFF0000}, {32, 0xAB123456, 0x123456}, {24, 0x00654321, 0x654321},
  };
  for (const ConversionCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "depth " << c.depth << " pixel " << std::hex << c.pixel);
    std::uint8_t memory[4] = {};
    // Copies just the bytes that the depth stores. This takes the low bytes of the value, which
    // relies on a little-endian host.
    std::memcpy(memory, &c.pixel, c.depth == 8 ? 1 : c.depth <= 16 ? 2 : 4);
    NMemoryDeviceContext dc(2, 1, 32);
    // The pitch of 4 is longer than an 8- or 16-bit row of one pixel, which is allowed; the
    // refusals below cover a pitch that is too short.
    NPixelBlock block{memory, 1, 1, 4, c.depth, colourTable};
    // The target is column 1, so column 0 shows whether the copy strays to the left.
    ASSERT_EQ(dc.BitBlt(1, 0, 1, 1, block, 0, 0, NROP_SRCCOPY), 1);
    EXPECT_EQ(dc.Pixel(1, 0), c.expected);
    EXPECT_EQ(dc.Pixel(0, 0), 0u);
  }
}

TEST(MemoryDeviceContext, RefusesUnsupportedCopies) {
  std::uint8_t memory[16] = {};
  NMemoryDeviceContext dc(4, 4, 32);
  EXPECT_EQ(dc.BitBlt(0, 0, 1, 1, NPixelBlock{memory, 1, 1, 1, 12, nullptr}, 0, 0, NROP_SRCCOPY),
            0);
  EXPECT_EQ(dc.BitBlt(0, 0, 1, 1, NPixelBlock{memory, 1, 1, 1, 8, nullptr}, 0, 0, NROP_SRCCOPY), 0)
      << "8-bit needs a colour table";
  // Two 16-bit pixels need 4 bytes but the pitch is 2. The copy asks for a single pixel that would
  // fit, so the check goes by the block's width and not by the part copied.
  EXPECT_EQ(dc.BitBlt(0, 0, 1, 1, NPixelBlock{memory, 2, 1, 2, 16, nullptr}, 0, 0, NROP_SRCCOPY), 0)
      << "pitch shorter than a row";
  EXPECT_EQ(dc.BitBlt(0, 0, 1, 1, NPixelBlock{nullptr, 1, 1, 4, 32, nullptr}, 0, 0, NROP_SRCCOPY),
            0);
  // The block itself is a complete 32-bit pixel, so the raster operation alone causes the refusal.
  EXPECT_EQ(dc.BitBlt(0, 0, 1, 1, NPixelBlock{memory, 1, 1, 4, 32, nullptr}, 0, 0, 0x00EE0086u), 0);
}

// Records the rectangles the context reports as changed, as a window's context would.
class RecordingContext : public NMemoryDeviceContext {
 public:
  using NMemoryDeviceContext::NMemoryDeviceContext;
  // Holds one entry per reported change, in call order, so its size also counts the reports.
  std::vector<NDeviceRect> changed;

 protected:
  void SurfaceChanged(const NDeviceRect& r) override { changed.push_back(r); }
};

TEST(MemoryDeviceContext, ClipsToSourceSurfaceAndClipRectangle) {
  // 4x3 source of 32-bit pixels whose value encodes their position: 0x00YYXX + 0x10101.
  std::vector<std::uint32_t> source(4 * 3);
  // Pixel (3, 2) holds 0x010101 + 0x200 + 3 = 0x010304. The base keeps each source pixel different
  // from the black surface, so a copied (0, 0) can be told from an untouched one.
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 4; ++x)
      source[y * 4 + x] = static_cast<std::uint32_t>(0x010101 + (y << 8) + x);
  const NPixelBlock block{source.data(), 4, 3, 16, 32, nullptr};
  const auto at = [](int x, int y) { return static_cast<std::uint32_t>(0x010101 + (y << 8) + x); };

  struct Case {
    const char* what;
    int x, y, w, h, sx, sy;
    bool clipped;  // select clip first
    NDeviceRect clip;
    // Both corners are inclusive, so {1, 1, 4, 3} is four columns by three rows.
    NDeviceRect written;  // x1 < x0: nothing written
  };
  // Clipping on the left or top must advance the source by the same amount. At (-2, -1) two
  // columns and one row are lost, so 2 by 2 pixels remain and surface (0, 0) shows source (2, 1).
  // With source origin (-1, -1) the first real pixel lands at (1, 1) instead.
  const Case cases[] = {
      {"whole source", 1, 1, 4, 3, 0, 0, false, {0, 0, -1, -1}, {1, 1, 4, 3}},
      {"past the right and bottom of the surface",
       4,
       3,
       4,
       3,
       0,
       0,
       false,
       {0, 0, -1, -1},
       {4, 3, 5, 4}},
      {"off the top-left of the surface", -2, -1, 4, 3, 0, 0, false, {0, 0, -1, -1}, {0, 0, 1, 1}},
      {"wider than the source", 0, 0, 10, 10, 2, 1, false, {0, 0, -1, -1}, {0, 0, 1, 1}},
      {"negative source origin", 0, 0, 3, 3, -1, -1, false, {0, 0, -1, -1}, {1, 1, 2, 2}},
      {"clip rectangle", 0, 0, 4, 3, 0, 0, true, {1, 1, 2, 5}, {1, 1, 2, 2}},
      {"empty clip rectangle", 0, 0, 4, 3, 0, 0, true, {3, 0, 2, 5}, {0, 0, -1, -1}},
      {"wholly outside", 6, 0, 4, 3, 0, 0, false, {0, 0, -1, -1}, {0, 0, -1, -1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A fresh context per case starts with a black surface, no clip rectangle and no recorded
    // changes.
    RecordingContext dc(6, 5, 32);
    if (c.clipped) dc.SelectClipRect(&c.clip);
    ASSERT_EQ(dc.BitBlt(c.x, c.y, c.w, c.h, block, c.sx, c.sy, NROP_SRCCOPY), 1);
    const bool any = c.written.x1 >= c.written.x0;
    // One report per copy with the final rectangle, and none at all if nothing was written.
    ASSERT_EQ(dc.changed.size(), any ? 1u : 0u);
    if (any) {
      EXPECT_EQ(dc.changed[0].x0, c.written.x0);
      EXPECT_EQ(dc.changed[0].y0, c.written.y0);
      EXPECT_EQ(dc.changed[0].x1, c.written.x1);
      EXPECT_EQ(dc.changed[0].y1, c.written.y1);
    }
    for (int y = 0; y < 5; ++y)
      for (int x = 0; x < 6; ++x) {
        const bool inside =
            any && x >= c.written.x0 && x <= c.written.x1 && y >= c.written.y0 && y <= c.written.y1;
        // Maps a surface position back to its source pixel: with x = 0, c.x = -2 and c.sx = 0 the
        // source column is 2.
        EXPECT_EQ(dc.Pixel(x, y), inside ? at(x - c.x + c.sx, y - c.y + c.sy) : 0u)
            << "at " << x << "," << y;
      }
  }
}

TEST(MemoryDeviceContext, CapsMapModeAndResize) {
  NMemoryDeviceContext palette(3, 2, 8, NRC_BITBLT | NRC_PALETTE);
  EXPECT_EQ(palette.GetDeviceCaps(NDC_BITSPIXEL), 8);
  // The raster capabilities are a set of flags, so the palette bit is masked out before comparing.
  EXPECT_EQ(palette.GetDeviceCaps(NDC_RASTERCAPS) & NRC_PALETTE, NRC_PALETTE);
  EXPECT_EQ(palette.GetDeviceCaps(NDC_SIZEPALETTE), 256);
  EXPECT_EQ(palette.GetDeviceCaps(NDC_HORZRES), 3);
  EXPECT_EQ(palette.GetDeviceCaps(NDC_VERTRES), 2);

  NMemoryDeviceContext compatible(&palette);
  EXPECT_EQ(compatible.GetDeviceCaps(NDC_BITSPIXEL), 8);
  EXPECT_EQ(compatible.GetDeviceCaps(NDC_HORZRES), 0) << "a compatible context starts empty";
  NMemoryDeviceContext screen;
  EXPECT_EQ(screen.GetDeviceCaps(NDC_BITSPIXEL), NMemoryDeviceContext::ScreenBitsPerPixel());
  EXPECT_EQ(screen.GetDeviceCaps(NDC_RASTERCAPS) & NRC_PALETTE, 0);

  // Because corners are inclusive, {0, 0, 0, 0} is one pixel and not empty. A rectangle is empty
  // when x1 is less than x0.
  const NDeviceRect empty{3, 0, 2, 5}, one{0, 0, 0, 0};
  EXPECT_EQ(screen.SelectClipRect(&empty), NREGION_NULL);
  EXPECT_EQ(screen.SelectClipRect(&one), NREGION_SIMPLE);
  // Null removes the clip rectangle: the result is a simple region, and ClipRect returns null
  // afterwards.
  EXPECT_EQ(screen.SelectClipRect(nullptr), NREGION_SIMPLE);
  EXPECT_EQ(screen.ClipRect(), nullptr);

  EXPECT_EQ(screen.SetMapMode(NMM_TEXT), NMM_TEXT);
  // An unsupported mode is answered with 0 and leaves the current mode in place.
  EXPECT_EQ(screen.SetMapMode(2), 0);
  EXPECT_EQ(screen.GetMapMode(), NMM_TEXT);

  palette.FillSurface(0x123456);
  // The surface goes from 3x2 to 4x1. What overlaps is kept, so columns 0 to 2 of row 0 survive.
  ASSERT_EQ(palette.ResizeSurface(4, 1), 1);
  EXPECT_EQ(palette.Pixel(2, 0), 0x123456u);
  EXPECT_EQ(palette.Pixel(3, 0), 0u) << "new area is black";
  // Row 1 is gone, and reading outside the surface gives 0.
  EXPECT_EQ(palette.Pixel(0, 1), 0u);
  // A refused resize keeps the width of 4.
  EXPECT_EQ(palette.ResizeSurface(-1, 1), 0);
  EXPECT_EQ(palette.SurfaceWidth(), 4);
}

}  // namespace
