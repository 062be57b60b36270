// NBitmap: options, Scale, Remap, BuildMask, persistence and platform bitmaps.
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/list.h"
#include "imaging/bitmap.h"
#include "persist/chunk_stream.h"
#include "persist/test_util.h"
#include "imaging/memory_device_context.h"
#include "support/le_bytes.h"

using namespace nerix_test;

namespace {
// An 8-bit bitmap whose pixel (x, y) is f(x, y).
template <class F>
void Fill(NBitmap& b, int w, int h, F f) {
  // A fatal ASSERT inside this helper returns from Fill only, so the calling test runs on after a
  // failed Create. Options such as kOwnsPalette must be in flags before the call, because Create
  // is what acts on them.
  ASSERT_EQ(b.Create(w, h, 8), 1);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) b.pixels[y * b.pitch + x] = static_cast<uint8_t>(f(x, y));
}

// Gives 0 when the file cannot be created or the bitmap cannot be written, otherwise the result of
// Close, so 1 also means that the file was finished properly.
int WriteOne(NBitmap& b, const char* path) {
  NChunkStream out("TESTFILE", 1);
  if (!out.Create(path, "NONE"_fourcc)) return 0;
  if (!b.Write(out, "BMP "_fourcc)) return 0;
  return out.Close();
}

// The -1 keeps a file that does not open, or does not start with a "BMP " chunk, apart from the 0
// of a refused Read. A test that expects 0 therefore cannot pass because of a broken container.
int ReadOne(NBitmap& b, const char* path) {
  NChunkStream in;
  if (!in.Open(path) || in.NextChunk() != "BMP "_fourcc) return -1;
  return b.Read(in);
}
}  // namespace

TEST(Bitmap, CreateHonoursOptionsAndRelease) {
  NBitmap b;
  EXPECT_STREQ(b.name, "object");
  EXPECT_STREQ(b.DefaultName(), "bitmap");
  EXPECT_EQ(b.tag, "BMP "_fourcc);
  // The bits are set first because Create allocates the palette and the mask they ask for.
  b.flags |= NBitmap::kOwnsPalette | NBitmap::kHasMask;
  ASSERT_EQ(b.Create(10, 3, 8), 1);
  ASSERT_NE(b.palette, nullptr);
  EXPECT_EQ(b.palette->tag, "PAL "_fourcc);
  ASSERT_NE(b.mask, nullptr);
  char options[NObject::kOptionStringSize];
  EXPECT_STREQ(b.OptionString(options), "PALETTE MASK ");
  NPalette* own = b.palette;
  // Resize must keep the same palette object, so pointers to it stay valid. The mask has one bit
  // per pixel in whole bytes per row: 20 pixels need (20 + 7) / 8 = 3.
  ASSERT_EQ(b.Resize(20, 5), 1);
  EXPECT_EQ(b.palette, own);
  EXPECT_EQ(b.width, 20);
  EXPECT_EQ(b.depth, 8);
  EXPECT_EQ(b.MaskPitch(), 3);
  b.Release();
  EXPECT_EQ(b.pixels, nullptr);
  EXPECT_EQ(b.palette, nullptr);
  EXPECT_EQ(b.mask, nullptr);
  // Release drops the option bits along with the blocks, so a later Create would start without a
  // palette or mask.
  EXPECT_STREQ(b.OptionString(options), "");
  EXPECT_EQ(b.Create(-1, 3, 8), 0);
}

