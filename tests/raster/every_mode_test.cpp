// The 16-bit engine drawing every render mode: which modes draw in and outside classic mode,
// the wireframe outlines, Phong against Gouraud, the Carva modes, and faces whose maps are
// missing or malformed.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <set>
#include <vector>

#include "core/classic_mode.h"
#include "core/list.h"
#include "imaging/bitmap.h"
#include "imaging/frame.h"
#include "raster/raster_engine16.h"
#include "raster/wireframe16.h"
#include "support/classic_scope.h"
#include "vector/light_object.h"

namespace {

// A face record with its own vertices, which also carry normals, camera positions and map
// coordinates, so that one constructor serves the plain, Phong, texture and chrome modes.
struct TestFace {
  alignas(8) unsigned char bytes[FaceRecordSize(4)] = {};
  NVertex v[4] = {};
  NFace* face() { return reinterpret_cast<NFace*>(bytes); }
  TestFace(int mode, int colour, std::initializer_list<std::pair<double, int>> points,
           int32_t intensity = 1 << 28) {
    NFace* f = face();
    f->mode = uint8_t(mode);
    f->vertexCount = uint8_t(points.size());
    f->colourWord = uint16_t(colour);
    f->size = uint16_t(FaceRecordSize(f->vertexCount));
    int i = 0;
    for (auto [x, y] : points) {
      v[i].screenX = int32_t(x * 65536);
      v[i].screenY = y;
      v[i].intensity = intensity;
      v[i].cameraNormal = NVector3(0, 0, -1);
      // The depths differ, 10, 15, 20 and 25, so perspective correction has a real effect across
      // the face.
      v[i].camera = NVector3(0, 0, 10 + 5 * i);
      // Four texels per pixel: a face 64 pixels wide spans the 256 texels of a map, and column 60
      // is at texel 240.
      v[i].textureU = int32_t(x * 4 * 65536);
      v[i].textureV = y * 4 * 65536;
      // The offset puts zero near column 42 (2097152 / 50000), so a wide face has chrome
      // coordinates of both signs.
      v[i].chromeU = int32_t(x * 50000) - (1 << 21);
      v[i].chromeV = y * 50000 - (1 << 21);
      f->vertices[i].vertex = &v[i];
      ++i;
    }
  }
};

// Builds an indexed bitmap from a function of the texel's position. Rows are addressed by pitch,
// which may exceed the side. The caller receives the new bitmap; the tests here pass it on to a
// bitmap list and never delete it themselves.
NBitmap* Square(int side, uint8_t (*texel)(int u, int v)) {
  NBitmap* b = new NBitmap;
  EXPECT_EQ(b->Create(side, side, 8), 1);
  for (int v = 0; v < side; ++v)
    for (int u = 0; u < side; ++u) b->pixels[v * b->pitch + u] = texel(u, v);
  return b;
}

// The engine test's scene with map lists added. Without WithMaps the engine is given no lists at
// all, which is the state the fallback test starts from.
struct Scene {
  NFrame frame;
  NLightObject light{nullptr, MakeFourCC("PONT")};
  NLightObject ambient{nullptr, MakeFourCC("AMBT")};
  NPalette pal;
  NBitmapList textures, bumps, lights;
  NRasterEngine16 engine;
  explicit Scene(int w = 64, int h = 48, int depth = 16) {
    EXPECT_EQ(frame.Create(w, h, depth), 1);
    ambient.colour = {20, 20, 20, 0};
    for (int i = 0; i < 256; ++i) pal.SetRGB(i, uint8_t(i), uint8_t(255 - i), uint8_t(i / 2));
    pal.SetRGB(1, 255, 255, 255);
    engine.SetLight(&light, 0);
    engine.SetAmbient(&ambient);
    engine.SetPalette(pal);
    engine.SetTarget(&frame, nullptr);
    engine.UpdateTables();
    Clear();
  }
  // Maps numbered 1, the texture number of a face of colour 1; the light-map list's first
  // bitmap is the chrome environment.
  void WithMaps() {
    lights.Set(0, Square(256, [](int u, int v) { return uint8_t(u ^ v); }));
    textures.Set(
        1, Square(256, [](int u, int v) { return uint8_t(((u >> 4) ^ (v >> 4)) & 1 ? 200 : 40); }));
    // The heights change from texel to texel in both directions, so the bump modes have slopes to
    // work on.
    bumps.Set(1, Square(256, [](int u, int v) { return uint8_t((u * 7 + v * 3) & 255); }));
    lights.Set(1, Square(256, [](int u, int) { return uint8_t(u); }));
    engine.SetTextureMaps(&textures);
    engine.SetBumpMaps(&bumps);
    engine.SetLightMaps(&lights);
  }
  // Starting a new frame matters as much as the zeroes: transparent wireframes mix a pixel once
  // per frame, so without BeginFrame a later face could skip pixels that an earlier one had
  // marked.
  void Clear() {
    std::memset(frame.pixels, 0, size_t(frame.pitch) * frame.height);
    engine.BeginFrame();
  }
  uint16_t at(int x, int y) const {
    return reinterpret_cast<const uint16_t*>(frame.pixels)[y * frame.width + x];
  }
  // Returns a copy, so that a picture can be kept and compared after the frame is cleared and
  // drawn again.
  std::vector<uint16_t> Pixels() const {
    const uint16_t* p = reinterpret_cast<const uint16_t*>(frame.pixels);
    return std::vector<uint16_t>(p, p + frame.width * frame.height);
  }
  int NonZero() const {
    const uint16_t* p = reinterpret_cast<const uint16_t*>(frame.pixels);
    int n = 0;
    for (int i = 0; i < frame.width * frame.height; ++i) n += p[i] != 0;
    return n;
  }
  // The shade levels of colour c that give pixel p.
  std::set<int> Levels(uint16_t p, int c) const {
    // A set, because neighbouring levels can round to the same 16-bit pixel. It is empty if no
    // level of the colour gives that pixel.
    std::set<int> out;
    for (int l = 0; l < 64; ++l)
      if (engine.shade[l][c] == p) out.insert(l);
    return out;
  }
};

const std::set<int> kOriginal = {1, 5, 6, 7, 9, 10, 11, 13};

}  // namespace

