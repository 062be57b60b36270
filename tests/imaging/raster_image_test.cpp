// NRasterImage: creation, the bound operation sets checked against a byte-level reference
// model per depth, Clear, Blit and CopyRect.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "imaging/raster_image.h"

namespace {

// An NRasterImage gets its pixel operations from Create according to depth, and goes back to a set
// that does nothing on Destroy. The tests run the same random steps on an image and on a slow
// byte-level model and compare the memories. Blit and CopyRect are checked with pixels that encode
// their own position, so a misplaced block shows up as wrong values. Copies from 8-bit images to
// deeper ones go through the table that the source returns from PixelValueTable. This helper gives
// the bytes one pixel takes for the depths with an operation set: 15 counts as two, like 16.
int StoredBytes(int depth) { return depth == 8 ? 1 : depth <= 16 ? 2 : 4; }
// Depth 15 also gets 0xFFFF: the operations store the whole word, the unused top bit included.
uint32_t ValueMask(int depth) { return depth == 8 ? 0xFFu : depth <= 16 ? 0xFFFFu : 0xFFFFFFFFu; }

// The slow reference: pixels as little-endian byte groups at y * pitch + x * bytes.
struct ReferenceImage {
  int width, height, pitch, bytes;
  // Corners are inclusive. SetClipped alone consults it; the other accessors ignore it.
  NRect32 clip;
  std::vector<uint8_t> memory;

  // Copies the image's starting bytes, so both sides begin equal. Members are initialized in
  // declaration order, and memory is sized from pitch, so pitch must stay declared before memory.
  ReferenceImage(int w, int h, int depth, const uint8_t* initial)
      : width(w),
        height(h),
        pitch(w * StoredBytes(depth)),
        bytes(StoredBytes(depth)),
        clip(0, 0, w - 1, h - 1),
        memory(initial, initial + pitch * h) {}