TEST(Bitmap, ScaleNearestNeighbour) {
  NBitmap b;
  Fill(b, 320, 200, [](int x, int y) { return (x * 7 + y * 13) & 0xFF; });
  ASSERT_EQ(b.Scale(640, 400), 1);
  EXPECT_EQ(b.width, 640);
  EXPECT_EQ(b.pitch, 640);
  EXPECT_EQ(b.clip.x1, 639);
  EXPECT_EQ(b.clip.y1, 399);
  bool doubled = true;
  // Each target pixel takes the source pixel at half its coordinates, rounded down: (5, 3) comes
  // from (2, 1), which holds 2 * 7 + 1 * 13 = 27.
  for (int y = 0; y < 400 && doubled; ++y)
    for (int x = 0; x < 640 && doubled; ++x)
      doubled = b.pixels[y * 640 + x] == (((x / 2) * 7 + (y / 2) * 13) & 0xFF);
  EXPECT_TRUE(doubled);

  NBitmap c;
  Fill(c, 320, 200, [](int x, int y) { return (x * 7 + y * 13) & 0xFF; });
  ASSERT_EQ(c.Scale(160, 100), 1);
  bool halved = true;
  // Halving picks the even source pixels and averages nothing: (3, 1) comes from (6, 2), which
  // holds 42 + 26 = 68.
  for (int y = 0; y < 100 && halved; ++y)
    for (int x = 0; x < 160 && halved; ++x)
      halved = c.pixels[y * 160 + x] == (((2 * x) * 7 + (2 * y) * 13) & 0xFF);
  EXPECT_TRUE(halved);

  EXPECT_EQ(c.Scale(0, 10), 0);  // no divisor: refused, picture kept
  EXPECT_EQ(c.width, 160);
  NBitmap empty;
  ASSERT_EQ(empty.Scale(4, 4), 0);  // no pixels and no depth yet: Create refuses depth 0
  NBitmap wide;
  ASSERT_EQ(wide.Create(2, 2, 16), 1);
  EXPECT_EQ(wide.Scale(4, 4), 0);  // resampling is for 8-bit pictures
}

TEST(Bitmap, ScaleKeepsTheMaskMatchingThePicture) {
  NBitmap b;
  Fill(b, 10, 2, [](int x, int) { return x < 5 ? 0 : 1; });
  // BuildMask sets the bit of every pixel equal to the given index, here columns 0 to 4. At twice
  // the width, source column 4 covers columns 8 and 9 and source column 5 starts at 10, so the
  // mask edge must fall between bits 9 and 10.
  ASSERT_EQ(b.BuildMask(0), 1);
  ASSERT_EQ(b.Scale(20, 4), 1);
  EXPECT_EQ(b.MaskPitch(), 3);
  EXPECT_TRUE(b.MaskBit(9, 3));
  EXPECT_FALSE(b.MaskBit(10, 3));
  EXPECT_FALSE(b.MaskBit(19, 0));
}

TEST(Bitmap, BuildMaskLayout) {
  NBitmap b;
  // Row 0 holds 1 to 10 and row 1 only zeros, so a mask for index 0 leaves the first row clear and
  // fills the second.
  Fill(b, 10, 2, [](int x, int y) { return y == 1 ? 0 : x + 1; });
  ASSERT_EQ(b.BuildMask(0), 1);
  EXPECT_EQ(b.flags & NBitmap::kHasMask, NBitmap::kHasMask);
  EXPECT_EQ(b.mask[0], 0x00);
  EXPECT_EQ(b.mask[1], 0x00);
  EXPECT_EQ(b.mask[2], 0xFF);
  // Ten pixels take two bytes per row. The last two pixels land in the low bits, so the leftmost
  // pixel is bit 0 and the six spare bits stay 0.
  EXPECT_EQ(b.mask[3], 0x03);
  ASSERT_EQ(b.BuildMask(3), 1);  // pixel x = 2 of row 0
  EXPECT_EQ(b.mask[0], 0x04);
  // Building again replaces the old mask instead of adding to it: row 1 was full and is now clear.
  EXPECT_EQ(b.mask[2], 0x00);
}

