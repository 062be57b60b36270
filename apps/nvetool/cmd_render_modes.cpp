// nvetool render [IN] --modes OUT.png: a contact sheet of all 51 render modes, one cell per mode
// in code order, each with its code and DescribeMode text beneath: the picture to look at when
// choosing a mode. Every cell is one frame drawn by the vector system and the 16-bit raster
// engine, as the viewer draws it, with every face of every mesh set to the cell's mode. Without
// IN the object is a built-in sphere with a checker texture, a bump map, a light map and a chrome
// environment; with IN it is that world (or 3DS file) with its own maps.
#include "cmd_render_modes.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "imaging/bitmap.h"
#include "imaging/frame.h"
#include "load_world.h"
#include "png_writer.h"
#include "raster/raster_engine16.h"
#include "raster/render_mode.h"
#include "render_support.h"
#include "report.h"
#include "vector/mesh_object.h"
#include "vector/vector_system.h"
#include "vector/vector_world.h"
#include "vector/world_framing.h"

// Qt last: its keyword macros (slots, signals) would otherwise rewrite engine names.
#include <QGuiApplication>
#include <QImage>
#include <QPainter>

namespace {

using nvetool::Meshes;
using nvetool::ToArgb;

constexpr int kCellWidth = 192, kCellHeight = 144, kLabelHeight = 34, kColumns = 8;
constexpr double kPi = 3.14159265358979323846;

// Palette ramps of a new world: 0..63 red, 64..127 green, 128..191 blue, 192..255 grey.
constexpr int kGrey = 192, kBlue = 128, kRed = 0;
// The sphere's faces use colour 250; the built-in maps are bitmap 250 of each list, since a
// face's colour word is also its texture number. The light-map list's first bitmap is the
// chrome environment.
constexpr int kColour = 250;

NBitmap* MakeMap(uint8_t (*texel)(int u, int v)) {
  NBitmap* b = new NBitmap;
  if (b->Create(256, 256, 8) != 1) {
    delete b;
    return nullptr;
  }
  for (int v = 0; v < 256; ++v)
    for (int u = 0; u < 256; ++u) b->pixels[v * b->pitch + u] = texel(u, v);
  return b;
}

void AddBuiltInMaps(NVectorWorld& world) {
  world.TextureMaps().Set(kColour, MakeMap([](int u, int v) {
                            return uint8_t(((u >> 5) ^ (v >> 5)) & 1 ? kGrey + 60 : kRed + 50);
                          }));
  world.BumpMaps().Set(kColour, MakeMap([](int u, int v) {
                         const double h = std::sin(u * kPi / 16) * std::sin(v * kPi / 16);
                         return uint8_t(128 + 100 * h);
                       }));
  world.LightMaps().Set(kColour, MakeMap([](int u, int v) {
                          const double dx = (u & 63) - 32, dy = (v & 63) - 32;
                          const double glow = std::exp(-(dx * dx + dy * dy) / 300.0);
                          return uint8_t(kGrey + 16 + 47 * glow);
                        }));
  // A sky over a floor, seen in a mirror ball.
  world.LightMaps().Set(0, MakeMap([](int, int v) {
                          return uint8_t(v < 128 ? kBlue + 63 - v / 4 : kGrey + 20 + (v - 128) / 4);
                        }));
}

// A sphere of 24 x 12 quads as triangles, normals along the radius, texture repeating twice
// around and once from pole to pole.
void AddSphere(NVectorWorld& world) {
  constexpr int kAround = 24, kUp = 12;
  constexpr double kRadius = 40;
  NMeshObject* m = new NMeshObject(world.Root(), MakeFourCC("MESH"));
  world.Root()->AddChild(m);
  NVertexArray* va = m->SetVertexCount((kAround + 1) * (kUp + 1));
  NFaceArray* fa = m->SetTriangleCount(kAround * kUp * 2);
  if (!va || !fa) return;
  for (int j = 0; j <= kUp; ++j)
    for (int i = 0; i <= kAround; ++i) {
      const double lat = kPi * j / kUp, lon = 2 * kPi * i / kAround;
      NVertex& v = va->Vertices()[j * (kAround + 1) + i];
      v.normal =
          NVector3(std::sin(lat) * std::cos(lon), -std::cos(lat), std::sin(lat) * std::sin(lon));
      v.position = NVector3(v.normal.x * kRadius, v.normal.y * kRadius, v.normal.z * kRadius);
      v.textureU = static_cast<int32_t>(512.0 * i / kAround * 65536);
      v.textureV = static_cast<int32_t>(255.0 * j / kUp * 65536);
    }
  NFace* f = fa->First();
  auto add = [&](int a, int b, int c) {
    f->mode = 5;
    f->colourWord = kColour;
    f->phong = 4;
    f->vertices[0].index = uint32_t(a);
    f->vertices[1].index = uint32_t(b);
    f->vertices[2].index = uint32_t(c);
    f = NextFace(f);
  };
  for (int j = 0; j < kUp; ++j)
    for (int i = 0; i < kAround; ++i) {
      const int a = j * (kAround + 1) + i, b = a + 1, c = a + kAround + 1, d = c + 1;
      add(a, c, b);
      add(b, c, d);
    }
  m->ToDirectReferences();
  m->SetFlags(NVectorObject::kVertexShading | NVectorObject::kTransformNormals);
  m->Update(true);
}

}  // namespace