  // Does no bounds check. Bytes are joined lowest first: CD AB in memory gives 0xABCD.
  uint32_t Get(int x, int y) const {
    uint32_t v = 0;
    for (int b = 0; b < bytes; ++b)
      v |= static_cast<uint32_t>(memory[y * pitch + x * bytes + b]) << (8 * b);
    return v;
  }
  void Set(int x, int y, uint32_t v) {
    for (int b = 0; b < bytes; ++b)
      memory[y * pitch + x * bytes + b] = static_cast<uint8_t>(v >> (8 * b));
  }
  // Tests against the image size and not the clip rectangle, as GetPixelChecked has to.
  uint32_t GetChecked(int x, int y) const {
    return (x >= 0 && x < width && y >= 0 && y < height) ? Get(x, y) : 0;
  }
  // Tests against the clip alone, so a clip reaching outside the image would make this write out
  // of bounds.
  void SetClipped(int x, int y, uint32_t v) {
    if (x >= clip.x0 && x <= clip.x1 && y >= clip.y0 && y <= clip.y1) Set(x, y, v);
  }
};

TEST(RasterImage, CreateSizesTheImageAndRefusesBadRequests) {
  struct Case {
    int w, h, depth, result, pitch;
  };
  // Rows are not padded here, unlike a frame's: 301 pixels of 24 bits take exactly 903 bytes.
  // Depth 4 uses a whole byte per pixel. A zero width is accepted and still yields a pixel
  // pointer. 0x40000000 * 4 is 2^32, which would wrap to 0 in 32 bits, so it must be refused.
  const Case cases[] = {
      {301, 200, 8, 1, 301},  {301, 200, 15, 1, 602},  {301, 200, 16, 1, 602},
      {301, 200, 24, 1, 903}, {301, 200, 32, 1, 1204}, {5, 3, 4, 1, 5},
      {0, 7, 16, 1, 0},       {-1, 7, 16, 0, 0},       {7, -1, 16, 0, 0},
      {7, 7, 0, 0, 0},        {7, 7, 33, 0, 0},        {0x40000000, 1, 32, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << "x" << c.depth);
    NRasterImage image;
    ASSERT_EQ(image.Create(c.w, c.h, c.depth), c.result);
    EXPECT_EQ(image.pitch, c.pitch);
    if (c.result) {
      EXPECT_NE(image.pixels, nullptr);
      EXPECT_EQ(image.width, c.w);
      EXPECT_EQ(image.height, c.h);
      EXPECT_EQ(image.depth, c.depth);
      // For width 0 the right edge is -1, which makes the clip empty.
      EXPECT_EQ(image.clip, NRect32(0, 0, c.w - 1, c.h - 1));
    } else {
      EXPECT_EQ(image.pixels, nullptr);
      EXPECT_EQ(image.depth, 0);
    }
  }
}

TEST(RasterImage, NewAndDestroyedImagesHoldTheNoOpSet) {
  NRasterImage image;
  char buffer[NObject::kOptionStringSize];
  EXPECT_STREQ(image.name, "object");
  EXPECT_STREQ(image.DefaultName(), "pixel buffer");
  EXPECT_STREQ(image.OptionString(buffer), "");
  EXPECT_EQ(image.aspect, 1.0);

  // The first pass sees an image that was never created. It ends with Create and Destroy, so the
  // second pass runs the same checks on a destroyed one.
  for (int pass = 0; pass < 2; ++pass) {
    SCOPED_TRACE(pass == 0 ? "new" : "destroyed");
    uint32_t span[4] = {1, 2, 3, 4};
    image.SetPixel(0, 0, 5);
    image.SetPixelClipped(0, 0, 5);
    image.FillSpan(0, 0, 5, 4);
    image.WriteSpan(0, 0, span, 4);
    image.ReadSpan(0, 0, span, 4);
    // The do-nothing ReadSpan leaves the caller's buffer as it was and does not zero it.
    EXPECT_EQ(span[0], 1u);
    EXPECT_EQ(image.GetPixel(0, 0), 0u);
    EXPECT_EQ(image.GetPixelChecked(0, 0), 0u);
    EXPECT_EQ(image.CopyRect(&image, NPoint32(0, 0), NRect32(0, 0, 0, 0)), 0);
    EXPECT_EQ(image.Clear(0), 0);
    ASSERT_EQ(image.Create(4, 4, 16), 1);
    ASSERT_EQ(image.Destroy(), 1);
    EXPECT_EQ(image.width | image.height | image.pitch | image.depth, 0);
    EXPECT_EQ(image.pixels, nullptr);
  }

  // 3-byte pixels have no operation set: the 32-bit one would run past the rows.
  ASSERT_EQ(image.Create(3, 2, 24), 1);
  // The image holds 2 * 9 = 18 bytes. The 32-bit set would place this pixel at 9 + 2 * 4 = 17 and
  // write four bytes, beyond the end.
  image.SetPixel(2, 1, 0xFFFFFFFF);
  EXPECT_EQ(image.GetPixel(2, 1), 0u);
}

// Random operations on an image and on the reference, for every depth with an operation set;
// the memories must agree byte for byte after each step and every read must agree.
// Both the portable sets and the sets with the wide fills (where the processor has them).
TEST(RasterImage, BoundOperationsMatchTheReferencePerDepth) {
  struct Variant {
    int depth;
    const NPixelOps* ops;  // null: what Create binds
    const char* what;
  };
  std::vector<Variant> variants = {{8, nullptr, "bound"},          {15, nullptr, "bound"},
                                   {16, nullptr, "bound"},         {32, nullptr, "bound"},
                                   {16, &kPixelOps16, "portable"}, {32, &kPixelOps32, "portable"}};
  // The wide sets are run only where the processor supports them, as their instructions could not
  // execute elsewhere.
  if (PixelOpsWideAvailable()) {
    variants.push_back({16, &kPixelOps16Wide, "wide"});
    variants.push_back({32, &kPixelOps32Wide, "wide"});
  }
  for (const Variant& variant : variants) {
    const int depth = variant.depth;
    SCOPED_TRACE(testing::Message() << "depth " << depth << " " << variant.what);
    // Odd width: word spans start on odd and even addresses; wide enough for the long fills.
    const int w = 301, h = 5;
    NRasterImage image;
    ASSERT_EQ(image.Create(w, h, depth), 1);
    // Has to follow Create, which binds a set of its own.
    if (variant.ops) image.ops = *variant.ops;
    // The seed is the depth, so a failing step number can be reproduced on the next run.
    std::mt19937 random(depth);
    for (int i = 0; i < w * h * StoredBytes(depth); ++i)
      image.pixels[i] = static_cast<uint8_t>(random());
    // Taken after the random fill and before the first operation, otherwise the two sides would
    // differ from the start.
    ReferenceImage ref(w, h, depth, image.pixels);
    // Leaves a margin on all four sides, so clipped writes both hit and miss within the image.
    image.clip = ref.clip = NRect32(3, 1, 290, 3);
    const uint32_t mask = ValueMask(depth);

    for (int step = 0; step < 600; ++step) {
      const int x = static_cast<int>(random() % w), y = static_cast<int>(random() % h);
      const uint32_t value = random();
      // Between 0 and w - x, so a span may be empty or reach the row's end but never pass it: x =
      // 300 allows 0 or 1.
      const int n = static_cast<int>(random() % (w - x + 1));
      switch (random() % 6) {
        case 0:
          image.SetPixel(x, y, value);
          ref.Set(x, y, value & mask);
          break;
        case 1: {
          // Ranges from two before the image to one past its far edge, -2 to 302 for a width of
          // 301.
          const int cx = static_cast<int>(random() % (w + 4)) - 2,
                    cy = static_cast<int>(random() % (h + 4)) - 2;
          if (cx >= 0 && cx < w && cy >= 0 && cy < h) {  // outside the image is the caller's fault
            image.SetPixelClipped(cx, cy, value);
            ref.SetClipped(cx, cy, value & mask);
          }
          // Reads also for positions outside the image, where the result must be 0.
          EXPECT_EQ(image.GetPixelChecked(cx, cy), ref.GetChecked(cx, cy)) << cx << "," << cy;
          break;
        }
        case 2:
          // The value is passed unmasked, so the operation itself must drop the bits that the
          // depth cannot store.
          image.FillSpan(x, y, value, n);
          for (int i = 0; i < n; ++i) ref.Set(x + i, y, value & mask);
          break;
        case 3: {
          std::vector<uint8_t> span(static_cast<size_t>(n) * StoredBytes(depth));
          for (uint8_t& b : span) b = static_cast<uint8_t>(random());
          image.WriteSpan(x, y, span.data(), n);
          // An empty vector may return a null pointer, which memcpy must not be given even for
          // zero bytes.
          if (n > 0)
            std::memcpy(&ref.memory[y * ref.pitch + x * ref.bytes], span.data(), span.size());
          break;
        }
        case 4: {
          // The extra byte at the end is a sentinel. It also keeps the buffer non-empty when n is
          // 0.
          std::vector<uint8_t> span(static_cast<size_t>(n) * StoredBytes(depth) + 1, 0xEE);
          image.ReadSpan(x, y, span.data(), n);
          EXPECT_EQ(0, std::memcmp(span.data(), &ref.memory[y * ref.pitch + x * ref.bytes],
                                   span.size() - 1));
          EXPECT_EQ(span.back(), 0xEE) << "ReadSpan wrote past n pixels";
          break;
        }
        default:
          EXPECT_EQ(image.GetPixel(x, y), ref.Get(x, y));
          break;
      }
      // Compares the whole memory, so a write that strays into another row is caught at the step
      // that made it.
      ASSERT_EQ(0, std::memcmp(image.pixels, ref.memory.data(), ref.memory.size()))
          << "after step " << step;
    }
  }
}

TEST(RasterImage, CheckedReadsAndClippedWritesAtTheEdges) {
  NRasterImage image;
  ASSERT_EQ(image.Create(4, 3, 16), 1);
  image.Clear(0x1234);
  // The extreme values would overflow if the pixel offset were computed before the range check.
  const int32_t outside[][2] = {{-1, 0}, {4, 0}, {0, -1}, {0, 3}, {INT32_MIN, 0}, {0, INT32_MAX}};
  for (const auto& p : outside)
    EXPECT_EQ(image.GetPixelChecked(p[0], p[1]), 0u) << p[0] << "," << p[1];
  EXPECT_EQ(image.GetPixelChecked(3, 2), 0x1234u);

  // Two pixels, (1, 1) and (2, 1). The four writes that follow miss on the left, right, top and
  // bottom in turn.
  image.clip = NRect32(1, 1, 2, 1);
  image.SetPixelClipped(0, 1, 0xBEEF);  // inside the image, outside the clip
  image.SetPixelClipped(3, 1, 0xBEEF);
  image.SetPixelClipped(1, 0, 0xBEEF);
  image.SetPixelClipped(1, 2, 0xBEEF);
  image.SetPixelClipped(2, 1, 0xBEEF);
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 4; ++x)
      EXPECT_EQ(image.GetPixel(x, y), (x == 2 && y == 1) ? 0xBEEFu : 0x1234u);
}