TEST(Bitmap, RemapToAnotherPalette) {
  NBitmap b;
  b.flags |= NBitmap::kOwnsPalette;
  Fill(b, 4, 1, [](int x, int) { return x; });
  b.palette->SetRGB(0, 0, 0, 0);
  b.palette->SetRGB(1, 250, 0, 0);
  b.palette->SetRGB(2, 0, 0, 250);
  b.palette->SetRGB(3, 255, 255, 255);
  NPalette target("target", "PAL "_fourcc);
  // The grey entries are poor matches for all four source colours, so only the exact or nearly
  // exact entries can win. Index 1, (250, 0, 0), is 5 away from entry 10 and becomes 10.
  for (int i = 0; i < 256; ++i) target.SetRGB(i, 128, 128, 128);
  target.SetRGB(10, 255, 0, 0);
  target.SetRGB(20, 0, 0, 255);
  target.SetRGB(30, 0, 0, 0);
  target.SetRGB(40, 255, 255, 255);
  const uint32_t ownId = b.palette->id;
  // Asking for the 16-bit values first builds that table, so the stale state checked below comes
  // from Remap.
  b.palette->PixelValues(16);
  ASSERT_EQ(b.Remap(&target), 1);
  EXPECT_EQ(std::vector<uint8_t>(b.pixels, b.pixels + 4), (std::vector<uint8_t>{30, 10, 20, 40}));
  EXPECT_STREQ(b.palette->name, "target");
  // Remap copies the target's name and colours into the bitmap's own palette, which keeps its id
  // and remains a separate object.
  EXPECT_EQ(b.palette->id, ownId);
  EXPECT_EQ(b.palette->GetColour(20), (NColour{0, 0, 255, 0}));
  EXPECT_TRUE(b.palette->IsStale());

  NBitmap deep;
  ASSERT_EQ(deep.Create(2, 2, 16), 1);
  std::memset(deep.pixels, 0x11, 8);
  // Palettes passed explicitly do not help a 16-bit picture: it is refused and its pixels stay as
  // they were.
  EXPECT_EQ(deep.Remap(&target, &target), 0);
  EXPECT_EQ(deep.pixels[0], 0x11);
  NBitmap noPalette;
  Fill(noPalette, 2, 2, [](int, int) { return 1; });
  EXPECT_EQ(noPalette.Remap(&target), 0);
}

TEST(Bitmap, CopyRectIntoSixteenBitsUsesTheCurrentPalette) {
  NBitmap b;
  b.flags |= NBitmap::kOwnsPalette;
  Fill(b, 2, 1, [](int x, int) { return x == 0 ? 7 : 255; });
  b.palette->SetRGB(7, 255, 0, 0);
  b.palette->SetRGB(255, 0, 0, 255);
  NRasterImage frame;
  ASSERT_EQ(frame.Create(2, 1, 16), 1);
  ASSERT_EQ(frame.Blit(&b, 0, 0), 1);
  // In 5-6-5 full red is 31 << 11 = 0xF800, full blue is 31 and full green is 63 << 5 = 0x07E0.
  EXPECT_EQ(frame.GetPixel(0, 0), 0xF800u);
  EXPECT_EQ(frame.GetPixel(1, 0), 0x001Fu);
  b.palette->SetRGB(7, 0, 255, 0);  // the stale table is rebuilt
  ASSERT_EQ(frame.Blit(&b, 0, 0), 1);
  EXPECT_EQ(frame.GetPixel(0, 0), 0x07E0u);
}

TEST(BitmapPersist, RoundTripWithPaletteAndMask) {
  NBitmap b("brick", "BMP "_fourcc);
  b.flags |= NBitmap::kOwnsPalette;
  Fill(b, 5, 3, [](int x, int y) { return x * 3 + y; });
  b.palette->SetRGB(4, 1, 2, 3);
  // Index 4 occurs once, at x = 1, y = 1 (1 * 3 + 1), so the mask is three one-byte rows with a
  // single bit set.
  ASSERT_EQ(b.BuildMask(4), 1);
  TempFile f(".nve");
  ASSERT_EQ(WriteOne(b, f.path()), 1);
  NBitmap back;
  ASSERT_EQ(ReadOne(back, f.path()), 1);
  EXPECT_STREQ(back.name, "brick");
  EXPECT_EQ(back.id, b.id);
  EXPECT_EQ(back.width, 5);
  EXPECT_EQ(back.height, 3);
  EXPECT_EQ(back.pitch, 5);
  EXPECT_EQ(back.depth, 8);
  EXPECT_EQ(back.clip.x1, 4);
  EXPECT_EQ(std::memcmp(back.pixels, b.pixels, 15), 0);
  ASSERT_NE(back.mask, nullptr);
  EXPECT_EQ(std::memcmp(back.mask, b.mask, 3), 0);
  ASSERT_NE(back.palette, nullptr);
  EXPECT_EQ(back.palette->GetColour(4), (NColour{1, 2, 3, 0}));
  EXPECT_TRUE(back.palette->IsStale());
  char options[NObject::kOptionStringSize];
  EXPECT_STREQ(back.OptionString(options), "PALETTE MASK ");
  EXPECT_EQ(back.GetPixel(0, 0), 0u);  // operations stay the no-op set after Read
}

