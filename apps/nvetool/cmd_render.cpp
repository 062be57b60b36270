// nvetool render IN OUT.png [--size WxH] [--depth 15|16] [--mode N] [--colour C] [--shade]
// [--cull] [--fit] [--classic], or nvetool render [IN] --modes OUT.png (cmd_render_modes.cpp):
// one frame of a world (or of a 3DS file, imported as File > Import does: through the file's own
// camera when it has one, else with the camera framing the model), drawn by the vector system and
// the 16-bit raster engine exactly as the viewer draws it, written as a PNG. --mode and --colour
// set every mesh's faces as the property sheet does; --shade runs "Init normals" and sets
// "VERTEX_SHADING" on every mesh; --cull sets "BACK_CULLING"; --fit places the world's camera so
// the whole world fits the frame, looking the way it looked; --classic gives the engine as first
// built (geometry-only import, no near-plane clipping, only the eight first drawing operations).
// --threads N draws with N threads (default: NERIX_THREADS or the hardware's; the picture is the
// same for any N); --frames N draws N frames and prints their minimum and median time.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "cmd_render_modes.h"
#include "command.h"
#include "core/classic_mode.h"
#include "imaging/frame.h"
#include "import3ds/import_world.h"
#include "import_options.h"
#include "load_world.h"
#include "png_writer.h"
#include "raster/raster_engine16.h"
#include "render_support.h"
#include "report.h"
#include "vector/mesh_object.h"
#include "vector/vector_system.h"
#include "vector/vector_world.h"
#include "vector/world_framing.h"

