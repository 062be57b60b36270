// The raster engine's interface: mode catalogue and text, slot order, dispatch, lights, the
// shade table, and the 16-bit engine drawing faces into real frames.
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <vector>

#include "imaging/bitmap.h"
#include "core/classic_mode.h"
#include "imaging/frame.h"
#include "raster/raster_engine16.h"
#include "raster/render_mode.h"
#include "support/classic_scope.h"
#include "vector/light_object.h"

namespace {

// A face record with up to four direct references, and its vertices.
struct TestFace {
  // Zeroed raw storage for one face record with room for four vertex references, aligned for the
  // pointers it holds. Those pointers lead into this object's own v array, so a copied TestFace
  // would still refer to the vertices of the one it was copied from.
  alignas(8) unsigned char bytes[FaceRecordSize(4)] = {};
  NVertex v[4] = {};
  NFace* face() { return reinterpret_cast<NFace*>(bytes); }
  // Each point is a column and a row: the column becomes 16.16 fixed point, so 31.9 is stored as
  // 2090598, while the row stays a whole number. The default intensity 1 << 28 equals 32 << 23,
  // which is shade level 32. No more than four points fit, and nothing here checks that.
  TestFace(int mode, int colour, std::initializer_list<std::pair<double, int>> points,
           int32_t intensity = 1 << 28) {
    NFace* f = face();
    f->mode = uint8_t(mode);
    f->vertexCount = uint8_t(points.size());
    f->colourWord = uint16_t(colour);
    // The size follows from the references in use, not from the length of the buffer, so a face of
    // three points has a shorter record than one of four.
    f->size = uint16_t(FaceRecordSize(f->vertexCount));
    int i = 0;
    for (auto [x, y] : points) {
      v[i].screenX = int32_t(x * 65536);
      v[i].screenY = y;
      v[i].intensity = intensity;
      f->vertices[i].vertex = &v[i];
      ++i;
    }
  }
};

// A lit 16-bit engine over a black frame. The engine keeps pointers to the lights, so they are
// declared before it and outlive it, and a Scene should not be copied.
struct Scene {
  NFrame frame;
  NLightObject light{nullptr, MakeFourCC("PONT")};
  NLightObject ambient{nullptr, MakeFourCC("AMBT")};
  NPalette pal;
  NRasterEngine16 engine;
  explicit Scene(int w = 64, int h = 48, int depth = 16) {
    EXPECT_EQ(frame.Create(w, h, depth), 1);
    std::memset(frame.pixels, 0, size_t(frame.pitch) * frame.height);
    ambient.colour = {20, 20, 20, 0};
    for (int i = 0; i < 256; ++i) pal.SetRGB(i, uint8_t(i), uint8_t(255 - i), uint8_t(i / 2));
    // Entry 1 becomes white so that faces of colour 1 stand out clearly from the black frame.
    pal.SetRGB(1, 255, 255, 255);
    engine.SetLight(&light, 0);
    engine.SetAmbient(&ambient);
    engine.SetPalette(pal);
    engine.SetTarget(&frame, nullptr);
    // The shade table is computed from the lights and the palette, so this has to come after both
    // are set; the tests that change either one call it again.
    engine.UpdateTables();
    engine.BeginFrame();
  }
  // Steps from row to row by width, not pitch, so it holds for 16-bit frames whose rows have no
  // padding.
  uint16_t at(int x, int y) const {
    return reinterpret_cast<const uint16_t*>(frame.pixels)[y * frame.width + x];
  }
  // Counts the pixels that hold exactly this value. Count(0) equal to the frame's area therefore
  // means that nothing visible was drawn.
  int Count(uint16_t value) const {
    int n = 0;
    for (int i = 0; i < frame.width * frame.height; ++i)
      n += reinterpret_cast<const uint16_t*>(frame.pixels)[i] == value;
    return n;
  }
};

}  // namespace