TEST(RasterImage, ClearFillsEveryPixelInTheDepthsWordSize) {
  struct Case {
    int depth;
    uint32_t value;
    uint8_t expected[4];  // the repeating byte pattern
  };
  // The lowest byte comes first and surplus high bits are dropped: 0x1234ABCD becomes CD at depth
  // 8 and CD AB at 15 and 16.
  const Case cases[] = {
      {8, 0x1234ABCD, {0xCD, 0xCD, 0xCD, 0xCD}},
      {15, 0x1234ABCD, {0xCD, 0xAB, 0xCD, 0xAB}},
      {16, 0x0000ABCD, {0xCD, 0xAB, 0xCD, 0xAB}},
      {32, 0x1234ABCD, {0xCD, 0xAB, 0x34, 0x12}},
  };
  for (const Case& c : cases) {
    for (int w : {1, 7, 40}) {  // short and long rows; odd pixel counts leave a word tail
      SCOPED_TRACE(testing::Message() << "depth " << c.depth << " width " << w);
      NRasterImage image;
      ASSERT_EQ(image.Create(w, 3, c.depth), 1);
      ASSERT_EQ(image.Clear(c.value), 1);
      // Rows have no padding, so the pattern runs on across row ends and i % 4 holds for the whole
      // memory.
      for (int i = 0; i < image.pitch * image.height; ++i)
        ASSERT_EQ(image.pixels[i], c.expected[i % 4]) << i;
    }
  }
  NRasterImage odd;
  ASSERT_EQ(odd.Create(3, 1, 12), 1);
  // Create accepts depth 12, so a successful Create does not guarantee that Clear works.
  EXPECT_EQ(odd.Clear(1), 0) << "no word size for depth 12";
}

