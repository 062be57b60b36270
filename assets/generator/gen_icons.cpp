// Writes the programs' desktop icons: for each of nveview, NWater, NFlux and NScope a picture
// drawn here from a few shapes, at the usual hicolor sizes, as
// OUTPUT_DIR/icons/hicolor/NxN/apps/NAME.png. Each pixel is the average of a grid of samples,
// so that edges stay smooth at 16 pixels as at 256. Made from nothing but this program; Qt
// only encodes the PNG files.
//
// Usage: gen_icons OUTPUT_DIR
#include <QDir>
#include <QImage>
#include <QString>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr int kSizes[] = {16, 24, 32, 48, 64, 128, 256};

struct Rgba {
  double r = 0, g = 0, b = 0, a = 0;
};

// Paints `top` over `under` with the given coverage (0 ... 1).
Rgba Over(Rgba under, Rgba top, double coverage) {
  const double a = std::clamp(top.a * coverage, 0.0, 1.0);
  Rgba out;
  out.a = a + under.a * (1 - a);
  if (out.a <= 0) return out;
  out.r = (top.r * a + under.r * under.a * (1 - a)) / out.a;
  out.g = (top.g * a + under.g * under.a * (1 - a)) / out.a;
  out.b = (top.b * a + under.b * under.a * (1 - a)) / out.a;
  return out;
}

Rgba Mix(Rgba a, Rgba b, double t) {
  t = std::clamp(t, 0.0, 1.0);
  return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t,
          a.a + (b.a - a.a) * t};
}

// Whether (x, y) lies in the rounded square that every icon sits on.
bool InTile(double x, double y) {
  constexpr double kMargin = 0.04, kRadius = 0.18;
  const double cx = std::clamp(x, kMargin + kRadius, 1 - kMargin - kRadius);
  const double cy = std::clamp(y, kMargin + kRadius, 1 - kMargin - kRadius);
  return std::hypot(x - cx, y - cy) <= kRadius;
}

// Coverage of a line of half width w at distance d from its centre; the sample grid of each
// pixel smooths its edges.
double Stroke(double d, double w) { return d <= w ? 1.0 : 0.0; }

// Whether (x, y) lies inside the convex polygon p (n corners, either winding).
bool InPolygon(const double (*p)[2], int n, double x, double y) {
  int sign = 0;
  for (int i = 0; i < n; ++i) {
    const double* a = p[i];
    const double* b = p[(i + 1) % n];
    const double cross = (b[0] - a[0]) * (y - a[1]) - (b[1] - a[1]) * (x - a[0]);
    const int s = cross > 0 ? 1 : (cross < 0 ? -1 : 0);
    if (s == 0) continue;
    if (sign == 0) sign = s;
    if (s != sign) return false;
  }
  return true;
}

// The viewer: a flat-shaded cube, as the engine draws one, on a night-blue tile.
Rgba Viewer(double x, double y) {
  if (!InTile(x, y)) return {};
  Rgba c = Mix({0.10, 0.16, 0.36, 1}, {0.02, 0.04, 0.12, 1}, y);
  const double cx = 0.5, cy = 0.54, s = 0.30;
  const double h = s * 0.5;  // the top face is a rhombus of half the height
  const double top[4][2] = {
      {cx, cy - s}, {cx + s * 0.87, cy - s + h}, {cx, cy - s + 2 * h}, {cx - s * 0.87, cy - s + h}};
  const double left[4][2] = {
      {cx - s * 0.87, cy - s + h}, {cx, cy - s + 2 * h}, {cx, cy + s}, {cx - s * 0.87, cy + h}};
  const double right[4][2] = {
      {cx, cy - s + 2 * h}, {cx + s * 0.87, cy - s + h}, {cx + s * 0.87, cy + h}, {cx, cy + s}};
  if (InPolygon(top, 4, x, y)) c = {0.98, 0.80, 0.35, 1};
  if (InPolygon(left, 4, x, y)) c = {0.86, 0.46, 0.16, 1};
  if (InPolygon(right, 4, x, y)) c = {0.55, 0.25, 0.10, 1};
  return c;
}