TEST(RenderModes, TableAndTexts) {
  std::set<int> codes;
  for (int i = 0; i < raster::kRenderModeCount; ++i) {
    const raster::RenderModeRow& row = raster::RenderModeTable()[i];
    EXPECT_EQ(row.slot, 18 + i);  // the table is in slot order
    codes.insert(row.code);
  }
  // The set drops duplicates, so 51 distinct codes with 50 as the largest leave no gap between 0
  // and 50, as long as none is negative.
  EXPECT_EQ(codes.size(), 51u);
  EXPECT_EQ(*codes.rbegin(), 50);
  // The two places where slot order is not code order.
  EXPECT_EQ(raster::FindRenderMode(4)->slot, 21);
  EXPECT_EQ(raster::FindRenderMode(3)->slot, 22);
  EXPECT_EQ(raster::FindRenderMode(43)->slot, 31);
  EXPECT_EQ(raster::FindRenderMode(13)->slot, 39);

  // Every word of a description is followed by a space, the last one included; the text of code 0
  // is the exception.
  struct Case {
    int code;
    const char* text;
  } cases[] = {{0, "Nothing"},
               {1, "Vertices "},
               {14, "Texture Lambert "},
               {3, "Wireframe Soft "},
               {29, "Texture (pers.) Bump Lightmap "},
               {49, "Carva Gouraud Transparent "},
               {11, "Filled Gouraud Transparent "}};
  char out[128];
  for (const Case& c : cases) {
    // Compares addresses, not text: on success the function returns the buffer it was given.
    ASSERT_EQ(DescribeMode(c.code, out), out);
    EXPECT_STREQ(out, c.text);
  }
  // Old text in the buffer shows that an unknown code also empties it, and does not merely return
  // null.
  std::strcpy(out, "stale");
  EXPECT_EQ(DescribeMode(99, out), nullptr);
  EXPECT_STREQ(out, "");
  EXPECT_EQ(DescribeMode(-1, out), nullptr);
  EXPECT_EQ(DescribeMode(5, nullptr), nullptr);
}

#if defined(__GNUC__) && defined(__x86_64__)
// Under the Itanium C++ ABI a pointer to a virtual member holds 1 + its byte offset in the
// vtable. The destructor takes two entries there, so object slot k >= 1 is entry k + 1.
template <class F>
long VtableEntry(F f) {
  // A member pointer is larger than one word under this ABI, and the first word holds the encoded
  // offset. For object slot 1 the entry is 2, at byte offset 16, so the word is 17 and (17 - 1) /
  // 8 gives 2 again.
  long raw;
  static_assert(sizeof(f) >= sizeof(raw));
  std::memcpy(&raw, &f, sizeof(raw));
  return (raw - 1) / long(sizeof(void*));
}

// Pins the vtable layout: slots 1 to 17 are the general methods in the order listed, and the
// drawing operations follow from slot 18. Inserting, removing or reordering a virtual method moves
// the slots behind it and fails here.
TEST(RasterEngine, VirtualSlotsKeepTheirOrder) {
  auto slot = [](long entry) { return entry - 1; };
  const long slots[] = {
      slot(VtableEntry(&NRasterEngine::DefaultName)),
      slot(VtableEntry(&NRasterEngine::ClassName)),
      slot(VtableEntry(&NRasterEngine::OptionString)),
      slot(VtableEntry(&NRasterEngine::Write)),
      slot(VtableEntry(&NRasterEngine::Read)),
      slot(VtableEntry(&NRasterEngine::Init)),
      slot(VtableEntry(&NRasterEngine::Exit)),
      slot(VtableEntry(&NRasterEngine::SetBumpMaps)),
      slot(VtableEntry(&NRasterEngine::SetTextureMaps)),
      slot(VtableEntry(&NRasterEngine::SetLightMaps)),
      slot(VtableEntry(&NRasterEngine::SetLight)),
      slot(VtableEntry(&NRasterEngine::SetAmbient)),
      slot(VtableEntry(&NRasterEngine::UpdateTables)),
      slot(VtableEntry(&NRasterEngine::BeginFrame)),
      slot(VtableEntry(&NRasterEngine::EndFrame)),
      slot(VtableEntry(&NRasterEngine::FinishFrame)),
      slot(VtableEntry(&NRasterEngine::PrepareFrame)),
  };
  for (long i = 0; i < long(std::size(slots)); ++i) EXPECT_EQ(slots[i], i + 1) << "slot " << i + 1;
  for (int i = 0; i < raster::kRenderModeCount; ++i)
    EXPECT_EQ(slot(VtableEntry(NRasterEngine::SlotOperations()[i])), 18 + i) << i;
  // These two name their operations directly, so the check does not rest on the SlotOperations
  // array alone. Slot 68 is the last one, 18 + 50.
  EXPECT_EQ(slot(VtableEntry(&NRasterEngine::DrawTexture)), 39);
  EXPECT_EQ(slot(VtableEntry(&NRasterEngine::DrawBumpLightmap)), 68);
  // Every code reaches the operation in its row's slot; 51..63 reach slot 18.
  NRasterEngine e;
  for (int code = 0; code < raster::kDispatchEntries; ++code) {
    const raster::RenderModeRow* row = raster::FindRenderMode(code);
    EXPECT_EQ(slot(VtableEntry(e.dispatch[code])), row ? row->slot : 18) << "code " << code;
  }
}
#endif