TEST(BitmapPersist, SharedPaletteIsNotStoredAndMissingMaskKeepsItsBit) {
  NPalette shared;
  NBitmap b;
  Fill(b, 3, 3, [](int, int) { return 1; });
  // Without kOwnsPalette the palette is only borrowed, so Write leaves it out and the bitmap read
  // back has none.
  b.palette = &shared;
  b.flags |= NBitmap::kHasMask;  // a stored "MASK" option without a mask block
  TempFile f(".nve");
  ASSERT_EQ(WriteOne(b, f.path()), 1);
  b.palette = nullptr;
  NBitmap back;
  ASSERT_EQ(ReadOne(back, f.path()), 1);
  EXPECT_EQ(back.palette, nullptr);
  EXPECT_EQ(back.mask, nullptr);
  // The bit can be set while mask is null, so code that uses the mask has to test the pointer and
  // not just the flag.
  EXPECT_EQ(back.flags & NBitmap::kHasMask, NBitmap::kHasMask);
}

TEST(BitmapPersist, HostileChunks) {
  NBitmap model("m", "BMP "_fourcc);
  // Builds a HEAD block: the 76-byte object record, then width, height, pitch and depth as 32-bit
  // little-endian values, 92 bytes in all. Another size cuts the block short or pads it with
  // zeros.
  auto head = [&](int32_t w, int32_t h, int32_t p, int32_t d, size_t size = 92) {
    std::vector<uint8_t> v(76);
    model.WriteRecord(v.data());
    for (int32_t x : {w, h, p, d}) nerix_test::AppendLe32(v, static_cast<uint32_t>(x));
    v.resize(size, 0);
    return v;
  };
  using Chunks = std::vector<std::pair<FourCC, std::vector<uint8_t>>>;
  // The text in what names the case in failure messages and also selects the extra check below, so
  // the two strings must stay equal. The sizes follow from HEAD: a 9 x 2 mask needs 2 bytes per
  // row, 4 in all, so 3 is wrong; a pitch of 6 over 2 rows needs 12 bytes of DATA.
  struct Case {
    const char* what;
    Chunks chunks;
    int want;
  } cases[] = {
      {"HEAD of 91 bytes", {{"HEAD"_fourcc, head(2, 2, 2, 8, 91)}}, 0},
      {"HEAD of 93 bytes", {{"HEAD"_fourcc, head(2, 2, 2, 8, 93)}}, 0},
      {"pitch below the row size", {{"HEAD"_fourcc, head(4, 2, 3, 16)}}, 0},
      {"negative width", {{"HEAD"_fourcc, head(-4, 2, 4, 8)}}, 0},
      {"depth 0", {{"HEAD"_fourcc, head(4, 2, 4, 0)}}, 0},
      {"DATA shorter than pitch x height",
       {{"HEAD"_fourcc, head(4, 2, 4, 8)}, {"DATA"_fourcc, std::vector<uint8_t>(7)}},
       0},
      {"DATA longer than pitch x height",
       {{"HEAD"_fourcc, head(4, 2, 4, 8)}, {"DATA"_fourcc, std::vector<uint8_t>(9)}},
       0},
      {"DATA before HEAD",
       {{"DATA"_fourcc, std::vector<uint8_t>(8)}, {"HEAD"_fourcc, head(4, 2, 4, 8)}},
       0},
      {"a second DATA",
       {{"HEAD"_fourcc, head(4, 2, 4, 8)},
        {"DATA"_fourcc, std::vector<uint8_t>(8)},
        {"DATA"_fourcc, std::vector<uint8_t>(8)}},
       0},
      {"MASK of the wrong size",
       {{"HEAD"_fourcc, head(9, 2, 9, 8)}, {"MASK"_fourcc, std::vector<uint8_t>(3)}},
       0},
      {"PAL of 1023 bytes",
       {{"HEAD"_fourcc, head(1, 1, 1, 8)}, {"PAL "_fourcc, std::vector<uint8_t>(1023)}},
       0},
      {"PAL of 1025 bytes",
       {{"HEAD"_fourcc, head(1, 1, 1, 8)}, {"PAL "_fourcc, std::vector<uint8_t>(1025)}},
       0},
      {"two PAL blocks",
       {{"PAL "_fourcc, std::vector<uint8_t>(1024)}, {"PAL "_fourcc, std::vector<uint8_t>(1024)}},
       0},
      {"PAL before HEAD stays owned",
       {{"PAL "_fourcc, std::vector<uint8_t>(1024)}, {"HEAD"_fourcc, head(1, 1, 1, 8)}},
       1},
      {"wide rows and unknown chunks",
       {{"HEAD"_fourcc, head(4, 2, 6, 8)},
        {"XTRA"_fourcc, {1}},
        {"DATA"_fourcc, std::vector<uint8_t>(12)},
        {"MASK"_fourcc, std::vector<uint8_t>(2)}},
       1},
  };
  for (const Case& c : cases) {
    TempFile f(".nve");
    {
      NChunkStream out("TESTFILE", 1);
      ASSERT_EQ(out.Create(f.path(), "NONE"_fourcc), 1);
      // The chunks of a case are nested in one "BMP " chunk and written raw, since NBitmap::Write
      // could not produce these malformed sequences.
      out.BeginChunk("BMP "_fourcc, "SUBS"_fourcc);
      for (const auto& [tag, bytes] : c.chunks) {
        out.BeginChunk(tag, 0);
        out.WriteBlock(bytes.data(), static_cast<uint32_t>(bytes.size()));
        out.EndChunk();
      }
      out.Close();
    }
    NBitmap back;
    EXPECT_EQ(ReadOne(back, f.path()), c.want) << c.what;
    // The HEAD comes from a model without kOwnsPalette, yet reading it after the palette must not
    // lose the ownership bit.
    if (std::string(c.what) == "PAL before HEAD stays owned") {
      EXPECT_NE(back.palette, nullptr);
      EXPECT_EQ(back.flags & NBitmap::kOwnsPalette, NBitmap::kOwnsPalette);
    }
  }
}