// A 16-bit image whose pixels encode their own position, for checking where blocks land.
void FillWithPositions(NRasterImage& image, uint32_t base) {
  // Values stay distinct as long as the width is at most 64. With base 0x4000, pixel (3, 2) holds
  // 0x4000 + 131 = 0x4083.
  for (int y = 0; y < image.height; ++y)
    for (int x = 0; x < image.width; ++x)
      image.SetPixel(x, y, base + static_cast<uint32_t>(y * 64 + x));
}

TEST(RasterImage, BlitClipsTheSourceToTheClipRectangle) {
  struct Case {
    const char* what;
    int x, y;
    NRect32 written;  // empty: nothing changes
  };
  // The clip covers columns 1 to 8 and rows 1 to 4, the source is 4x3. At x = -1 it spans columns
  // -1 to 2, so 1 and 2 are written, from source columns 2 and 3. Row 5 is inside the image but
  // below the clip. In the last case x + 3 overflows, so the end must not be computed in plain 32
  // bits.
  const Case cases[] = {
      {"inside", 3, 2, NRect32(3, 2, 6, 4)},
      {"over the left edge of the clip", -1, 2, NRect32(1, 2, 2, 4)},
      {"over the top-left corner", 0, 0, NRect32(1, 1, 3, 2)},
      {"over the right and bottom edges", 8, 4, NRect32(8, 4, 8, 4)},
      {"wholly left of the clip", -3, 2, NRect32(0, 0, -1, -1)},
      {"wholly below the clip", 3, 5, NRect32(0, 0, -1, -1)},
      {"far away", INT32_MAX - 1, INT32_MIN + 1, NRect32(0, 0, -1, -1)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    NRasterImage source, dest;
    ASSERT_EQ(source.Create(4, 3, 16), 1);
    ASSERT_EQ(dest.Create(10, 6, 16), 1);
    FillWithPositions(source, 0x4000);
    dest.Clear(0);
    dest.clip = NRect32(1, 1, 8, 4);
    // Having nothing to write counts as success.
    EXPECT_EQ(dest.Blit(&source, c.x, c.y), 1);
    for (int y = 0; y < dest.height; ++y)
      for (int x = 0; x < dest.width; ++x) {
        const bool inside =
            x >= c.written.x0 && x <= c.written.x1 && y >= c.written.y0 && y <= c.written.y1;
        // GetPixel does no range check of its own, so the source is read only for positions inside
        // the block.
        const uint32_t expected = inside ? source.GetPixel(x - c.x, y - c.y) : 0u;
        ASSERT_EQ(dest.GetPixel(x, y), expected) << "at " << x << "," << y;
      }
  }
}

TEST(RasterImage, BlitWithinOneImageCopiesOverlappingAreasWhole) {
  // The directions need opposite row orders. Moving down by one and copying from the top would
  // overwrite row 1 before it is read for row 2. The shift by one column makes the areas overlap
  // within a row as well.
  for (int dy : {-1, 1}) {
    SCOPED_TRACE(testing::Message() << "moved by " << dy << " rows");
    NRasterImage image, original;
    ASSERT_EQ(image.Create(5, 6, 32), 1);
    ASSERT_EQ(original.Create(5, 6, 32), 1);
    FillWithPositions(image, 0);
    // A second image with the same content serves as the snapshot, because the blit changes the
    // first one in place.
    FillWithPositions(original, 0);
    ASSERT_EQ(image.Blit(&image, 1, dy), 1);
    for (int y = 0; y < 6; ++y)
      for (int x = 1; x < 5; ++x)
        if (y - dy >= 0 && y - dy < 6) {
          EXPECT_EQ(image.GetPixel(x, y), original.GetPixel(x - 1, y - dy)) << x << "," << y;
        }
  }
}

// An 8-bit image with a palette table of its own, as a bitmap with a palette provides one.
class TableImage : public NRasterImage {
 public:
  uint32_t table15[256], table16[256], table32[256];
  // Mutable because PixelValueTable is const. It records each requested format, so a test can
  // check how often and for what it was asked.
  mutable std::vector<int> formatsAsked;
  bool hasPalette = true;

  TableImage() {
    for (uint32_t i = 0; i < 256; ++i) {
      table15[i] = 0xAB000000u | (i * 3);  // high bits must not reach 16-bit pixels
      table16[i] = 0xCD000000u | (i * 5);
      table32[i] = 0x00010203u * i;
    }
  }
  // Hands out a pointer into this object, so later changes to a table are visible through it. Null
  // means no palette or an unknown format.
  const uint32_t* PixelValueTable(int32_t format) const override {
    formatsAsked.push_back(format);
    if (!hasPalette) return nullptr;
    return format == 15 ? table15 : format == 16 ? table16 : format == 32 ? table32 : nullptr;
  }
};

TEST(RasterImage, CopyRectAcceptsTheSupportedDepthPairs) {
  struct Case {
    int destDepth, sourceDepth, result;
  };
  // Depths 15 and 16 copy into each other word for word, without converting the channels. An 8-bit
  // source goes into each depth that has an operation set; an 8-bit target takes 8-bit sources
  // alone.
  const Case cases[] = {
      {8, 8, 1},   {8, 16, 0}, {8, 32, 0}, {15, 15, 1}, {15, 16, 1}, {16, 15, 1}, {16, 16, 1},
      {16, 32, 0}, {16, 8, 1}, {15, 8, 1}, {32, 32, 1}, {32, 16, 0}, {32, 8, 1},  {24, 32, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.sourceDepth << " into " << c.destDepth);
    TableImage source;
    NRasterImage dest;
    ASSERT_EQ(source.Create(4, 4, c.sourceDepth), 1);
    // Depth 24 here stands for a plain 3-byte image, which has no operation set.
    ASSERT_EQ(dest.Create(4, 4, c.destDepth), 1);
    // Since 7 is odd, the at most 64 bytes are all different, so a shifted copy cannot pass
    // unnoticed.
    for (int i = 0; i < source.pitch * 4; ++i) source.pixels[i] = static_cast<uint8_t>(i * 7);
    dest.Clear(0);
    // Source point (1, 2) lands on the rectangle's top-left corner (0, 1), so each target pixel
    // reads one column right and one row down. The inclusive rectangle is 3 by 2 pixels.
    ASSERT_EQ(dest.CopyRect(&source, NPoint32(1, 2), NRect32(0, 1, 2, 2)), c.result);
    if (!c.result) continue;
    for (int y = 0; y < 4; ++y)
      for (int x = 0; x < 4; ++x) {
        uint32_t expected = 0;
        if (x <= 2 && y >= 1 && y <= 2) {
          const uint32_t s = source.GetPixel(x + 1, y + 1);
          if (c.sourceDepth == 8 && c.destDepth != 8)
            expected = c.destDepth == 15   ? source.table15[s] & 0xFFFF
                       : c.destDepth == 16 ? source.table16[s] & 0xFFFF
                                           : source.table32[s];
          else
            expected = s;
        }
        EXPECT_EQ(dest.GetPixel(x, y), expected) << x << "," << y;
      }
    if (c.sourceDepth == 8 && c.destDepth != 8) {
      // The table is fetched once per copy, in the target's format, and not once per pixel or row.
      EXPECT_EQ(source.formatsAsked, std::vector<int>{c.destDepth == 15   ? 15
                                                      : c.destDepth == 16 ? 16
                                                                          : 32});
    }
  }
}

TEST(RasterImage, CopyRectThroughAPaletteUsesTheTableOfTheMomentAndNeedsOne) {
  TableImage source;
  NRasterImage dest;
  ASSERT_EQ(source.Create(2, 1, 8), 1);
  ASSERT_EQ(dest.Create(2, 1, 16), 1);
  source.pixels[0] = 255;  // the last entry converts like any other
  source.pixels[1] = 9;
  ASSERT_EQ(dest.Blit(&source, 0, 0), 1);
  // 255 * 5 = 0x04FB is what remains of the table entry 0xCD0004FB in a 16-bit pixel.
  EXPECT_EQ(dest.GetPixel(0, 0), (255u * 5) & 0xFFFF);
  source.table16[9] = 0x7777;  // the palette changed: the next copy must see it
  ASSERT_EQ(dest.Blit(&source, 0, 0), 1);
  EXPECT_EQ(dest.GetPixel(1, 0), 0x7777u);

  source.hasPalette = false;
  dest.Clear(0);
  // Without a table the copy is refused before anything is written, as the next check shows.
  EXPECT_EQ(dest.Blit(&source, 0, 0), 0);
  EXPECT_EQ(dest.GetPixel(1, 0), 0u);
  EXPECT_EQ(dest.CopyRect(nullptr, NPoint32(0, 0), NRect32(0, 0, 0, 0)), 0);

  // A size without pixels, as a bitmap read from a file that lacks its pixel block has it.
  const int pairs[][2] = {{8, 8}, {16, 16}, {32, 32}, {8, 16}, {8, 32}};
  // Covers plain copies at three depths and table copies to two, since each pairing must notice
  // the missing pixels.
  for (const auto& pair : pairs) {
    SCOPED_TRACE(testing::Message() << "empty source of depth " << pair[0] << " into " << pair[1]);
    // The fields are filled in by hand instead of calling Create, so the image claims 2x1 pixels
    // while its pixel pointer remains null.
    TableImage hollow;
    hollow.width = 2;
    hollow.height = 1;
    hollow.depth = pair[0];
    hollow.pitch = 2 * StoredBytes(pair[0]);
    NRasterImage target;
    ASSERT_EQ(target.Create(2, 1, pair[1]), 1);
    EXPECT_EQ(target.Blit(&hollow, 0, 0), 0);
  }
}

}  // namespace
