// Writes "face.pcx", NWater's default picture: a 256 x 200 drawing of a face over a checked
// floor, 256 colours whose palette is ordered by brightness (entry 0 darkest, entry 255
// brightest), so that shaded water rendering, which adds to palette indices, lightens and
// darkens the picture. Made from nothing but this program.
//
// Usage: gen_face OUTPUT_DIR
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace {

constexpr int kWidth = 256;
constexpr int kHeight = 200;

// Brightness (0 ... 255) of the picture at (x, y).
int Brightness(int x, int y) {
  const double fx = x, fy = y;
  // Floor: a checkerboard of two grey levels, darker towards the corners.
  const bool check = ((x / 16) + (y / 16)) % 2 == 0;
  const double vignette = 1.0 - 0.35 * (std::hypot(fx - 128, fy - 100) / 160.0);
  double v = (check ? 110.0 : 60.0) * vignette;

  // Head: a lit sphere.
  const double hx = fx - 128, hy = fy - 102;
  const double head = std::hypot(hx / 78.0, hy / 92.0);
  if (head < 1.0) {
    const double nz = std::sqrt(std::max(0.0, 1.0 - head * head));
    const double light = std::clamp(
        0.55 * nz + 0.45 * (-(hx / 78.0) * 0.5 - (hy / 92.0) * 0.6 + nz * 0.6), 0.0, 1.0);
    v = 120.0 + 115.0 * light;
  }
  // Eyes: white ellipses with dark pupils.
  for (int side : {-1, 1}) {
    const double ex = fx - (128 + side * 30), ey = fy - 82;
    const double e = std::hypot(ex / 14.0, ey / 9.0);
    if (e < 1.0) v = 250.0;
    if (std::hypot(ex - 2, ey + 1) < 5.0) v = 18.0;
    // Eyebrows: short dark arcs above the eyes.
    const double b = std::hypot(ex / 18.0, (ey + 14) / 8.0);
    if (b > 0.85 && b < 1.0 && ey + 14 < 0) v = 35.0;
  }
  // Nose: a darker wedge.
  if (fy > 88 && fy < 118 && std::abs(fx - 128) < (fy - 86) * 0.3) v -= 40.0;
  // Mouth: a smiling arc.
  const double mr = std::hypot(fx - 128, fy - 92);
  if (mr > 40 && mr < 46 && fy > 118) v = 30.0;
  return static_cast<int>(std::clamp(v, 0.0, 255.0));
}

// Entry i of the palette: every channel grows with i, so brightness grows with i.
void Colour(int i, uint8_t* rgb) {
  const double t = i / 255.0;
  rgb[0] = static_cast<uint8_t>(std::lround(255.0 * std::min(1.0, 1.25 * t)));
  rgb[1] = static_cast<uint8_t>(std::lround(255.0 * t));
  rgb[2] = static_cast<uint8_t>(std::lround(255.0 * (0.25 * t + 0.75 * t * t * t)));
}

void Put16(std::vector<uint8_t>& out, size_t at, int value) {
  out[at] = static_cast<uint8_t>(value & 0xFF);
  out[at + 1] = static_cast<uint8_t>((value >> 8) & 0xFF);
}

// Run-length packing of one row: runs of up to 63, and single bytes above 0xBF as runs of one.
void PackRow(std::vector<uint8_t>& out, const uint8_t* row, int n) {
  int x = 0;
  while (x < n) {
    int run = 1;
    while (x + run < n && run < 63 && row[x + run] == row[x]) ++run;
    if (run > 1 || row[x] >= 0xC0) out.push_back(static_cast<uint8_t>(0xC0 | run));
    out.push_back(row[x]);
    x += run;
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: gen_face OUTPUT_DIR\n");
    return 2;
  }
  std::vector<uint8_t> pixels(static_cast<size_t>(kWidth) * kHeight);
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x)
      pixels[static_cast<size_t>(y) * kWidth + x] = static_cast<uint8_t>(Brightness(x, y));

  std::vector<uint8_t> file(128, 0);
  file[0] = 10;  // manufacturer
  file[1] = 5;   // version with a 256-colour palette
  file[2] = 1;   // run-length encoding
  file[3] = 8;   // bits per pixel
  Put16(file, 4, 0);
  Put16(file, 6, 0);
  Put16(file, 8, kWidth - 1);
  Put16(file, 10, kHeight - 1);
  Put16(file, 12, 72);
  Put16(file, 14, 72);
  file[65] = 1;             // one plane
  Put16(file, 66, kWidth);  // bytes per line
  Put16(file, 68, 1);       // colour palette
  for (int y = 0; y < kHeight; ++y) PackRow(file, &pixels[static_cast<size_t>(y) * kWidth], kWidth);
  file.push_back(0x0C);  // the 256-colour palette follows
  for (int i = 0; i < 256; ++i) {
    uint8_t rgb[3];
    Colour(i, rgb);
    file.insert(file.end(), rgb, rgb + 3);
  }

  const std::string path = std::string(argv[1]) + "/face.pcx";
  FILE* out = std::fopen(path.c_str(), "wb");
  if (!out) {
    std::fprintf(stderr, "gen_face: cannot write %s\n", path.c_str());
    return 1;
  }
  const bool ok = std::fwrite(file.data(), 1, file.size(), out) == file.size();
  if (std::fclose(out) != 0 || !ok) {
    std::fprintf(stderr, "gen_face: write error on %s\n", path.c_str());
    return 1;
  }
  return 0;
}