TEST(RasterEngine, DispatchCallsTheModesOperation) {
  // The dispatch table holds pointers to virtual members, so a call through it reaches these
  // overrides. Each one records its own mode code, which makes the list of calls show both the
  // choice and the order.
  struct Recorder : NRasterEngine {
    std::vector<int> calls;
    void DrawTexture(const NFace*) override { calls.push_back(13); }
    void DrawWireframeTransparent(const NFace*) override { calls.push_back(4); }
    void DrawCarvaPhongTransparent(const NFace*) override { calls.push_back(50); }
    void DrawNothing(const NFace*) override { calls.push_back(0); }
  } r;
  TestFace f(13, 0, {{0, 0}, {1, 0}, {0, 1}});
  for (int mode : {13, 4, 50, 0, 51, 63, 200}) {
    f.face()->mode = uint8_t(mode);
    r.DrawFace(f.face());
  }
  EXPECT_EQ(r.calls, (std::vector<int>{13, 4, 50, 0, 0, 0}));  // 51..63: DrawNothing; 200: nothing
  for (int code = 51; code < 64; ++code) EXPECT_EQ(r.dispatch[code], &NRasterEngine::DrawNothing);
  // The calls were compared before this line; here it is enough that a null face is accepted
  // without a crash.
  r.DrawFace(nullptr);
}

TEST(RasterEngine, LightsAndNames) {
  NRasterEngine16 e;
  NLightObject a{nullptr, MakeFourCC("PONT")}, b{nullptr, MakeFourCC("AMBT")};
  EXPECT_EQ(e.pixelFormat, 16);
  EXPECT_EQ(e.tag, MakeFourCC("EMTY"));
  EXPECT_STREQ(e.DefaultName(), "raster engine 16 bit");
  NRasterEngine base;
  EXPECT_STREQ(base.DefaultName(), "raster engine");
  EXPECT_EQ(base.palette.tag, MakeFourCC("PAL "));
  EXPECT_EQ(e.SetLight(&a, 0), 1);
  // Valid light numbers run from 0 to 8. The loop below confirms that the two refused calls left
  // entries 1 to 8 empty.
  EXPECT_EQ(e.SetLight(&b, 9), 0);
  EXPECT_EQ(e.SetLight(&b, -1), 0);
  for (int i = 1; i < 9; ++i) EXPECT_EQ(e.lights[i], nullptr);
  EXPECT_EQ(e.SetLight(&b, 8), 1);
  EXPECT_EQ(e.lights[8], &b);
  // The ambient light has no field of its own: it is entry 8 of the lights, so this replaces what
  // SetLight(&b, 8) stored.
  e.SetAmbient(&a);
  EXPECT_EQ(e.lights[8], &a);
}