int RenderModeSheet(const char* in, const char* out, int depth) {
  NVectorWorld world;
  if (in) {
    std::string error;
    if (!LoadWorldFile(in, world, error)) {
      std::fprintf(stderr, "nvetool render: %s: %s\n", nvetool::Shown(in).c_str(),
                   nvetool::Shown(error.c_str()).c_str());
      return 1;
    }
    world.ChooseMissingSelections();
  } else {
    world.NewWorld();
    AddBuiltInMaps(world);
    AddSphere(world);
  }
  FrameWorld(world, kCellWidth, kCellHeight);

  NFrame frame;
  if (!frame.Create(kCellWidth, kCellHeight, depth)) {
    std::fprintf(stderr, "nvetool render: cannot make a frame\n");
    return 1;
  }
  NRasterEngine16 engine;
  NVectorSystem system;
  if (system.Init(&engine) != 1) {
    std::fprintf(stderr, "nvetool render: the raster engine did not start\n");
    return 1;
  }
  system.SetFrame(&frame);
  system.AttachWorld(&world);

  // Text needs a GUI application object; no window is ever shown, so the off-screen platform
  // serves everywhere, with or without a display.
  std::unique_ptr<QGuiApplication> app;
  static int argc = 3;
  static char arg0[] = "nvetool", arg1[] = "-platform", arg2[] = "offscreen";
  static char* argv[] = {arg0, arg1, arg2, nullptr};
  if (!QCoreApplication::instance()) app = std::make_unique<QGuiApplication>(argc, argv);

  const int rows = (raster::kRenderModeCount + kColumns - 1) / kColumns;
  QImage sheet(kColumns * kCellWidth, rows * (kCellHeight + kLabelHeight), QImage::Format_ARGB32);
  if (sheet.isNull()) {
    std::fprintf(stderr, "nvetool render: cannot make the sheet\n");
    return 1;
  }
  sheet.fill(QColor(40, 40, 40));
  QPainter painter(&sheet);
  QFont font = painter.font();
  font.setPixelSize(11);
  painter.setFont(font);
  painter.setPen(QColor(230, 230, 230));
  const std::vector<NMeshObject*> meshes = Meshes(world);
  for (int code = 0; code < raster::kRenderModeCount; ++code) {
    for (NMeshObject* m : meshes) m->SetModeOfAllFaces(static_cast<uint8_t>(code));
    std::memset(frame.pixels, 0, static_cast<size_t>(frame.pitch) * frame.height);
    system.RenderFrame();
    const int x0 = (code % kColumns) * kCellWidth,
              y0 = (code / kColumns) * (kCellHeight + kLabelHeight);
    const uint16_t* px = reinterpret_cast<const uint16_t*>(frame.pixels);
    for (int y = 0; y < kCellHeight; ++y) {
      QRgb* line = reinterpret_cast<QRgb*>(sheet.scanLine(y0 + y)) + x0;
      for (int x = 0; x < kCellWidth; ++x) line[x] = ToArgb(px[y * frame.width + x], frame.depth);
    }
    char text[128];
    DescribeMode(code, text);
    const std::string label = std::to_string(code) + "  " + text;
    painter.drawText(QRect(x0 + 4, y0 + kCellHeight + 2, kCellWidth - 8, kLabelHeight - 4),
                     Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap,
                     QString::fromLatin1(label.c_str()));
  }
  painter.end();
  system.Shutdown();
  // Written as a whole through the replacement helper, as every PNG of nvetool is.
  const QImage argb = sheet.convertToFormat(QImage::Format_ARGB32);
  std::string why;
  if (!WritePng(out, argb.width(), argb.height(),
                reinterpret_cast<const uint32_t*>(argb.constBits()), &why)) {
    std::fprintf(stderr, "nvetool render: %s\n", nvetool::Shown(why.c_str()).c_str());
    return 1;
  }
  std::printf("%s: %d render modes, %dx%d cells, %d-bit\n", nvetool::Shown(out).c_str(),
              raster::kRenderModeCount, kCellWidth, kCellHeight, depth);
  return 0;
}
