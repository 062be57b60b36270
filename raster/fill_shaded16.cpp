// The shaded filler of every render mode that the flat, Gouraud and affine texture fillers do
// not draw: one instantiation of the shaded span per mode, chosen by a table.
#include "raster/shaded_span16.h"
#include "raster/triangle_walk16.h"

namespace raster {
namespace {

using detail::Light;
using detail::Source;

// A Phong face needs a camera-space normal at every vertex; without them (a mesh without
// "TRANSFORM_NORMALS") it is lit as Gouraud.
bool HasNormals(const ScreenVertex& v) {
  // Squared in double, where large components cannot overflow as integer products could.
  const double x = v.normalX, y = v.normalY, z = v.normalZ;
  // A normal counts as present from 1/1024 of unit length; an all-zero one fails. Comparing
  // squared lengths avoids a square root.
  constexpr double kShortest = double(kNormalOne) / 1024;
  return x * x + y * y + z * z >= kShortest * kShortest;
}

// P, B, M and T stand for perspective, bump, light map and transparency, in the column order of
// kModes.
template <Light L, Source S, bool P, bool B, bool M, bool T>
void FillShaded(const PixelTarget16& target, const ScreenVertex& a, const ScreenVertex& b,
                const ScreenVertex& c, const ShadeInputs& in) {
  if constexpr (L == Light::kPhong) {
    // One missing normal is enough to light the whole triangle as Gouraud, because the normals of
    // all three vertices are needed.
    if (!HasNormals(a) || !HasNormals(b) || !HasNormals(c)) {
      // The other parameters stay as they are, so only the lighting changes. The recursion is one
      // level deep: with kGouraud this branch is not compiled.
      FillShaded<Light::kGouraud, S, P, B, M, T>(target, a, b, c, in);
      return;
    }
  }
  detail::ShadedSpan<L, S, P, B, M, T> span;
  // The span keeps only a pointer to the caller's inputs, which must stay alive until the walk
  // below returns.
  span.in = &in;
  if constexpr (L == Light::kPhong) {
    span.phong = PhongTable(in.phongExponent);
    span.avx2 = PhongHasAvx2();
  }
  if constexpr (P) {
    // The planes depend on the three vertices, so they are set anew for each triangle, before the
    // walk starts.
    span.planes.Set(a, b, c);
    // For a mode with both Phong lighting and perspective, such as 25, this replaces the value set
    // in the Phong branch, so the perspective test decides.
    span.avx2 = detail::PerspectiveHasAvx2();
  }
  detail::WalkTriangle(target, &a, &b, &c, span);
}

constexpr Light kFu = Light::kFull, kFl = Light::kFlat, kGo = Light::kGouraud, kPh = Light::kPhong;
constexpr Source kFace = Source::kFace, kTex = Source::kTexture, kChr = Source::kChrome,
                 kTxC = Source::kTextureChrome;

// Pairs a mode code with the address of its instantiation, which lets the whole table be a
// compile-time constant.
struct ModeFiller {
  int code;
  ShadedFiller filler;
};

// One line per mode: lighting, colour source, perspective, bump, light map, transparency.
constexpr ModeFiller kModes[] = {
    {8, FillShaded<kPh, kFace, false, false, false, false>},
    {12, FillShaded<kPh, kFace, false, false, false, true>},
    {14, FillShaded<kFl, kTex, false, false, false, false>},
    {15, FillShaded<kGo, kTex, false, false, false, false>},
    {16, FillShaded<kPh, kTex, false, false, false, false>},
    {17, FillShaded<kFu, kTex, false, false, false, true>},
    {18, FillShaded<kFu, kTex, false, false, true, false>},
    {19, FillShaded<kFu, kTxC, false, false, false, false>},
    {20, FillShaded<kFu, kTex, false, true, true, false>},
    {21, FillShaded<kFu, kTxC, false, true, false, false>},
    {22, FillShaded<kFu, kTex, true, false, false, false>},
    {23, FillShaded<kFl, kTex, true, false, false, false>},
    {24, FillShaded<kGo, kTex, true, false, false, false>},
    {25, FillShaded<kPh, kTex, true, false, false, false>},
    {26, FillShaded<kFu, kTex, true, false, false, true>},
    {27, FillShaded<kFu, kTex, true, false, true, false>},
    {28, FillShaded<kFu, kTxC, true, false, false, false>},
    {29, FillShaded<kFu, kTex, true, true, true, false>},
    {30, FillShaded<kFu, kTxC, true, true, false, false>},
    {31, FillShaded<kFu, kChr, false, false, false, false>},
    {32, FillShaded<kFl, kChr, false, false, false, false>},
    {33, FillShaded<kGo, kChr, false, false, false, false>},
    {34, FillShaded<kPh, kChr, false, false, false, false>},
    {35, FillShaded<kFu, kChr, false, false, false, true>},
    {36, FillShaded<kFu, kFace, false, true, false, false>},
    {37, FillShaded<kFl, kFace, false, true, false, false>},
    {38, FillShaded<kGo, kFace, false, true, false, false>},
    {39, FillShaded<kPh, kFace, false, true, false, false>},
    {40, FillShaded<kFu, kFace, false, true, false, true>},
    {41, FillShaded<kFu, kChr, false, true, false, false>},
    {42, FillShaded<kFu, kFace, false, true, true, false>},
};

}  // namespace

ShadedFiller ShadedFillerForMode(int code) {
  // The codes have gaps (8, 12, 14), so they are compared one by one instead of serving as an
  // index.
  for (const ModeFiller& m : kModes)
    if (m.code == code) return m.filler;
  // Codes without a row, such as 13, give null, so the caller must test the result before calling
  // it.
  return nullptr;
}

}  // namespace raster