TEST(ShadeTable, ChannelsFollowTheLightingFormula) {
  const raster::Rgb8 ambient{20, 20, 20}, light{255, 255, 255}, red{255, 0, 0};
  // Worked for the red channel: level 0 gives 20 * 255 >> 8 = 19, level 16 gives (5100 + 32512) >>
  // 8 = 146, and level 32 gives 70125 >> 8 = 273, clamped to 255. At level 63 the highlight also
  // raises green and blue, which the colour itself lacks.
  struct Case {
    int level;
    raster::Rgb8 want;
  } cases[] = {{0, {19, 0, 0}},
               {32, {255, 0, 0}},
               {63, {255, 246, 246}},
               {16, {(20 * 255 + ((255 * 16 * 255) >> 5)) >> 8, 0, 0}}};
  for (const Case& c : cases) {
    const raster::Rgb8 got = raster::ShadeColour(c.level, ambient, light, 255, red);
    EXPECT_EQ(got.r, c.want.r) << c.level;
    EXPECT_EQ(got.g, c.want.g) << c.level;
    EXPECT_EQ(got.b, c.want.b) << c.level;
  }
  // A specularity from a file may be anything: no overflow, clamped to the byte range.
  EXPECT_EQ(raster::ShadeChannel(63, 0, 255, INT32_MAX, 0), 255);
  EXPECT_EQ(raster::ShadeChannel(63, 0, 255, INT32_MIN, 0), 0);
}

TEST(ShadeTable, UpdateTablesUsesTheAmbientsSpecularityAndNeedsBothLights) {
  Scene s;
  NColour c;
  c.red = 19;  // level 0 of palette colour (255, 0, 0) under ambient 20
  s.pal.SetRGB(7, 255, 0, 0);
  s.engine.SetPalette(s.pal);
  s.engine.UpdateTables();
  EXPECT_EQ(s.engine.shade[0][7], NPalette::PixelValue(c, 16));
  NColour full;
  full.red = 255, full.green = 246, full.blue = 246;
  EXPECT_EQ(s.engine.shade[63][7], NPalette::PixelValue(full, 16));

  // Level 63 is where the highlight is strong, so a change of specularity that takes effect has to
  // show in this entry.
  const uint16_t before = s.engine.shade[63][7];
  s.light.specularity = 1;
  s.engine.UpdateTables();
  EXPECT_EQ(s.engine.shade[63][7], before);  // the light source's own value plays no part
  s.ambient.specularity = 1;
  s.engine.UpdateTables();
  EXPECT_NE(s.engine.shade[63][7], before);

  // With a light missing, UpdateTables still returns 1 but leaves the table as it was. Colour 7
  // turns black first, so a rebuild would have changed this bright red entry.
  const uint16_t kept = s.engine.shade[40][7];
  s.engine.SetLight(nullptr, 0);
  s.pal.SetRGB(7, 0, 0, 0);
  s.engine.SetPalette(s.pal);
  EXPECT_EQ(s.engine.UpdateTables(), 1);
  EXPECT_EQ(s.engine.shade[40][7], kept);
}

// Mode 9 mixes with the old pixel, which exposes both faults along the shared diagonal: a pixel
// drawn twice is mixed twice and gets another value, and a pixel left out stays 0. All 64 * 48 =
// 3072 pixels must hold the value of a single mix.
TEST(RasterEngine16, ScreenFillingQuadWritesEveryPixelOnce) {
  Scene s(64, 48);
  s.engine.PrepareFrame(0x20);
  TestFace a(9, 1, {{0, 0}, {64, 0}, {64, 48}}), b(9, 1, {{0, 0}, {64, 48}, {0, 48}});
  s.engine.DrawFace(a.face());
  s.engine.DrawFace(b.face());
  const uint16_t once = raster::Average16(s.engine.shade[32][1], 0, s.engine.halfMask);
  EXPECT_EQ(s.Count(once), 64 * 48);
  // Opaque flat faces too: every pixel written with level 32 of the colour.
  TestFace c(5, 1, {{0, 0}, {64, 0}, {64, 48}}), d(5, 1, {{0, 0}, {64, 48}, {0, 48}});
  s.engine.DrawFace(c.face());
  s.engine.DrawFace(d.face());
  EXPECT_EQ(s.Count(s.engine.shade[32][1]), 64 * 48);
}