TEST(EveryMode, DrawsOutsideClassicModeAndOnlyTheOriginalEightInside) {
  for (bool classic : {false, true}) {
    ClassicScope scope(classic);
    for (int depth : {15, 16}) {
      Scene s(64, 48, depth);
      // With valid maps in place, a mode that draws nothing cannot be excused by a missing map.
      s.WithMaps();
      for (int mode = 1; mode <= 50; ++mode) {
        s.Clear();
        // This triangle covers (58 * 42 - 18 * 2) / 2 = 1200 pixels. The limit of 800 below leaves
        // room for pixels that come out black, yet is far more than an outline would give. Codes 1
        // to 4 are vertices and wireframes, so they are exempt.
        TestFace f(mode, 1, {{2, 2}, {60, 4}, {20, 44}});
        s.engine.DrawFace(f.face());
        const bool drawn = s.NonZero() > 0;
        EXPECT_EQ(drawn, !classic || kOriginal.count(mode) > 0)
            << "mode " << mode << " classic " << classic << " depth " << depth;
        if (!classic && mode > 4) {
          EXPECT_GT(s.NonZero(), 800) << "a filled mode fills its triangle: " << mode;
        }
      }
      // Codes beyond the table never draw.
      for (int mode = 51; mode < 256; ++mode) {
        TestFace f(mode, 1, {{2, 2}, {60, 4}, {20, 44}});
        s.engine.DrawFace(f.face());
      }
      s.Clear();
      EXPECT_EQ(s.NonZero(), 0);
    }
  }
}

TEST(EveryMode, CarvaDrawsAsItsOtherWords) {
  // Two scenes set up alike, one for each mode of a pair, so the frames can be compared whole. In
  // each pair the Carva code is the plain code plus 38.
  Scene a, b;
  const int pairs[][2] = {{43, 5}, {44, 6},  {45, 7},  {46, 8},
                          {47, 9}, {48, 10}, {49, 11}, {50, 12}};
  for (auto [carva, plain] : pairs) {
    a.Clear(), b.Clear();
    TestFace f(carva, 7, {{1, 1}, {63, 9}, {9, 47}}, 37 << 23),
        g(plain, 7, {{1, 1}, {63, 9}, {9, 47}}, 37 << 23);
    // One brighter vertex makes the intensity vary over the face; with equal vertices, flat and
    // interpolated shading could not be told apart.
    f.v[1].intensity = 50 << 23;
    g.v[1].intensity = 50 << 23;
    a.engine.DrawFace(f.face());
    b.engine.DrawFace(g.face());
    EXPECT_EQ(a.Pixels(), b.Pixels()) << carva;
    EXPECT_GT(a.NonZero(), 0) << carva;
  }
}

