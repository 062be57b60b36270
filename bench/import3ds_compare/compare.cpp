// Loads the same large 3DS files with Nerix's importer, lib3ds and assimp, in this one process
// and interleaved, and prints each reader's speed in MB of file per second and the ratios.
// Built and run by bench/import3ds_compare.sh.
//
//   import3ds_compare [ROUNDS]
#include <assimp/Importer.hpp>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/classic_mode.h"
#include "import3ds/import3ds.h"
#include "tests/import3ds/writer_3ds.h"
#include "vector/vector_object.h"

// lib3ds 1.3: only these two entry points are used, so they are declared here.
extern "C" {
struct Lib3dsFile;
Lib3dsFile* lib3ds_file_load(const char* filename);
void lib3ds_file_free(Lib3dsFile* file);
}

namespace {

using Clock = std::chrono::steady_clock;

struct Reader {
  const char* name;
  std::function<bool(const std::string&)> load;
};

// The full import's chunk walk (materials, face materials, smoothing groups read), not the
// geometry-only classic one.
bool LoadNerix(const std::string& path) {
  SetClassicMode(false);
  NImport3DSState state;
  std::unique_ptr<NVectorObject> root(Import3DS(state, path.c_str(), 0));
  return root && state.complete;
}

bool LoadLib3ds(const std::string& path) {
  Lib3dsFile* f = lib3ds_file_load(path.c_str());
  if (!f) return false;
  lib3ds_file_free(f);
  return true;
}

bool LoadAssimp(const std::string& path) {
  Assimp::Importer importer;
  return importer.ReadFile(path, 0) != nullptr;  // no post-processing steps
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::max(3, std::atoi(argv[1])) : 15;
  struct Scene {
    const char* label;
    int meshes;
    bool lights;
    std::string path;
  };
  std::vector<Scene> scenes = {{"1 mesh, 65000 v/f, uv", 1, false, ""},
                               {"8 meshes, lights, camera", 8, true, ""}};
  for (Scene& s : scenes) {
    s.path = (std::filesystem::temp_directory_path() /
              ("nerix_compare_" + std::to_string(s.meshes) + ".3ds"))
                 .string();
    test3ds::Writer w;
    w.bytes = test3ds::LargeScene(s.meshes, 65000, s.lights);
    if (!w.Save(s.path)) {
      std::fprintf(stderr, "cannot write %s\n", s.path.c_str());
      return 1;
    }
  }
  const std::vector<Reader> readers = {
      {"nerix", LoadNerix}, {"lib3ds", LoadLib3ds}, {"assimp", LoadAssimp}};

  std::printf("%-28s %10s %12s %12s %12s %10s %10s\n", "file", "MB", "nerix MB/s", "lib3ds MB/s",
              "assimp MB/s", "x lib3ds", "x assimp");
  int status = 0;
  for (const Scene& s : scenes) {
    const double mb = static_cast<double>(std::filesystem::file_size(s.path)) / 1e6;
    std::vector<std::vector<double>> seconds(readers.size());
    for (size_t r = 0; r < readers.size(); ++r)  // warm the page cache and each reader once
      if (!readers[r].load(s.path)) {
        std::fprintf(stderr, "%s could not load %s\n", readers[r].name, s.path.c_str());
        status = 1;
      }
    for (int round = 0; round < rounds; ++round)
      for (size_t r = 0; r < readers.size(); ++r) {  // interleaved, so drift hits all alike
        const auto t0 = Clock::now();
        readers[r].load(s.path);
        seconds[r].push_back(std::chrono::duration<double>(Clock::now() - t0).count());
      }
    double speed[3];
    for (size_t r = 0; r < readers.size(); ++r) speed[r] = mb / Median(seconds[r]);
    std::printf("%-28s %10.2f %12.1f %12.1f %12.1f %10.2f %10.2f\n", s.label, mb, speed[0],
                speed[1], speed[2], speed[0] / speed[1], speed[0] / speed[2]);
    std::filesystem::remove(s.path);
  }
  std::printf("(median of %d interleaved rounds; goal: x lib3ds >= 1, x assimp >= 3)\n", rounds);
  return status;
}
