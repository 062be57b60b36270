// The include rule of the layers, run by the build on every change: here it is shown to pass on
// this tree and to fail on a planted upward include and on Qt in portable code.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "support/child_process.h"
#include "support/test_files.h"

namespace {

namespace fs = std::filesystem;

nerix_test::CommandResult CheckTree(const std::string& root) {
  return nerix_test::RunCommand(std::string("'") + NERIX_CMAKE_COMMAND + "' -DROOT='" + root +
                                "' -P '" + NERIX_SOURCE_DIR + "/cmake/check_layers.cmake'");
}

// A scratch tree with one file of the given folder holding the given line.
std::string TreeWith(const std::string& name, const std::string& file, const std::string& line) {
  const fs::path root = nerix_test::TempPath("layers_" + name, "");
  fs::create_directories((root / file).parent_path());
  std::ofstream(root / file) << line << "\n";
  return root.string();
}

TEST(Layers, ThisTreeKeepsTheRule) {
  const auto r = CheckTree(NERIX_SOURCE_DIR);
  EXPECT_EQ(r.code, 0) << r.err;
}

TEST(Layers, PlantedIncludesFail) {
  struct Case {
    const char* name;
    const char* file;
    const char* line;
    const char* reason;
  };
  const Case cases[] = {
      {"core_up", "engine/core/planted.h", "#include \"platform/window.h\"", "core includes"},
      {"persist_up", "engine/persist/planted.cpp", "#include \"core/object.h\"",
       "persist includes"},
      {"raster_up", "raster/planted.cpp", "#include \"vector/light_object.h\"", "raster includes"},
      {"qt_imaging", "engine/imaging/planted.cpp", "#include <QImage>", "includes Qt"},
      {"qt_demo", "apps/nwater/planted.cpp", "#include <QtCore/QString>", "includes Qt"},
      {"source", "tests/nwater/planted.cpp", "#include \"apps/nwater/nwater.cpp\"",
       "includes a source file"},
      {"probe", "bench/planted.cpp", "#if __has_include(\"main_window.h\")", "probes"},
  };
  for (const Case& c : cases) {
    const auto r = CheckTree(TreeWith(c.name, c.file, c.line));
    EXPECT_NE(r.code, 0) << c.name;
    EXPECT_NE(r.err.find(c.reason), std::string::npos) << c.name << ": " << r.err;
  }
}

TEST(Layers, AllowedIncludesPass) {
  const auto r =
      CheckTree(TreeWith("allowed", "vector/fine.cpp", "#include \"raster/raster_engine.h\""));
  EXPECT_EQ(r.code, 0) << r.err;
  const auto q =
      CheckTree(TreeWith("qt_platform", "engine/platform/fine.cpp", "#include <QWidget>"));
  EXPECT_EQ(q.code, 0) << q.err;
}

}  // namespace