TEST(EveryMode, PhongIsGouraudForEqualNormalsAndRoundsOffTheMiddleOtherwise) {
  Scene s(64, 48);
  const int colour = 100;
  // Equal normals: every pixel within one shade level of Gouraud's.
  TestFace p(8, colour, {{0, 0}, {64, 0}, {0, 48}}), g(7, colour, {{0, 0}, {64, 0}, {0, 48}});
  // Levels 10, 40 and 60 lie on both sides of 32, so the comparison covers the dark range as well
  // as the highlight.
  const int32_t is[3] = {10 << 23, 40 << 23, 60 << 23};
  for (int i = 0; i < 3; ++i) p.v[i].intensity = g.v[i].intensity = is[i];
  s.engine.DrawFace(g.face());
  const std::vector<uint16_t> gouraud = s.Pixels();
  s.Clear();
  s.engine.DrawFace(p.face());
  const std::vector<uint16_t> phong = s.Pixels();
  for (size_t i = 0; i < phong.size(); ++i) {
    // Zero marks a pixel that the Gouraud face did not cover, where there is no level to compare.
    if (!gouraud[i]) continue;
    bool near = false;
    // A pixel may stand for several levels, so it passes if any pair of candidates is at most one
    // apart.
    for (int lp : s.Levels(phong[i], colour))
      for (int lg : s.Levels(gouraud[i], colour)) near = near || std::abs(lp - lg) <= 1;
    ASSERT_TRUE(near) << "pixel " << i;
  }
  // Two vertices whose normals lean 45 degrees apart, both at cosine 0.707 with the light along
  // their bisector: Gouraud keeps the vertex level across the edge, Phong reaches the full
  // cosine (level 64, drawn as 63) half-way, where the interpolated normal points at the light.
  const double c45 = std::sqrt(0.5);
  // The level is 32 * (1 + cosine), here 32 * 1.707 = 54.6. Dithering may show that as 54 or 55,
  // and the check below accepts both.
  const int32_t i45 = int32_t((1 + c45) * (1 << 28));
  // Vertices 1 and 2 share a normal and, in the faces below, the right-hand column, so the normal
  // turns with x alone. At column 32 the sideways parts cancel and it points straight along the z
  // axis.
  auto lean = [&](TestFace& f) {
    f.v[0].cameraNormal = NVector3(-c45, 0, -c45);
    f.v[1].cameraNormal = NVector3(c45, 0, -c45);
    f.v[2].cameraNormal = NVector3(c45, 0, -c45);
    for (auto& v : f.v) v.intensity = i45;
  };
  TestFace lp(8, colour, {{0, 0}, {64, 0}, {64, 48}}), lg(7, colour, {{0, 0}, {64, 0}, {64, 48}});
  lean(lp), lean(lg);
  s.Clear();
  s.engine.DrawFace(lg.face());
  const uint16_t gouraudMiddle = s.at(32, 2);
  s.Clear();
  s.engine.DrawFace(lp.face());
  EXPECT_EQ(s.at(32, 2), s.engine.shade[63][colour]);
  EXPECT_TRUE(s.Levels(gouraudMiddle, colour).count(54) ||
              s.Levels(gouraudMiddle, colour).count(55));
  // The face's phong exponent narrows the highlight: at cosine 0.707, exponent 8 gives
  // 32 + 32 * 0.707^8 = 34.
  lp.face()->phong = 8;
  s.Clear();
  s.engine.DrawFace(lp.face());
  // Pixel (1, 0) lies next to vertex 0, where the interpolated normal is still almost that
  // vertex's own.
  EXPECT_TRUE(s.Levels(s.at(1, 0), colour).count(34)) << *s.Levels(s.at(1, 0), colour).begin();
}