TEST(BitmapPersist, BitmapListKeepsSlots) {
  using BitmapList = NList<NBitmap, 2048>;
  BitmapList list("textures", "LIST"_fourcc);
  char cls[NObject::kClassNameSize];
  EXPECT_STREQ(list.ClassName(cls), "NList<NBitmap,2048>");
  auto* b = new NBitmap("tex", "BMP "_fourcc);
  Fill(*b, 2, 2, [](int x, int y) { return x + 2 * y; });
  list.Set(5, b);
  TempFile f(".nve");
  {
    NChunkStream out("TESTFILE", 1);
    ASSERT_EQ(out.Create(f.path(), "NONE"_fourcc), 1);
    ASSERT_EQ(list.Write(out, "TMAP"_fourcc), 1);
    ASSERT_EQ(out.Close(), 1);
  }
  NChunkStream in;
  ASSERT_EQ(in.Open(f.path()), 1);
  ASSERT_EQ(in.NextChunk(), "TMAP"_fourcc);
  BitmapList back;
  ASSERT_EQ(back.Read(in), 1);
  // Slots 0 to 4 were empty when the list was written, so finding the bitmap at 5 shows that
  // positions are stored and not closed up.
  NBitmap* got = back.Get(5);
  ASSERT_NE(got, nullptr);
  EXPECT_STREQ(got->name, "tex");
  EXPECT_EQ(got->tag, "BMP "_fourcc);
  EXPECT_EQ(got->pixels[3], 3);
  EXPECT_EQ(back.FindNextByTag(nullptr, "BMP "_fourcc), got);
}

