// Long runs of what a viewer session repeats: the render tick on the sample world, and whole
// New / Import / Save / Open cycles. Neither may leak nor let the process grow once warm.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <unistd.h>

#include "import3ds/writer_3ds.h"
#include "soak_driver.h"
#include "support/test_files.h"
#include "vector/mesh_object.h"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
// Freed blocks wait in quarantine before reuse, so the heap grows with every allocation until
// the quarantine is full. A small one fills during the warm-up and keeps the measured span flat.
extern "C" const char* __asan_default_options() { return "quarantine_size_mb=8"; }
#endif

namespace {

long ResidentBytes() {
  long pages = 0, resident = 0;
  if (FILE* f = std::fopen("/proc/self/statm", "r")) {
    if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
    std::fclose(f);
  }
  return resident * sysconf(_SC_PAGESIZE);
}

// Growth allowed after the warm-up: allocator noise, far below what one leaked world, frame
// or file buffer per iteration would add up to.
constexpr long kGrowthBound = 2L << 20;

// The resident size swings as the allocator takes and returns pages, so the peaks of an early
// and a late stretch of the run are compared rather than two single readings.
struct ResidentPeaks {
  long early = 0, late = 0;
  void Sample(bool isLate) {
    long& peak = isLate ? late : early;
    peak = std::max(peak, ResidentBytes());
  }
  long Growth() const { return late - early; }
};

void ExpectNoLeak() {
#if defined(__SANITIZE_ADDRESS__)
  EXPECT_EQ(__lsan_do_recoverable_leak_check(), 0) << "LeakSanitizer found leaks (report above)";
#endif
}

// How many pixels of the frame differ from its top-left one (the background).
long DrawnPixels(const NFrame& f) {
  long n = 0;
  const uint32_t background = f.GetPixel(0, 0);
  for (int32_t y = 0; y < f.height; ++y)
    for (int32_t x = 0; x < f.width; ++x) n += f.GetPixel(x, y) != background;
  return n;
}

uint64_t Faces(NVectorWorld& w) { return NMeshObject::FaceCount(w.Root(), true); }

// A 3DS scene of a grid mesh, a light and a camera.
std::string WriteScene(const std::string& path, uint64_t* faces) {
  std::vector<test3ds::Vertex> v;
  std::vector<test3ds::Face> f;
  std::vector<test3ds::Uv> uv;
  test3ds::GridMesh(600, 0, v, f, uv);
  test3ds::Writer w;
  w.Begin(0x4D4D).Begin(0x3D3D);
  w.Mesh("grid", v, f, uv, "grey");
  w.Light("lamp", {0, 100, 50});
  w.Camera("eye", {0, -500, 100});
  w.End().End();
  *faces = f.size();
  return w.Save(path) ? path : "";
}

TEST(Soak, TenThousandRenderTicksOnTheSampleWorld) {
  const std::string sample = std::string(NERIX_BINARY_DIR) + "/assets/sample.nve";
  ASSERT_EQ(access(sample.c_str(), R_OK), 0)
      << sample << " is missing: build the run_gen_world target";
  SoakDriver app;
  ASSERT_TRUE(app.Ready());
  ASSERT_TRUE(app.Open(sample)) << app.Messages();
  ASSERT_GT(Faces(app.World()), 0u);
  for (int i = 0; i < 200; ++i) app.Tick();
  // A soak of empty frames would prove little.
  ASSERT_GT(DrawnPixels(app.Frame()), app.Frame().width * app.Frame().height / 20);
  ResidentPeaks peaks;
  for (int i = 0; i < 10000; ++i) {
    app.Tick();
    if (i % 50 == 0 && (i < 2000 || i >= 8000)) peaks.Sample(i >= 8000);
  }
  EXPECT_LT(peaks.Growth(), kGrowthBound)
      << "resident memory grew by " << peaks.Growth() << " bytes over 10000 ticks";
  ExpectNoLeak();
}

TEST(Soak, HundredCyclesOfNewImportSaveOpen) {
  const nerix_test::TempFolder folder("soak");
  ASSERT_FALSE(folder.path.empty());
  const std::string dir = folder.path;
  uint64_t sceneFaces = 0;
  const std::string scene = WriteScene(dir + "/scene.3ds", &sceneFaces);
  ASSERT_FALSE(scene.empty());
  const std::string world = dir + "/cycle.nve";
  SoakDriver app;
  ASSERT_TRUE(app.Ready());
  ResidentPeaks peaks;
  for (int cycle = 0; cycle < 100; ++cycle) {
    SCOPED_TRACE("cycle " + std::to_string(cycle));
    ASSERT_TRUE(app.New()) << app.Messages();
    ASSERT_EQ(Faces(app.World()), 0u);
    app.Tick();
    ASSERT_TRUE(app.Import(scene)) << app.Messages();
    ASSERT_EQ(Faces(app.World()), sceneFaces);
    app.Tick();
    ASSERT_TRUE(app.Save(world)) << app.Messages();
    ASSERT_TRUE(app.New()) << app.Messages();
    ASSERT_TRUE(app.Open(world)) << app.Messages();
    ASSERT_EQ(Faces(app.World()), sceneFaces);
    app.Tick();
    // The first 20 cycles warm up (under AddressSanitizer they fill its quarantine).
    if (cycle >= 20 && (cycle < 40 || cycle >= 80)) peaks.Sample(cycle >= 80);
  }
  EXPECT_LT(peaks.Growth(), kGrowthBound)
      << "resident memory grew by " << peaks.Growth() << " bytes over 60 cycles";
  ExpectNoLeak();
}

}  // namespace