TEST(RasterEngine16, ValuesOfTheFilledModes) {
  Scene s(32, 32);
  // The level is the intensity shifted right by 23 bits, so this is level 40. It differs from the
  // fixed level 32 of mode 5, which ignores the vertex intensity.
  const int32_t i40 = 40 << 23;
  struct Case {
    int mode;
    int level;  // expected level at an even pixel
  } cases[] = {{5, 32}, {6, 40}, {7, 40}};
  for (const Case& c : cases) {
    s.engine.PrepareFrame(0x20);
    TestFace f(c.mode, 3, {{0, 0}, {32, 0}, {0, 32}}, i40);
    s.engine.DrawFace(f.face());
    EXPECT_EQ(s.at(2, 2), s.engine.shade[c.level][3]) << c.mode;
  }
  // Lambert takes the first stored vertex, whatever its place after sorting by row.
  s.engine.PrepareFrame(0x20);
  // The first stored vertex has the largest row, so sorting by row moves it to the end. It alone
  // keeps level 40; taking the intensity after sorting would give level 0.
  TestFace f(6, 3, {{0, 20}, {32, 0}, {0, 0}}, i40);
  f.v[1].intensity = f.v[2].intensity = 0;
  s.engine.DrawFace(f.face());
  EXPECT_EQ(s.at(2, 2), s.engine.shade[40][3]);
  // Transparent Gouraud mixes the dithered level with the old pixel.
  s.engine.PrepareFrame(0x20);
  TestFace g(11, 3, {{0, 0}, {32, 0}, {0, 32}}, i40);
  s.engine.DrawFace(g.face());
  EXPECT_EQ(s.at(2, 2), raster::Average16(s.engine.shade[40][3], 0, s.engine.halfMask));
}

TEST(RasterEngine16, ModesWithoutAnOperationDrawNothing) {
  // Classic mode keeps the eight original operations only.
  ClassicScope classic(true);
  // Built after the scope is opened, so the engine is both set up and used in classic mode.
  Scene s(32, 32);
  const std::set<int> drawn = {1, 5, 6, 7, 9, 10, 11, 13};
  int silent = 0;
  for (int mode = 0; mode < 64; ++mode) {
    if (drawn.count(mode)) continue;
    TestFace f(mode, 1, {{0, 0}, {32, 0}, {0, 32}});
    s.engine.DrawFace(f.face());
    ++silent;
  }
  EXPECT_EQ(silent, 56);  // the 43 other codes and 51..63
  // The frame is not cleared between modes, so a pixel left by any of the faces above would still
  // be here.
  EXPECT_EQ(s.Count(0), 32 * 32);
}

TEST(RasterEngine16, TextureNeedsA256SquareIndexedBitmap) {
  Scene s(32, 32);
  NBitmapList maps;
  NBitmap* good = new NBitmap;
  ASSERT_EQ(good->Create(256, 256, 8), 1);
  for (int i = 0; i < 65536; ++i) good->pixels[i] = uint8_t(i);  // texel (u, v) = u
  NBitmap* small = new NBitmap;
  ASSERT_EQ(small->Create(64, 64, 8), 1);
  // Filled with a colour that is not black at level 0, so a bitmap wrongly accepted would leave
  // visible pixels.
  std::memset(small->pixels, 9, 64 * 64);
  maps.Set(0, good);
  maps.Set(2, small);
  s.engine.SetTextureMaps(&maps);
  // u runs 0..32 texels across 32 pixels: pixel x shows texel x through level 0.
  TestFace f(13, 0, {{0, 0}, {32, 0}, {0, 32}});
  // The other texture coordinates stay 0, so u grows by one texel per pixel to the right and v is
  // 0 over the whole face. The vertices carry level 32, but this mode looks texels up at level 0.
  f.v[1].textureU = 32 << 16;
  s.engine.DrawFace(f.face());
  EXPECT_EQ(s.at(5, 3), s.engine.shade[0][5]);
  EXPECT_EQ(s.at(20, 1), s.engine.shade[0][20]);
  // A texture number with no bitmap, or a bitmap of another size, draws nothing.
  s.engine.PrepareFrame(0x20);
  // In a texture mode the colour word is the texture number: 1 is a gap in the list, 2 is the
  // 64-square bitmap, and 0x3FFF lies far past the end.
  for (uint16_t number : {1, 2, 0x3FFF}) {
    f.face()->colourWord = number;
    s.engine.DrawFace(f.face());
  }
  EXPECT_EQ(s.Count(0), 32 * 32);
  s.engine.SetTextureMaps(nullptr);
  f.face()->colourWord = 0;
  s.engine.DrawFace(f.face());
  EXPECT_EQ(s.Count(0), 32 * 32);
}

