// nvetool info IN.3ds [--json] [--geometry] [--materials]: a 3DS file shown as the world that
// the geometry-only import makes of it, printed as for world files (the raw counts of what the
// file holds). --materials shows the full import instead: the same world listing, then the
// materials with their colours and maps (and which map files are missing), the meshes'
// smoothing, and the file's cameras and lights. Answers "not mine" (-1) for other files.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "command.h"
#include "core/classic_mode.h"
#include "import3ds/import_world.h"
#include "import_options.h"
#include "vector/camera_object.h"
#include "vector/light_object.h"
#include "vector/mesh_object.h"
#include "vector/vector_world.h"
#include "report.h"
#include "world_info.h"

namespace {

using nvetool::Quoted;

void PrintMaterials(const NImport3DSState& state) {
  std::printf("materials: %zu\n", state.materials.size());
  for (const N3DSMaterial& m : state.materials) {
    std::printf(
        "  %s%s: diffuse %d %d %d, ambient %d %d %d, specular %d %d %d, "
        "shininess %.2f, transparency %.2f\n",
        Quoted(m.name).c_str(), m.defined ? "" : " (not defined)", m.diffuse.r, m.diffuse.g,
        m.diffuse.b, m.ambient.r, m.ambient.g, m.ambient.b, m.specular.r, m.specular.g,
        m.specular.b, m.shininess, m.transparency);
    for (int k = 0; k < 2; ++k) {
      const std::string& file = k ? m.bumpFile : m.textureFile;
      if (file.empty()) continue;
      bool missing = false;
      for (const std::string& x : state.missingMaps) missing |= x == file;
      std::printf("    %s map %s%s\n", k ? "bump" : "texture", Quoted(file).c_str(),
                  k         ? ""
                  : missing ? " (missing)"
                            : " (loaded)");
    }
  }
  for (const N3DSMeshExtra& e : state.meshes) {
    uint32_t smoothed = 0;
    for (uint32_t g : e.smoothing) smoothed += g != 0;
    std::printf("mesh %s: %u vertices, %u faces, %u smoothed%s\n", Quoted(e.mesh->name).c_str(),
                e.mesh->OwnVertexCount(), e.mesh->OwnFaceCount(), smoothed,
                e.hasSmoothing ? "" : " (no smoothing groups)");
  }
  for (const N3DSCameraExtra& c : state.cameras)
    std::printf("camera %s: target %g %g %g, bank %g, lens %g%s\n", Quoted(c.camera->name).c_str(),
                c.target[0], c.target[1], c.target[2], c.bank, c.lens,
                c.camera == state.fileCamera ? " (used)" : "");
  for (const N3DSLightExtra& l : state.lights)
    std::printf("light %s: colour %d %d %d%s\n", Quoted(l.light->name).c_str(), l.colour.r,
                l.colour.g, l.colour.b, l.spot ? ", spotlight" : "");
  for (const std::string& m : state.messages)
    std::printf("note: %s\n", nvetool::Shown(m.c_str()).c_str());
}

int RunInfo3DS(int argc, char** argv) {
  // --materials is this command's own; the rest are the world listing's options.
  bool materials = false;
  std::vector<char*> rest;
  for (int i = 0; i < argc; ++i) {
    if (i > 0 && !std::strcmp(argv[i], "--materials"))
      materials = true;
    else
      rest.push_back(argv[i]);
  }
  InfoArgs args;
  if (!ParseInfoArgs(static_cast<int>(rest.size()), rest.data(), args) || !args.path ||
      !Is3DSFile(args.path))
    return -1;
  if (materials && args.json) {
    std::fprintf(stderr, "nvetool info: --materials is not shown as JSON\n");
    return 2;
  }
  const char* path = args.path;
  NVectorWorld world;
  NImport3DSState state;
  const bool wasClassic = IsClassicMode();
  SetClassicMode(!materials);  // the listing without --materials is what the file holds
  NVectorObject* sub = Import3DSWorld(world, path, state, 0, ToolImportOptions());
  SetClassicMode(wasClassic);
  if (!sub) {
    std::fprintf(stderr, "nvetool info: %s: 3DS-Import failed.\n", nvetool::Shown(path).c_str());
    return 1;
  }
  const std::string prefix = std::string("nvetool info: ") + nvetool::Shown(path);
  Print3DSNotes(state, prefix.c_str(), stderr);
  const int rc = PrintWorldInfo(world, args.json, args.geometry);
  if (materials) PrintMaterials(state);
  return rc;
}

}  // namespace

NVETOOL_COMMAND(info,
                "info IN.3ds [--json] [--geometry] [--materials]   a 3DS file as the world "
                "File > Import makes",
                RunInfo3DS);
