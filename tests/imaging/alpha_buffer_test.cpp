// NAlphaBuffer: the stencil/depth pipeline against a slow per-pixel reference, plus the named
// cases that show its rules.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "imaging/alpha_buffer.h"

namespace {

// The pipeline written as plainly as possible, one pixel at a time.
bool ReferenceCompare(int code, uint32_t r, uint32_t s) {
  // r is the incoming value and s the stored one, so code 5 passes when the incoming value is
  // larger. The default covers code 1 and every code outside the table.
  switch (code) {
    case 2:
      return false;
    case 3:
      return r == s;
    case 4:
      return r != s;
    case 5:
      return r > s;
    case 6:
      return r < s;
    case 7:
      return r >= s;
    case 8:
      return r <= s;
    default:
      return true;
  }
}

// Applies one stencil operation to the stored value s with reference r. Increment and decrement
// stop at 0xFFFF and 0 instead of wrapping. The complement is computed as an int and cut back to
// 16 bits, so 1 becomes 0xFFFE. Code 1 and unknown codes keep s.
uint16_t ReferenceOperation(int code, uint16_t s, uint16_t r) {
  switch (code) {
    case 2:
      return 0;
    case 3:
      return r;
    case 4:
      return s == 0xFFFF ? s : static_cast<uint16_t>(s + 1);
    case 5:
      return s == 0 ? s : static_cast<uint16_t>(s - 1);
    case 6:
      return static_cast<uint16_t>(~s);
    case 7:
      return std::max(s, r);
    case 8:
      return std::min(s, r);
    default:
      return s;
  }
}

// One combination of pipeline settings, applied to the buffer under test and to the reference
// alike. The codes are plain ints so that values outside the tables can be stored.
struct ReferenceSettings {
  bool stencilOn, depthOn;
  int stencilFunc, depthFunc, failOp, passOp, depthFailOp;
  bool depthWrite;
};

// Returns whether the colour is written.
bool ReferencePixel(const ReferenceSettings& k, NAlphaEntry& e, uint16_t r, uint32_t z) {
  // The stencil test comes first, and its failure returns before the depth is looked at, so the
  // stored depth stays. Just one of the three operations runs per pixel: fail, depth fail or pass.
  // With the stencil test off, none does.
  if (k.stencilOn && !ReferenceCompare(k.stencilFunc, r, e.stencil)) {
    e.stencil = ReferenceOperation(k.failOp, e.stencil, r);
    return false;
  }
  if (k.depthOn) {
    if (!ReferenceCompare(k.depthFunc, z, e.depth)) {
      if (k.stencilOn) e.stencil = ReferenceOperation(k.depthFailOp, e.stencil, r);
      return false;
    }
    if (k.depthWrite) e.depth = z;
  }
  if (k.stencilOn) e.stencil = ReferenceOperation(k.passOp, e.stencil, r);
  return true;
}

// Compares every member of every entry, including blend, which the reference never changes. A
// failing ASSERT returns from this helper only, so the calling test carries on.
void ExpectSameEntries(const NAlphaBuffer& buffer, const std::vector<NAlphaEntry>& expected) {
  for (size_t i = 0; i < expected.size(); ++i) {
    ASSERT_EQ(buffer.depthBuffer[i].depth, expected[i].depth) << "entry " << i;
    ASSERT_EQ(buffer.depthBuffer[i].stencil, expected[i].stencil) << "entry " << i;
    ASSERT_EQ(buffer.depthBuffer[i].blend, expected[i].blend) << "entry " << i;
  }
}

TEST(AlphaBuffer, PipelineMatchesTheReferenceForEverySettingAndDepth) {
  std::mt19937 random(7);
  const int w = 37, h = 3;
  for (int depth : {8, 16, 32}) {
    for (int round = 0; round < 120; ++round) {
      ReferenceSettings k{};
      // The two low bits of round go through the four on/off combinations in turn, 30 rounds each.
      k.stencilOn = round & 1;
      k.depthOn = round & 2;
      // Codes 0 and 9 are outside the tables and must act as "always" / "keep".
      k.stencilFunc = static_cast<int>(random() % 10);
      k.depthFunc = static_cast<int>(random() % 10);
      k.failOp = static_cast<int>(random() % 10);
      k.passOp = static_cast<int>(random() % 10);
      k.depthFailOp = static_cast<int>(random() % 10);
      k.depthWrite = random() & 1;
      SCOPED_TRACE(testing::Message()
                   << "depth " << depth << " round " << round << " stencil " << k.stencilOn << "/"
                   << k.stencilFunc << " ops " << k.failOp << k.passOp << k.depthFailOp << " depth "
                   << k.depthOn << "/" << k.depthFunc << " write " << k.depthWrite);

      NAlphaBuffer buffer;
      ASSERT_EQ(buffer.Create(w, h, depth), 1);
      buffer.stencilFunc = k.stencilFunc;
      buffer.depthFunc = k.depthFunc;
      buffer.stencilFailOp = k.failOp;
      buffer.stencilPassOp = k.passOp;
      buffer.depthFailOp = k.depthFailOp;
      buffer.depthWrite = k.depthWrite;
      buffer.flags |= (k.stencilOn ? NAlphaBuffer::kStencilEnabled : 0u) |
                      (k.depthOn ? NAlphaBuffer::kDepthEnabled : 0u);
      // Binds the routines for the codes set above, so it has to come after them.
      buffer.SelectAlphaOps();

      // Small value ranges so that equal, smaller and larger all occur; 0 and 0xFFFF stencils
      // meet the saturating operations.
      std::vector<NAlphaEntry> entries(w * h);
      // The references are drawn from this same list, so equal values are common.
      const uint16_t stencils[] = {0, 1, 2, 3, 0xFFFF};
      for (NAlphaEntry& e : entries)
        e = NAlphaEntry{static_cast<uint32_t>(random() % 4), stencils[random() % 5],
                        static_cast<uint16_t>(random())};
      std::memcpy(buffer.depthBuffer, entries.data(), entries.size() * sizeof(NAlphaEntry));
      // Clear may set only the colours. If it touched the entries just copied in, they would no
      // longer match the reference's copy.
      buffer.Clear(0);
      std::vector<uint32_t> pixels(w * h, 0);
      // The buffer stores only as many bits as its depth, so the reference cuts colours the same
      // way: 0x12345678 becomes 0x78 at 8 bits and 0x5678 at 16.
      const uint32_t mask = depth == 8 ? 0xFF : depth == 16 ? 0xFFFF : 0xFFFFFFFF;

      for (int step = 0; step < 8; ++step) {
        const int y = static_cast<int>(random() % h);
        const int x = static_cast<int>(random() % w);
        // n runs from 0 to w - x, so a span never leaves its row and empty spans occur as well. At
        // x = 36 it is 0 or 1.
        const int n = static_cast<int>(random() % (w - x + 1));
        const uint16_t r = stencils[random() % 5];
        const uint32_t z = static_cast<uint32_t>(random() % 4);
        switch (random() % 4) {
          case 0: {
            const uint32_t colour = random();
            buffer.FillSpanTested(x, y, r, z, colour, n);
            for (int i = 0; i < n; ++i)
              if (ReferencePixel(k, entries[y * w + x + i], r, z))
                pixels[y * w + x + i] = colour & mask;
            break;
          }
          case 1: {
            // Four bytes a pixel is enough for the deepest format. At 8 and 16 bits the colours
            // are packed tightly and the rest of the array goes unused.
            std::vector<uint8_t> colours(n * 4);
            for (uint8_t& c : colours) c = static_cast<uint8_t>(random());
            buffer.WriteSpanTested(x, y, r, z, colours.data(), n);
            const int bytes = depth / 8;
            for (int i = 0; i < n; ++i) {
              // Zeroed for each pixel, because the copy below fills only the low bytes on a
              // little-endian machine and leftovers above them would spoil the comparison.
              uint32_t c = 0;
              std::memcpy(&c, &colours[i * bytes], bytes);
              if (ReferencePixel(k, entries[y * w + x + i], r, z)) pixels[y * w + x + i] = c;
            }
            break;
          }
          case 2: {
            // Each fragment brings its own depth and reference, where the two span forms share one
            // r and z across the whole span.
            std::vector<NFragment> fragments(n);
            for (NFragment& f : fragments)
              f = NFragment{static_cast<uint32_t>(random() % 4), stencils[random() % 5], 0,
                            static_cast<uint32_t>(random())};
            buffer.WriteFragments(x, y, fragments.data(), n);
            for (int i = 0; i < n; ++i)
              if (ReferencePixel(k, entries[y * w + x + i], fragments[i].reference, fragments[i].z))
                pixels[y * w + x + i] = fragments[i].colour & mask;
            break;
          }
          default: {
            // A single plot stores z whenever the depth test passes, whatever depthWrite says.
            const uint32_t colour = random();
            // A copy, so that forcing depthWrite does not carry over into the later steps of the
            // round.
            ReferenceSettings plot = k;
            plot.depthWrite = true;
            buffer.PlotTested(x, y, r, z, colour);
            if (ReferencePixel(plot, entries[y * w + x], r, z)) pixels[y * w + x] = colour & mask;
            break;
          }
        }
        // The whole buffer is compared after each step, not just the span, so a write outside it
        // shows up at the step that made it.
        ExpectSameEntries(buffer, entries);
        for (int i = 0; i < w * h; ++i)
          ASSERT_EQ(buffer.GetPixel(i % w, i / w), pixels[i]) << "pixel " << i;
      }

      std::vector<NFragment> back(w);
      buffer.ReadFragments(0, 1, back.data(), w);
      for (int i = 0; i < w; ++i) {
        // Row 1 starts at index w. The row read back must combine the entry's three members with
        // the colour from the separate pixel store.
        const NAlphaEntry& e = entries[w + i];
        ASSERT_EQ(back[i].z, e.depth);
        ASSERT_EQ(back[i].reference, e.stencil);
        ASSERT_EQ(back[i].blend, e.blend);
        ASSERT_EQ(back[i].colour, pixels[w + i]);
      }
    }
  }
}

// A buffer one row wide enough for the named cases, with both tests off and the given entries.
struct Row {
  NAlphaBuffer buffer;
  explicit Row(std::initializer_list<NAlphaEntry> entries, int depth = 16) {
    // EXPECT rather than ASSERT, because a fatal assertion contains a return statement that a
    // constructor cannot hold.
    EXPECT_EQ(buffer.Create(static_cast<int>(entries.size()), 1, depth), 1);
    int i = 0;
    // The entries can be filled in only after Create, which provides the array.
    for (const NAlphaEntry& e : entries) buffer.depthBuffer[i++] = e;
    buffer.Clear(0);
  }
  // Set the function and operation codes before calling this, since it ends by binding them.
  void Enable(uint32_t bits) {
    buffer.flags |= bits;
    buffer.SelectAlphaOps();
  }
};

TEST(AlphaBuffer, NamedCases) {
  {
    SCOPED_TRACE("both tests off: every pixel written, no entry changed");
    Row row({{5, 6, 7}, {8, 9, 10}});
    row.buffer.FillSpanTested(0, 0, 99, 99, 0x1234, 2);
    EXPECT_EQ(row.buffer.GetPixel(0, 0), 0x1234u);
    EXPECT_EQ(row.buffer.GetPixel(1, 0), 0x1234u);
    EXPECT_EQ(row.buffer.depthBuffer[0].depth, 5u);
    EXPECT_EQ(row.buffer.depthBuffer[1].stencil, 9u);
    // The same value is expected further down, where the stencil test passes and the depth test is
    // off.
    EXPECT_EQ(row.buffer.resultFlags[0], 12);
  }
  for (int write : {1, 0}) {
    SCOPED_TRACE(testing::Message() << "depth less, depthWrite " << write);
    Row row({{50, 0, 0}, {150, 0, 0}});
    row.buffer.depthFunc = NAlphaBuffer::kLess;
    row.buffer.depthWrite = write;
    row.Enable(NAlphaBuffer::kDepthEnabled);
    // The incoming depth is compared with the stored one: 100 < 50 fails and 100 < 150 passes.
    // With depthWrite off the second pixel still gets its colour, but its stored depth stays at
    // 150.
    row.buffer.FillSpanTested(0, 0, 0, 100, 0x7777, 2);
    EXPECT_EQ(row.buffer.GetPixel(0, 0), 0u);
    EXPECT_EQ(row.buffer.GetPixel(1, 0), 0x7777u);
    EXPECT_EQ(row.buffer.depthBuffer[0].depth, 50u);
    EXPECT_EQ(row.buffer.depthBuffer[1].depth, write ? 100u : 150u);
    EXPECT_EQ(row.buffer.resultFlags[0], NAlphaBuffer::kStencilPassed | NAlphaBuffer::kDepthFailed);
    EXPECT_EQ(row.buffer.resultFlags[1], NAlphaBuffer::kStencilPassed | NAlphaBuffer::kDepthPassed);
  }
  {
    SCOPED_TRACE("stencil equal to 7 with the default operations");
    Row row({{0, 7, 0}, {0, 3, 0}, {0, 7, 0}});
    row.buffer.stencilFunc = NAlphaBuffer::kEqual;
    row.Enable(NAlphaBuffer::kStencilEnabled);
    // Reference 7 meets stored 7, 3 and 7, so only the middle pixel is rejected. Both 7 and 3
    // survive, which shows that the default pass and fail operations change nothing.
    row.buffer.FillSpanTested(0, 0, 7, 0, 0x55, 3);
    EXPECT_EQ(row.buffer.GetPixel(0, 0), 0x55u);
    EXPECT_EQ(row.buffer.GetPixel(1, 0), 0u);
    EXPECT_EQ(row.buffer.GetPixel(2, 0), 0x55u);
    EXPECT_EQ(row.buffer.depthBuffer[0].stencil, 7u);
    EXPECT_EQ(row.buffer.depthBuffer[1].stencil, 3u);
    EXPECT_EQ(row.buffer.resultFlags[1], NAlphaBuffer::kStencilFailed);
  }
  {
    SCOPED_TRACE("stencil always and never");
    Row row({{0, 4, 0}, {0, 5, 0}});
    row.buffer.stencilFunc = NAlphaBuffer::kAlways;
    row.buffer.stencilPassOp = NAlphaBuffer::kKeep;
    row.Enable(NAlphaBuffer::kStencilEnabled);
    row.buffer.FillSpanTested(0, 0, 9, 0, 1, 2);
    EXPECT_EQ(row.buffer.resultFlags[0], 12);
    EXPECT_EQ(row.buffer.resultFlags[1], 12);
    EXPECT_EQ(row.buffer.depthBuffer[0].stencil, 4u);
    EXPECT_EQ(row.buffer.depthBuffer[1].stencil, 5u);
    row.buffer.stencilFunc = NAlphaBuffer::kNever;
    // The stencil flag is already on, but the changed function code has to be bound again before
    // it counts.
    row.buffer.SelectAlphaOps();
    row.buffer.FillSpanTested(0, 0, 9, 0, 2, 2);
    EXPECT_EQ(row.buffer.resultFlags[0], NAlphaBuffer::kStencilFailed);
    EXPECT_EQ(row.buffer.resultFlags[1], NAlphaBuffer::kStencilFailed);
    // Colour 1 from the first fill is still there, because the second fill, with colour 2, was
    // rejected.
    EXPECT_EQ(row.buffer.GetPixel(0, 0), 1u);
  }
  {
    SCOPED_TRACE("a stencil failure keeps the stored depth, even when the depth test would pass");
    Row row({{10, 1, 0}});
    row.buffer.stencilFunc = NAlphaBuffer::kNever;
    row.buffer.stencilFailOp = NAlphaBuffer::kIncrement;
    row.Enable(NAlphaBuffer::kStencilEnabled | NAlphaBuffer::kDepthEnabled);
    // The failure operation raises the stencil from 1 to 2, while the incoming depth 3 must not
    // replace the stored 10.
    row.buffer.FillSpanTested(0, 0, 0, 3, 1, 1);
    EXPECT_EQ(row.buffer.depthBuffer[0].depth, 10u);
    EXPECT_EQ(row.buffer.depthBuffer[0].stencil, 2u);
    EXPECT_EQ(row.buffer.resultFlags[0], NAlphaBuffer::kStencilFailed);
  }
}

TEST(AlphaBuffer, UnsupportedCodesBindAlwaysAndKeep) {
  NAlphaBuffer buffer;
  buffer.stencilFunc = 9;
  buffer.depthFunc = -3;
  buffer.stencilPassOp = 9;
  ASSERT_EQ(buffer.Create(2, 1, 8), 1);
  // Create has replaced the unusable comparison code 9, and -3 below, with 1. The operation code
  // stays 9 and simply acts as keep.
  EXPECT_EQ(buffer.stencilFunc, 1);
  EXPECT_EQ(buffer.depthFunc, 1);
  EXPECT_EQ(buffer.stencilPassOp, 9) << "operation codes are not rewritten";
  buffer.ClearAll(5, 6, 7);
  // No SelectAlphaOps follows the flag change. The stored depth going from 5 to 2 shows that the
  // depth stage runs with what Create bound.
  buffer.flags |= NAlphaBuffer::kStencilEnabled | NAlphaBuffer::kDepthEnabled;
  buffer.FillSpanTested(0, 0, 1, 2, 3, 2);
  EXPECT_EQ(buffer.GetPixel(1, 0), 3u);
  EXPECT_EQ(buffer.depthBuffer[1].stencil, 6u) << "keep";
  EXPECT_EQ(buffer.depthBuffer[1].depth, 2u);
}

TEST(AlphaBuffer, LongSpansAreProcessedWhole) {
  const int n = 5000;  // longer than the 2048 result bytes
  NAlphaBuffer buffer;
  ASSERT_EQ(buffer.Create(n, 1, 32), 1);
  buffer.Clear(0);
  // Stored depths repeat 0, 1, 2. As 2048 is not a multiple of 3, a second piece of 2048 pixels
  // starts at a different place in the pattern, so reusing the first piece's results would be
  // noticed.
  for (int i = 0; i < n; ++i)
    buffer.depthBuffer[i] = NAlphaEntry{static_cast<uint32_t>(i % 3), 0, 0};
  buffer.depthFunc = NAlphaBuffer::kGreater;
  buffer.flags |= NAlphaBuffer::kDepthEnabled;
  buffer.SelectAlphaOps();
  std::vector<uint32_t> colours(n);
  // Each colour is unique and needs more than 16 bits, so a shifted source position or lost upper
  // bits would show.
  for (int i = 0; i < n; ++i) colours[i] = 0x10000u + static_cast<uint32_t>(i);
  buffer.WriteSpanTested(0, 0, 0, 1, colours.data(), n);
  for (int i = 0; i < n; ++i) {
    const bool passes = i % 3 == 0;  // 1 > 0 only
    ASSERT_EQ(buffer.GetPixel(i, 0), passes ? colours[i] : 0u) << i;
    ASSERT_EQ(buffer.depthBuffer[i].depth, passes ? 1u : static_cast<uint32_t>(i % 3)) << i;
  }
  std::vector<NFragment> back(n);
  buffer.ReadFragments(0, 0, back.data(), n);
  EXPECT_EQ(back[n - 1].colour, buffer.GetPixel(n - 1, 0));
}

TEST(AlphaBuffer, ClearsCreateAndDestroy) {
  NAlphaBuffer buffer;
  char options[NObject::kOptionStringSize];
  EXPECT_STREQ(buffer.DefaultName(), "alpha buffer");
  // Before Create there are no entries, so each of these clears reports 0 instead of writing.
  EXPECT_EQ(buffer.ClearAll(1, 2, 3), 0);
  EXPECT_EQ(buffer.ClearDepth(1), 0);
  EXPECT_EQ(buffer.ClearStencil(1), 0);
  EXPECT_EQ(buffer.ClearBlend(1), 0);
  buffer.flags |= NAlphaBuffer::kDepthEnabled;
  buffer.PlotTested(0, 0, 0, 0, 1);  // nothing to test against: nothing happens

  ASSERT_EQ(buffer.Create(3, 2, 16), 1);
  // The depth flag was set before Create and still appears here, so Create adds to the flags and
  // does not reset them.
  EXPECT_STREQ(buffer.OptionString(options), "DEPTHBUFFER STENCILBUFFER DEPTHENABLED ");
  buffer.Clear(0x4321);
  // Only the entries are cleared by this call: the colour 0x4321 set just before must still come
  // back from ReadFragments.
  ASSERT_EQ(buffer.ClearAll(0xFFFFFFFF, 0, 0), 1);
  std::vector<NFragment> back(3);
  buffer.ReadFragments(0, 1, back.data(), 3);
  for (const NFragment& f : back) {
    EXPECT_EQ(f.z, 0xFFFFFFFFu);
    EXPECT_EQ(f.reference, 0u);
    EXPECT_EQ(f.blend, 0u);
    EXPECT_EQ(f.colour, 0x4321u);
  }
  ASSERT_EQ(buffer.ClearDepth(7), 1);
  ASSERT_EQ(buffer.ClearStencil(8), 1);
  ASSERT_EQ(buffer.ClearBlend(9), 1);
  // All 3 * 2 entries are checked after the three separate clears, so one that overwrote another's
  // member would be caught.
  for (int i = 0; i < 6; ++i) {
    EXPECT_EQ(buffer.depthBuffer[i].depth, 7u);
    EXPECT_EQ(buffer.depthBuffer[i].stencil, 8u);
    EXPECT_EQ(buffer.depthBuffer[i].blend, 9u);
  }

  ASSERT_EQ(buffer.Destroy(), 1);
  EXPECT_EQ(buffer.depthBuffer, nullptr);
  EXPECT_EQ(buffer.pixels, nullptr);
  EXPECT_EQ(buffer.flags, 0u);
  // The combined value is zero only if all four are zero.
  EXPECT_EQ(buffer.width | buffer.height | buffer.pitch | buffer.depth, 0);
  // The arrays are gone, so a routine still bound from before Destroy would write through a null
  // pointer.
  buffer.FillSpanTested(0, 0, 0, 0, 1, 3);  // the no-op set again
}

}  // namespace
