// DrawWave and Blur as plain functions: the trigger, the connected trace, clipping, widths
// beyond the block, the fade and the display-width neighbour rule.
#include <gtest/gtest.h>

#include <set>
#include <tuple>
#include <utility>
#include <vector>

#include "apps/nflux/flux_draw.h"

namespace {

using nflux::Picture;

struct Canvas {
  Canvas(int32_t w, int32_t h) : width(w), height(h), pixels(static_cast<size_t>(w) * h + 1, 0) {}
  Picture Pic() {
    return Picture{pixels.data(), width, height, width, 0, 0, width - 1, height - 1};
  }
  uint8_t At(int32_t x, int32_t y) const { return pixels[static_cast<size_t>(y) * width + x]; }
  std::set<std::pair<int, int>> Lit() const {
    std::set<std::pair<int, int>> out;
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x)
        if (At(x, y)) out.insert({x, y});
    return out;
  }
  int32_t width, height;
  std::vector<uint8_t> pixels;
};

// Silence: row H/2 in every column, H/2 + 1 in the odd columns and H/2 - 1 in the even
// columns from 2 on, since the cursor always ends one step past the last value.
TEST(FluxDraw, SilenceGivesTheExactTrace) {
  for (auto [w, h] : {std::pair{320, 200}, std::pair{8, 7}}) {
    Canvas c(w, h);
    const std::vector<uint8_t> silence(1000, 128);
    nflux::DrawWave(c.Pic(), silence.data(), 1000);
    std::set<std::pair<int, int>> expected;
    const int half = h / 2;
    for (int x = 0; x < w; ++x) {
      expected.insert({x, half});
      if (x % 2 == 1) expected.insert({x, half + 1});
      if (x % 2 == 0 && x >= 2) expected.insert({x, half - 1});
    }
    EXPECT_EQ(c.Lit(), expected) << w << "x" << h;
    EXPECT_EQ(c.At(0, half), nflux::kTraceColour);
  }
}

TEST(FluxDraw, TriggerAndWhereTheTraceStarts) {
  struct Case {
    const char* name;
    int trigger;     // index of the only 128, or -1 for none
    int expectFrom;  // first byte drawn
  } cases[] = {
      {"first 128", 500, 500},
      {"too near the end", 900, 1000 - 200},
      {"no 128", -1, 1000 - 200},
  };
  for (const Case& k : cases) {
    // Every byte tells its own index (never 128 except at the trigger): 129 + index % 100.
    std::vector<uint8_t> buf(1000);
    for (int i = 0; i < 1000; ++i) buf[i] = static_cast<uint8_t>(129 + i % 100);
    if (k.trigger >= 0) buf[static_cast<size_t>(k.trigger)] = 128;
    Canvas c(200, 600);
    nflux::DrawWave(c.Pic(), buf.data(), 1000);
    // Column x ends at the value of byte expectFrom + x: the run of each column reaches it.
    for (int x = 0; x < 200; ++x) {
      const int v = 300 + buf[static_cast<size_t>(k.expectFrom + x)] - 128;
      EXPECT_EQ(c.At(x, v), nflux::kTraceColour) << k.name << " column " << x;
    }
  }
}