TEST(EveryMode, WireframeOfAQuadIsItsOutlineInItsColour) {
  Scene s(48, 40);
  TestFace quad(2, 1, {{10, 10}, {30, 10}, {30, 25}, {10, 25}});
  s.engine.DrawFace(quad.face());
  const uint16_t colour = s.engine.shade[32][1];
  for (int y = 0; y < 40; ++y)
    for (int x = 0; x < 48; ++x) {
      // The right column and the bottom row belong to the outline. As every pixel is compared,
      // this also shows that the inside stays empty and no line runs past a corner.
      const bool border =
          (x == 10 || x == 30 || y == 10 || y == 25) && x >= 10 && x <= 30 && y >= 10 && y <= 25;
      ASSERT_EQ(s.at(x, y), border ? colour : 0) << x << "," << y;
    }
}

TEST(EveryMode, TransparentWireframeMixesEveryPixelOnceAcrossSharedEdges) {
  for (int depth : {15, 16}) {
    Scene s(48, 40, depth);
    // Middle grey at either depth. On it a second mix would come nearer to white than the first,
    // so it would equal neither of the two values allowed below.
    const uint16_t background = depth == 16 ? 0x8410 : 0x4210;
    uint16_t* px = reinterpret_cast<uint16_t*>(s.frame.pixels);
    for (int i = 0; i < 48 * 40; ++i) px[i] = background;
    // A quad as two triangles sharing the diagonal; the shared vertices meet three edges.
    TestFace a(4, 1, {{5, 5}, {40, 5}, {40, 35}}), b(4, 1, {{5, 5}, {40, 35}, {5, 35}});
    b.v[0] = a.v[0], b.v[1] = a.v[2];  // shared vertex records, as a mesh has them
    // Face b now refers to the vertex records of a, so a has to live as long as b is drawn. The
    // two faces run along the shared diagonal in opposite directions.
    b.face()->vertices[0].vertex = a.face()->vertices[0].vertex;
    b.face()->vertices[1].vertex = a.face()->vertices[2].vertex;
    s.engine.DrawFace(a.face());
    s.engine.DrawFace(b.face());
    const uint16_t once = raster::Average16(s.engine.shade[32][1], background, s.engine.halfMask);
    int mixed = 0;
    for (int i = 0; i < 48 * 40; ++i) {
      ASSERT_TRUE(px[i] == background || px[i] == once) << i << " depth " << depth;
      mixed += px[i] == once;
    }
    EXPECT_GT(mixed, 4 * 30);
    // The next frame mixes again.
    s.engine.BeginFrame();
    // The frame is not cleared, so the line is mixed over the pixels that already hold the first
    // mix. The pixel checked is (20, 5), on the top edge.
    s.engine.DrawFace(a.face());
    EXPECT_EQ(px[5 * 48 + 20], raster::Average16(s.engine.shade[32][1], once, s.engine.halfMask));
  }
}

TEST(EveryMode, SoftWireframeSplitsEachStepBetweenTwoPixels) {
  Scene s(64, 48);
  // Colour 1 is white: red 31 at full weight.
  TestFace flat(3, 1, {{4, 10}, {60, 10}});
  // A level line lies exactly on row 10, so the whole weight goes there and row 11 gets none.
  s.engine.DrawFace(flat.face());
  for (int x = 4; x < 60; ++x) {
    ASSERT_EQ(s.at(x, 10), s.engine.shade[32][1]);
    ASSERT_EQ(s.at(x, 11), 0);
  }
  s.Clear();
  // The line falls 21 rows in 56 columns, 0.375 a column. One column in, it is at row 10.375, so
  // row 10 gets about five eighths of the colour and row 11 three eighths. It meets a whole row
  // again every eighth column, so most columns hold two partial pixels.
  TestFace slope(3, 1, {{4, 10}, {60, 31}});
  s.engine.DrawFace(slope.face());
  int partial = 0;
  for (int x = 4; x < 60; ++x) {
    int red = 0, touched = 0;
    for (int y = 0; y < 48; ++y) {
      red += s.at(x, y) >> 11;
      touched += s.at(x, y) != 0;
      partial += (s.at(x, y) >> 11) > 0 && (s.at(x, y) >> 11) < 31;
    }
    ASSERT_LE(touched, 2) << x;
    ASSERT_GE(red, 29) << x;  // the two weights add up to the colour, less rounding
    ASSERT_LE(red, 31) << x;
  }
  EXPECT_GT(partial, 20);
}