TEST(Bitmap, PlatformBitmapsInTheScreenFormat) {
  setenv("NERIX_DISPLAY_DEPTH", "32", 1);
  NBitmap b;
  b.flags |= NBitmap::kOwnsPalette;
  Fill(b, 3, 2, [](int x, int y) { return x + 3 * y; });  // pitch 3: not a multiple of 4
  // Red rises, green is constant and blue falls, so swapped channels would show. Entry 5 is (200,
  // 7, 250).
  for (int i = 0; i < 6; ++i)
    b.palette->SetRGB(i, static_cast<uint8_t>(40 * i), 7, static_cast<uint8_t>(255 - i));
  std::unique_ptr<NPlatformBitmap> device(b.MakeDeviceBitmap());
  std::unique_ptr<NPlatformBitmap> compatible(b.MakeCompatibleBitmap());
  ASSERT_NE(device, nullptr);
  ASSERT_NE(compatible, nullptr);
  EXPECT_EQ(device->depth, 32);
  // The description: header 40, width 3, height -2, planes 1, 8 bits, colours as B, G, R, 0.
  EXPECT_EQ(device->bitmapInfo[0], 40);
  EXPECT_EQ(device->bitmapInfo[4], 3);
  // The low byte of -2 in little-endian order; a negative height means that the top row comes
  // first.
  EXPECT_EQ(device->bitmapInfo[8], 0xFE);
  EXPECT_EQ(device->bitmapInfo[14], 8);
  // The image size, 3 * 2 = 6 bytes, counts the rows without padding to a multiple of 4.
  EXPECT_EQ(device->bitmapInfo[20], 6);
  EXPECT_EQ(device->bitmapInfo[40 + 4 * 5], 250);
  EXPECT_EQ(device->bitmapInfo[40 + 4 * 5 + 2], 200);

  NMemoryDeviceContext dc(3, 2, 32);
  ASSERT_EQ(dc.BitBlt(0, 0, 3, 2, device->Block(), 0, 0, NROP_SRCCOPY), 1);
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 3; ++x) {
      const uint32_t i = static_cast<uint32_t>(x + 3 * y);
      // The expected value is 0x00RRGGBB; for the last pixel, i = 5, it is 0xC807FA.
      EXPECT_EQ(dc.Pixel(x, y), (40 * i) << 16 | 7u << 8 | (255 - i)) << x << "," << y;
    }
  EXPECT_EQ(std::memcmp(device->bits.get(), compatible->bits.get(), 24), 0);

  // A 16-bit screen gets 5-6-5 bits; no pixels gives none.
  setenv("NERIX_DISPLAY_DEPTH", "16", 1);
  std::unique_ptr<NPlatformBitmap> sixteen(b.MakeDeviceBitmap());
  ASSERT_NE(sixteen, nullptr);
  EXPECT_EQ(sixteen->depth, 16);
  // Green 7 keeps its top six bits, 7 >> 2 = 1, which gives 0x20; blue 255 gives 0x1F; together
  // they make 0x3F.
  EXPECT_EQ(sixteen->bits[0] | sixteen->bits[1] << 8, 0x003F);  // (0, 7, 255)
  // The variable belongs to the whole process, so it is removed before later tests can see it.
  unsetenv("NERIX_DISPLAY_DEPTH");
  NBitmap none;
  EXPECT_EQ(none.MakeDeviceBitmap(), nullptr);
}