TEST(FluxDraw, RunsConnectNeighbouringColumnsAndRespectTheClip) {
  // 128, then a jump up by 100 and down by 100: the runs fill every row between.
  std::vector<uint8_t> buf = {128, 228, 128, 28};
  Canvas c(4, 256);
  nflux::DrawWave(c.Pic(), buf.data(), 4);
  for (int y = 129; y <= 228; ++y) EXPECT_EQ(c.At(1, y), 196) << y;  // from cursor 129 up to 228
  for (int y = 128; y <= 227; ++y) EXPECT_EQ(c.At(2, y), 196) << y;  // from 227 down to 128
  for (int y = 28; y <= 127; ++y) EXPECT_EQ(c.At(3, y), 196) << y;
  EXPECT_EQ(c.At(3, 27), 0);

  // Full-scale bytes on a small picture with a clip rectangle inside it.
  Canvas d(40, 20);
  std::vector<uint8_t> full(1000);
  for (int i = 0; i < 1000; ++i) full[i] = i % 2 ? 255 : 0;
  Picture p = d.Pic();
  p.x0 = 5, p.y0 = 3, p.x1 = 30, p.y1 = 15;
  nflux::DrawWave(p, full.data(), 1000);
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < 40; ++x) {
      const bool inside = x >= 5 && x <= 30 && y >= 3 && y <= 15;
      EXPECT_EQ(d.At(x, y), inside ? 196 : 0) << x << "," << y;
    }
}

// Wider than the block: the whole block across its first 1000 columns, nothing beyond, and
// nothing read outside the block (the sanitized build checks that).
TEST(FluxDraw, WindowsWiderThanTheBlockAndEmptyPictures) {
  auto* block = new uint8_t[1000];
  for (int i = 0; i < 1000; ++i) block[i] = static_cast<uint8_t>(130 + i % 3);
  Canvas c(1204, 50);
  nflux::DrawWave(c.Pic(), block, 1000);
  for (int x = 0; x < 1204; ++x) {
    int lit = 0;
    for (int y = 0; y < 50; ++y) lit += c.At(x, y) != 0;
    if (x < 1000)
      EXPECT_GT(lit, 0) << x;
    else
      EXPECT_EQ(lit, 0) << x;
  }
  delete[] block;

  const uint8_t one = 128;
  Picture none{nullptr, 0, 0, 0, -1, -1, -1, -1};
  nflux::DrawWave(none, &one, 1);
  nflux::Blur(nullptr, 0, 0, 0, 0);
  Canvas flat(4, 2);  // fewer than three rows: nothing to blur
  flat.pixels.assign(flat.pixels.size(), 100);
  nflux::Blur(flat.pixels.data(), 4, 2, 4, 4);
  EXPECT_EQ(flat.At(3, 1), 100);
}

// With equal neighbours a value keeps three quarters each tick: 196 is 0 after 16 ticks.
TEST(FluxDraw, BlurFadesTheTraceColourInSixteenTicks) {
  const int expected[] = {196, 147, 110, 82, 61, 45, 33, 24, 18, 13, 9, 6, 4, 3, 2, 1, 0};
  // A one-pixel column: the middle pixel's left neighbour and the one above are row 0, the
  // one below is row 2; those are never blurred, so they are set to the value each tick.
  uint8_t px[3] = {196, 196, 196};
  for (int tick = 1; tick <= 16; ++tick) {
    px[0] = px[2] = px[1];
    nflux::Blur(px + 0, 1, 3, 1, 1);
    EXPECT_EQ(px[1], expected[tick]) << tick;
  }
}

// A 402-pixel window has a 404-pixel frame; the vertical neighbours are 402 bytes away, so
// the one below lies two pixels left of the true one.
TEST(FluxDraw, BlurTakesVerticalNeighboursTheDisplayWidthAway) {
  Canvas c(404, 5);
  c.pixels[1 * 404 + 10] = 196;
  nflux::Blur(c.pixels.data(), 404, 5, 404, 402);
  EXPECT_EQ(c.At(10, 1), 110);  // (2 x 196 + 49) >> 2
  EXPECT_EQ(c.At(8, 2), 6);     // 402 bytes on: (0 + 0 + 0 + 110 + 1) >> 2 = 27, then 27 >> 2
  EXPECT_EQ(c.At(10, 2), 0);    // not the pixel straight below
  EXPECT_EQ(c.At(10, 0), 0);    // rows 0 and H - 1 are never blurred
  // A neighbour distance beyond the row is held to the row length, never past the frame.
  Canvas d(8, 3);
  d.pixels.assign(d.pixels.size(), 40);
  nflux::Blur(d.pixels.data(), 8, 3, 8, 1 << 20);
  EXPECT_EQ(d.At(0, 1), 30);
}

}  // namespace