namespace {

using nvetool::Meshes;
using nvetool::ToArgb;

constexpr const char* kUsage =
    "usage: nvetool render IN OUT.png [--size WxH] [--depth 15|16] [--mode N] [--colour C] "
    "[--shade] [--cull] [--fit] [--classic] [--threads N] [--frames N]\n"
    "       nvetool render [IN] --modes OUT.png [--depth 15|16]\n";
constexpr int kMaxSide = 8192;

bool ParseInt(const char* text, long low, long high, long* out) {
  if (!text || !*text) return false;
  char* end = nullptr;
  const long v = std::strtol(text, &end, 10);
  if (*end || v < low || v > high) return false;
  *out = v;
  return true;
}

struct Options {
  const char* in = nullptr;
  const char* out = nullptr;
  long width = 640, height = 480, depth = 16;
  long mode = -1, colour = -1;
  long threads = 0, frames = 1;
  bool shade = false, cull = false, fit = false;
  const char* modes = nullptr;  // contact sheet of every mode
};

// 0 when parsed, else the exit code.
int Parse(int argc, char** argv, Options& o) {
  for (int i = 1; i < argc; ++i) {
    const char* a = argv[i];
    const char* value = i + 1 < argc ? argv[i + 1] : nullptr;
    if (!std::strcmp(a, "--shade")) {
      o.shade = true;
    } else if (!std::strcmp(a, "--cull")) {
      o.cull = true;
    } else if (!std::strcmp(a, "--fit")) {
      o.fit = true;
    } else if (!std::strcmp(a, "--classic")) {
      SetClassicMode(true);
    } else if (!std::strcmp(a, "--size")) {
      const char* x = value ? std::strchr(value, 'x') : nullptr;
      if (!x) return std::fprintf(stderr, "nvetool render: --size wants WxH\n"), 2;
      const std::string w(value, x);
      if (!ParseInt(w.c_str(), 1, kMaxSide, &o.width) || !ParseInt(x + 1, 1, kMaxSide, &o.height))
        return std::fprintf(stderr, "nvetool render: --size wants WxH, each 1 .. %d\n", kMaxSide),
               2;
      ++i;
    } else if (!std::strcmp(a, "--depth")) {
      if (!ParseInt(value, 15, 16, &o.depth))
        return std::fprintf(stderr, "nvetool render: --depth is 15 or 16\n"), 2;
      ++i;
    } else if (!std::strcmp(a, "--mode")) {
      if (!ParseInt(value, 0, 63, &o.mode))
        return std::fprintf(stderr, "nvetool render: --mode is 0 .. 63\n"), 2;
      ++i;
    } else if (!std::strcmp(a, "--threads")) {
      if (!ParseInt(value, 1, 256, &o.threads))
        return std::fprintf(stderr, "nvetool render: --threads is 1 .. 256\n"), 2;
      ++i;
    } else if (!std::strcmp(a, "--frames")) {
      if (!ParseInt(value, 1, 100000, &o.frames))
        return std::fprintf(stderr, "nvetool render: --frames is 1 .. 100000\n"), 2;
      ++i;
    } else if (!std::strcmp(a, "--modes")) {
      if (!value) return std::fprintf(stderr, "nvetool render: --modes wants OUT.png\n"), 2;
      o.modes = value;
      ++i;
    } else if (!std::strcmp(a, "--colour")) {
      if (!ParseInt(value, 0, 0x3FFF, &o.colour))
        return std::fprintf(stderr, "nvetool render: --colour is 0 .. 16383\n"), 2;
      ++i;
    } else if (a[0] == '-' && a[1]) {
      std::fprintf(stderr, "nvetool render: unknown option %s\n", a);
      return 2;
    } else if (!o.in) {
      o.in = a;
    } else if (!o.out) {
      o.out = a;
    } else {
      std::fprintf(stderr, "nvetool render: too many arguments\n");
      return 2;
    }
  }
  if (o.modes) return o.out ? (std::fputs(kUsage, stderr), 2) : 0;
  if (!o.in || !o.out) return std::fputs(kUsage, stderr), 2;
  return 0;
}

int RunRender(int argc, char** argv) {
  Options o;
  if (int rc = Parse(argc, argv, o)) return rc;
  if (o.modes) return RenderModeSheet(o.in, o.modes, static_cast<int>(o.depth));

  NVectorWorld world;
  std::string error;
  if (!IsWorldFile(o.in) && Is3DSFile(o.in)) {
    // Imported for this frame's size, so that the model is framed for it.
    NImport3DSState state;
    if (!Import3DSWorld(world, o.in, state, 0,
                        ToolImportOptions(static_cast<int>(o.width), static_cast<int>(o.height)))) {
      std::fprintf(stderr, "nvetool render: %s: 3DS-Import failed.\n",
                   nvetool::Shown(o.in).c_str());
      return 1;
    }
    const std::string prefix = "nvetool render: " + nvetool::Shown(o.in);
    Print3DSNotes(state, prefix.c_str(), stderr);
    PrintImportMessages(state, prefix.c_str(), stderr);
  } else if (!LoadWorldFile(o.in, world, error)) {
    std::fprintf(stderr, "nvetool render: %s: %s\n", nvetool::Shown(o.in).c_str(),
                 nvetool::Shown(error.c_str()).c_str());
    return 1;
  }
  world.ChooseMissingSelections();
  int shadeFailures = 0;
  for (NMeshObject* m : Meshes(world)) {
    if (o.mode >= 0) m->SetModeOfAllFaces(static_cast<uint8_t>(o.mode));
    if (o.colour >= 0) m->SetColourOfAllFaces(static_cast<uint16_t>(o.colour));
    if (o.shade) {
      if (!m->InitNormals()) ++shadeFailures;
      m->SetFlags(NVectorObject::kVertexShading);
    }
    if (o.cull) m->SetFlags(NVectorObject::kBackCulling);
  }
  if (shadeFailures)
    std::fprintf(stderr, "nvetool render: %d meshes in index form were not given normals\n",
                 shadeFailures);
  if (o.fit && !FrameWorld(world, static_cast<int>(o.width), static_cast<int>(o.height)))
    std::fprintf(stderr, "nvetool render: nothing to frame (no camera or no shown mesh)\n");

  NFrame frame;
  if (!frame.Create(static_cast<int32_t>(o.width), static_cast<int32_t>(o.height),
                    static_cast<int32_t>(o.depth))) {
    std::fprintf(stderr, "nvetool render: cannot make a %ldx%ld frame\n", o.width, o.height);
    return 1;
  }
  NRasterEngine16 engine;
  NVectorSystem system;
  if (system.Init(&engine) != 1) {
    std::fprintf(stderr, "nvetool render: the raster engine did not start\n");
    return 1;
  }
  // The frame first: the shade table is built for the target's pixel format (5-5-5 or 5-6-5)
  // when the world is attached.
  system.SetFrame(&frame);
  system.AttachWorld(&world);
  system.SetThreads(static_cast<int>(o.threads));
  std::vector<double> times;
  for (long i = 0; i < o.frames; ++i) {
    const auto start = std::chrono::steady_clock::now();
    system.RenderFrame();
    times.push_back(
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
            .count());
  }
  system.Shutdown();

  // The frame's rows are a multiple of 4 pixels wide; the picture keeps the size asked for.
  std::vector<uint32_t> argb(static_cast<size_t>(o.width) * o.height);
  const uint16_t* px = reinterpret_cast<const uint16_t*>(frame.pixels);
  for (long y = 0; y < o.height; ++y)
    for (long x = 0; x < o.width; ++x)
      argb[y * o.width + x] = ToArgb(px[y * frame.width + x], frame.depth);
  if (!WritePng(o.out, static_cast<int>(o.width), static_cast<int>(o.height), argb.data())) {
    std::fprintf(stderr, "nvetool render: %s: cannot be written\n", nvetool::Shown(o.out).c_str());
    return 1;
  }
  // The count is of faces that passed rejection and culling; a mode without an operation
  // still draws nothing for them.
  std::printf("%s: %ldx%ld, %d-bit, %d faces handed to the raster engine\n",
              nvetool::Shown(o.out).c_str(), o.width, o.height, static_cast<int>(o.depth),
              system.faceOrder.Count());
  if (o.frames > 1) {
    std::sort(times.begin(), times.end());
    std::printf("%ld frames on %d threads: minimum %.3f ms, median %.3f ms\n", o.frames,
                system.Threads(), times.front(), times[times.size() / 2]);
  }
  return 0;
}

}  // namespace

NVETOOL_COMMAND(render,
                "render IN OUT.png [--size WxH] [--depth 15|16] [--mode N] [--colour C] [--shade] "
                "[--cull] [--fit] [--classic] [--threads N] [--frames N]   one frame of a world as "
                "a PNG; render [IN] --modes "
                "OUT.png   every render mode side by side",
                RunRender);