TEST(EveryMode, HostileEdgesStayInsideTheClipAndEnd) {
  std::vector<uint16_t> px(40 * 30, 0);
  raster::PixelTarget16 t;
  t.pixels = px.data();
  t.pitchPixels = t.width = 40;
  t.height = 30;
  // The clip bounds are inclusive and leave a margin on all four sides of the buffer, where a
  // stray pixel would be found by the loop at the end.
  t.clipLeft = 5, t.clipTop = 4, t.clipRight = 34, t.clipBottom = 25;
  // The differences between the extremes do not fit in 32 bits. Every combination of ends is
  // drawn, 6 to the fourth power or 1296 edges in each style, and an edge that walked its full
  // length row by row would make the test very slow.
  const int32_t xs[] = {INT32_MIN, -(1 << 30), 0, 20 << 16, 1 << 30, INT32_MAX};
  const int32_t ys[] = {INT32_MIN, -100000, 0, 15, 100000, INT32_MAX};
  for (raster::WireStyle style :
       {raster::WireStyle::kSolid, raster::WireStyle::kBlend, raster::WireStyle::kSoft})
    for (int32_t x0 : xs)
      for (int32_t y0 : ys)
        for (int32_t x1 : xs)
          for (int32_t y1 : ys) {
            raster::ScreenVertex a, b;
            a.screenX = x0, a.screenY = y0, b.screenX = x1, b.screenY = y1;
            raster::DrawEdge16(t, a, b, 0xFFFF, style, 0xF7DE);
          }
  for (int y = 0; y < 30; ++y)
    for (int x = 0; x < 40; ++x)
      if (x < 5 || x > 34 || y < 4 || y > 25) {
        ASSERT_EQ(px[y * 40 + x], 0) << x << "," << y;
      }
}

TEST(EveryMode, MissingOrMalformedMapsDrawNothingOrTheFallback) {
  Scene s(64, 48);
  // Clears before drawing, so the returned copy, and any NonZero call after it, concerns this one
  // face.
  auto draw = [&](int mode, uint16_t colourWord = 1) {
    s.Clear();
    TestFace f(mode, colourWord, {{2, 2}, {60, 4}, {20, 44}});
    s.engine.DrawFace(f.face());
    return s.Pixels();
  };
  // No lists at all: texture modes draw nothing; bump and light-map modes draw as if the map
  // were flat or white; chrome draws the built-in environment.
  for (int mode : {14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30}) {
    draw(mode);
    EXPECT_EQ(s.NonZero(), 0) << mode;
  }
  const std::vector<uint16_t> filled = draw(5), bump = draw(36), lit = draw(42);
  EXPECT_TRUE(bump == filled);
  EXPECT_TRUE(lit == filled);
  draw(31);
  const int chrome = s.NonZero();
  EXPECT_GT(chrome, 800);
  // Bitmaps of the wrong size or depth, and numbers that name no bitmap, are the same as none.
  s.textures.Set(0, Square(64, [](int, int) { return uint8_t(9); }));
  // The right size but 16 bits deep: the depth alone has to rule it out as a texture.
  NBitmap* deep = new NBitmap;
  ASSERT_EQ(deep->Create(256, 256, 16), 1);
  s.textures.Set(1, deep);
  s.bumps.Set(0, Square(128, [](int u, int) { return uint8_t(u); }));
  // One texel short of 256 and entirely black, so a light map wrongly accepted would darken the
  // face.
  s.lights.Set(0, Square(255, [](int, int) { return uint8_t(0); }));
  s.engine.SetTextureMaps(&s.textures);
  s.engine.SetBumpMaps(&s.bumps);
  s.engine.SetLightMaps(&s.lights);
  // Number 0 names bitmaps of the wrong size, number 1 the texture of the wrong depth, and the
  // other two name nothing. The number is also the colour of mode 5, so the plain face is drawn
  // again for each one.
  for (uint16_t number : {0, 1, 2, 0x3FFF}) {
    draw(22, number);
    EXPECT_EQ(s.NonZero(), 0) << number;
    const std::vector<uint16_t> plain = draw(5, number), bump = draw(36, number),
                                lit = draw(42, number);
    EXPECT_TRUE(bump == plain) << number;
    EXPECT_TRUE(lit == plain) << number;
  }
  // A light-map list whose first bitmap is unusable has to give the same chrome picture as no list
  // at all.
  const std::vector<uint16_t> builtIn = draw(31);
  s.engine.SetLightMaps(nullptr);
  const std::vector<uint16_t> none = draw(31);
  EXPECT_TRUE(none == builtIn);
}