namespace {

// The blur as written in two steps, pixel by pixel: the fast one must give the same bytes.
void ReferenceBlur(uint8_t* pixels, int32_t width, int32_t height, int32_t pitch, int32_t d) {
  for (int32_t row = 1; row < height - 1; ++row)
    for (int32_t x = 0; x < width; ++x) {
      uint8_t* p = pixels + row * pitch + x;
      const int c = *p;
      const int t = (c + p[-1] + p[d] + p[-d] + 1) >> 2;
      *p = static_cast<uint8_t>((2 * c + t) >> 2);
    }
}

TEST(FluxDraw, BlurMatchesTheTwoStepFormula) {
  uint32_t seed = 12345;
  // Neighbour distances below, at and above the fast path's group of four, widths that
  // leave a tail of one to three pixels, and the bright values that make the sums large.
  for (auto [w, h, d] : {std::tuple{404, 30, 402}, std::tuple{320, 200, 320}, std::tuple{8, 5, 5},
                         std::tuple{7, 6, 0}, std::tuple{9, 6, 1}, std::tuple{10, 6, 3},
                         std::tuple{11, 6, 4}, std::tuple{13, 7, 13}}) {
    std::vector<uint8_t> a(static_cast<size_t>(w) * h);
    for (uint8_t& v : a) v = static_cast<uint8_t>((seed = seed * 1103515245u + 12345u) >> 24);
    for (size_t i = 0; i < a.size(); i += 5) a[i] = 255;
    std::vector<uint8_t> b = a;
    for (int tick = 0; tick < 3; ++tick) {
      nflux::Blur(a.data(), w, h, w, d);
      ReferenceBlur(b.data(), w, h, w, d);
    }
    EXPECT_EQ(a, b) << w << "x" << h << " d " << d;
  }
}

}  // namespace

namespace {

// The blur works on many columns at once; every picture must still come out byte for byte
// as the two-step rule leaves it: random content, rows of lengths around the block size,
// rows with bytes beyond the width, neighbour distances short of and past the width, and
// flat pictures of every value (some of which put every pixel on the slow path).
TEST(FluxDraw, FastBlurEqualsThePlainOneOnRandomAndFlatPictures) {
  uint32_t seed = 2024;
  auto next = [&seed] { return (seed = seed * 1103515245u + 12345u) >> 24; };
  struct Case {
    int32_t w, h, pitch, d;
  };
  for (const Case k : {Case{16, 5, 16, 16}, Case{17, 4, 20, 17}, Case{31, 3, 32, 31},
                       Case{33, 6, 36, 30}, Case{48, 5, 48, 47}, Case{64, 4, 64, 64},
                       Case{100, 5, 100, 20}, Case{320, 200, 320, 320}, Case{320, 40, 320, 317},
                       Case{324, 9, 324, 321}, Case{1921, 4, 1924, 1924}, Case{40, 5, 40, 7}}) {
    for (int fill = -1; fill < 256; ++fill) {
      std::vector<uint8_t> a(static_cast<size_t>(k.pitch) * k.h);
      for (uint8_t& v : a) v = static_cast<uint8_t>(fill < 0 ? next() : fill);
      std::vector<uint8_t> b = a;
      for (int tick = 0; tick < (fill < 0 ? 4 : 1); ++tick) {
        nflux::Blur(a.data(), k.w, k.h, k.pitch, k.d);
        ReferenceBlur(b.data(), k.w, k.h, k.pitch, k.d);
      }
      ASSERT_EQ(a, b) << k.w << "x" << k.h << " pitch " << k.pitch << " d " << k.d << " fill "
                      << fill;
      if (k.w > 400) break;  // the wide picture only with random content
    }
  }
}

}  // namespace