TEST(RasterEngine16, VerticesArePlottedAndClipped) {
  Scene s(32, 32);
  // Two points are inside and two outside. Column 31.9 is cut down to 31, the last one; rounding
  // would move it out of the frame. The points at -1 and 40 must be dropped, not moved to the
  // border.
  TestFace f(1, 1, {{3, 4}, {31.9, 31}, {-1, 5}, {40, 2}});
  s.engine.DrawFace(f.face());
  const uint16_t v = s.engine.shade[32][1];
  EXPECT_EQ(s.at(3, 4), v);
  EXPECT_EQ(s.at(31, 31), v);
  EXPECT_EQ(s.Count(v), 2);
}

TEST(RasterEngine16, FacesWithTooFewReferencesAndForeignTargetsDrawNothing) {
  Scene s(32, 32);
  TestFace two(5, 1, {{0, 0}, {32, 0}});
  s.engine.DrawFace(two.face());
  TestFace nulls(7, 1, {{0, 0}, {32, 0}, {0, 32}});
  // Three references are counted but one is null, so the face has to be rejected as a whole.
  nulls.face()->vertices[2].vertex = nullptr;
  s.engine.DrawFace(nulls.face());
  EXPECT_EQ(s.Count(0), 32 * 32);

  NFrame wide;
  ASSERT_EQ(wide.Create(32, 32, 32), 1);
  std::memset(wide.pixels, 0, size_t(wide.pitch) * 32);
  // A 32-bit frame is foreign to this engine: preparing, drawing and finishing must all leave its
  // bytes alone.
  s.engine.SetTarget(&wide, nullptr);
  TestFace f(5, 1, {{0, 0}, {32, 0}, {0, 32}});
  s.engine.PrepareFrame(0x20);
  s.engine.DrawFace(f.face());
  s.engine.FinishFrame(0x0D);
  for (int i = 0; i < 32 * 32 * 4; ++i) ASSERT_EQ(wide.pixels[i], 0);
  // An engine that was never given a target has to get through a whole frame without touching
  // memory.
  NRasterEngine16 none;
  none.BeginFrame();
  none.PrepareFrame(0x20);
  none.DrawFace(f.face());
  none.FinishFrame(0x0D);
}

TEST(RasterEngine16, FrameEffectsUseTheTargetsHalvingMask) {
  for (int depth : {15, 16}) {
    Scene s(8, 2, depth);
    uint16_t* px = reinterpret_cast<uint16_t*>(s.frame.pixels);
    const uint16_t white = depth == 15 ? 0x7FFF : 0xFFFF;
    px[0] = white;
    s.engine.FinishFrame(0x04);  // soften horizontally: nothing bleeds between channels
    // The mask clears the lowest bit of each channel, so that halving by a shift cannot push a bit
    // into the channel below. White beside black at depth 16 is (0xFFFF & 0xF7DE) >> 1 = 0x7BEF,
    // which is 15, 31, 15.
    EXPECT_EQ(s.engine.halfMask, depth == 15 ? 0x7BDE : 0xF7DE);
    EXPECT_EQ(px[0], depth == 15 ? (15 << 10 | 15 << 5 | 15) : (15 << 11 | 31 << 5 | 15));
    // Motion blur with a second frame of the same size.
    NFrame other;
    ASSERT_EQ(other.Create(8, 2, depth), 1);
    std::memset(other.pixels, 0xFF, size_t(other.pitch) * 2);
    // The fill sets all 16 bits, one more than white has at depth 15, so the pixel under test is
    // stored again as proper white.
    reinterpret_cast<uint16_t*>(other.pixels)[5] = white;
    s.engine.SetTarget(&s.frame, &other);
    px[5] = 0;
    s.engine.FinishFrame(0x01);
    EXPECT_EQ(px[5], raster::Average16(0, white, s.engine.halfMask));
    s.engine.PrepareFrame(0x20);
    EXPECT_EQ(s.Count(0), 16);
  }
}
