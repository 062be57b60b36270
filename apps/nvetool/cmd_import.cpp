// nvetool import IN.3ds OUT.nve [--trace] [--classic]: a 3DS file as a world file, the way the
// viewer's File > Import builds it (a new world's default scene with the imported objects under
// its root): materials, smoothing, textures found beside the file and the file's camera, or
// the camera framing the model. --classic gives the geometry-only import instead. --trace
// prints the importer's chunk trace. Unusual or damaged data and texture maps that could not
// be used are reported on standard error; what could be read is still written.
#include <cstdio>
#include <cstring>

#include "command.h"
#include "core/classic_mode.h"
#include "import3ds/import_world.h"
#include "import_options.h"
#include "report.h"
#include "vector/mesh_object.h"
#include "vector/vector_object.h"
#include "vector/vector_world.h"

namespace {

int RunImport(int argc, char** argv) {
  const char* in = nullptr;
  const char* out = nullptr;
  int trace = 0;
  for (int i = 1; i < argc; ++i) {
    if (!std::strcmp(argv[i], "--trace"))
      trace = 1;
    else if (!std::strcmp(argv[i], "--classic"))
      SetClassicMode(true);
    else if (argv[i][0] == '-' && argv[i][1]) {
      std::fprintf(stderr, "nvetool import: unknown option %s\n", nvetool::Shown(argv[i]).c_str());
      return 2;
    } else if (!in)
      in = argv[i];
    else if (!out)
      out = argv[i];
    else {
      std::fprintf(stderr, "nvetool import: too many arguments\n");
      return 2;
    }
  }
  if (!in || !out) {
    std::fprintf(stderr, "usage: nvetool import IN.3ds OUT.nve [--trace] [--classic]\n");
    return 2;
  }
  NVectorWorld world;
  NImport3DSState state;
  NVectorObject* sub = Import3DSWorld(world, in, state, trace, ToolImportOptions());
  if (!sub) {
    std::fprintf(stderr, "nvetool import: %s: 3DS-Import failed.\n", nvetool::Shown(in).c_str());
    return 1;
  }
  std::fflush(stdout);
  const std::string prefix = "nvetool import: " + nvetool::Shown(in);
  Print3DSNotes(state, prefix.c_str(), stderr);
  PrintImportMessages(state, prefix.c_str(), stderr);
  if (!world.Save(out)) {
    std::fprintf(stderr, "nvetool import: %s: %s\n", nvetool::Shown(out).c_str(),
                 world.LastError().empty() ? "cannot be written"
                                           : nvetool::Shown(world.LastError().c_str()).c_str());
    return 1;
  }
  std::printf("%s: %d objects, %llu vertices, %llu faces\n", nvetool::Shown(out).c_str(),
              sub->CountObjects(true) - 1,
              static_cast<unsigned long long>(NMeshObject::VertexCount(sub, true)),
              static_cast<unsigned long long>(NMeshObject::FaceCount(sub, true)));
  return 0;
}

}  // namespace

NVETOOL_COMMAND(
    import,
    "import IN.3ds OUT.nve [--trace] [--classic]   a 3DS file as a world, as File > Import "
    "builds it",
    RunImport);