// NWater: rings spreading from a drop on blue water.
Rgba Water(double x, double y) {
  if (!InTile(x, y)) return {};
  Rgba c = Mix({0.12, 0.45, 0.78, 1}, {0.03, 0.18, 0.42, 1}, y);
  const double r = std::hypot(x - 0.5, y - 0.52);
  const double wave = std::cos(r * 2 * kPi * 6.0) * std::exp(-r * 1.2);
  if (wave > 0.35) c = Mix(c, {0.85, 0.97, 1.0, 1}, (wave - 0.35) * 2.5);
  if (r < 0.05) c = {0.92, 0.98, 1.0, 1};
  return c;
}

// NScope: one bright trace over the grid of a dark screen.
Rgba Scope(double x, double y) {
  if (!InTile(x, y)) return {};
  Rgba c = {0.02, 0.08, 0.04, 1};
  const double gx = std::fabs(x * 6 - std::round(x * 6)), gy = std::fabs(y * 6 - std::round(y * 6));
  if (gx < 0.06 || gy < 0.06) c = {0.06, 0.26, 0.12, 1};
  // Distance to the curve y = f(x), from its height difference and slope.
  const double phase = x * 2 * kPi * 1.5;
  const double f = 0.5 - 0.22 * std::sin(phase);
  const double df = -0.22 * 2 * kPi * 1.5 * std::cos(phase);
  const double d = std::fabs(y - f) / std::sqrt(1 + df * df);
  c = Over(c, {0.45, 1.0, 0.55, 0.35}, Stroke(d, 0.05));  // glow
  c = Over(c, {0.75, 1.0, 0.78, 1}, Stroke(d, 0.025));
  return c;
}

// NFlux: traces of sound fading through the colours of a palette.
Rgba Flux(double x, double y) {
  if (!InTile(x, y)) return {};
  Rgba c = {0.03, 0.02, 0.06, 1};
  const Rgba colours[] = {
      {0.35, 0.10, 0.60, 1}, {0.80, 0.15, 0.45, 1}, {1.0, 0.50, 0.15, 1}, {1.0, 0.92, 0.45, 1}};
  for (int i = 0; i < 4; ++i) {
    const double phase = x * 2 * kPi * (1.0 + 0.25 * i) + i * 0.9;
    const double amp = 0.10 + 0.05 * i;
    const double f = 0.5 + amp * std::sin(phase);
    const double df = amp * 2 * kPi * (1.0 + 0.25 * i) * std::cos(phase);
    const double d = std::fabs(y - f) / std::sqrt(1 + df * df);
    c = Over(c, colours[i], Stroke(d, 0.02 + 0.004 * i));
  }
  return c;
}

using Painter = Rgba (*)(double x, double y);

bool WriteIcon(const QString& root, const char* name, Painter paint, int size) {
  const int grid = size >= 128 ? 3 : 5;  // samples per pixel side
  QImage image(size, size, QImage::Format_ARGB32);
  for (int py = 0; py < size; ++py) {
    auto* row = reinterpret_cast<QRgb*>(image.scanLine(py));
    for (int px = 0; px < size; ++px) {
      double r = 0, g = 0, b = 0, a = 0;
      for (int sy = 0; sy < grid; ++sy)
        for (int sx = 0; sx < grid; ++sx) {
          const Rgba s = paint((px + (sx + 0.5) / grid) / size, (py + (sy + 0.5) / grid) / size);
          r += s.r * s.a;
          g += s.g * s.a;
          b += s.b * s.a;
          a += s.a;
        }
      const auto byte = [](double v) {
        return static_cast<int>(std::lround(std::clamp(v, 0.0, 1.0) * 255));
      };
      const double n = grid * grid;
      row[px] =
          a > 0 ? qRgba(byte(r / a), byte(g / a), byte(b / a), byte(a / n)) : qRgba(0, 0, 0, 0);
    }
  }
  const QString dir = QString("%1/icons/hicolor/%2x%2/apps").arg(root).arg(size);
  if (!QDir().mkpath(dir)) return false;
  return image.save(QString("%1/%2.png").arg(dir, name), "PNG");
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: gen_icons OUTPUT_DIR\n");
    return 2;
  }
  const struct {
    const char* name;
    Painter paint;
  } icons[] = {{"nveview", Viewer}, {"nwater", Water}, {"nflux", Flux}, {"nscope", Scope}};
  const QString root = QString::fromLocal8Bit(argv[1]);
  for (const auto& icon : icons)
    for (int size : kSizes)
      if (!WriteIcon(root, icon.name, icon.paint, size)) {
        std::fprintf(stderr, "gen_icons: cannot write the %dx%d icon %s\n", size, size, icon.name);
        return 1;
      }
  return 0;
}
