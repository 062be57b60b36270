// Runs of corner records drawn by the 16-bit engine's DrawCornerRun give the frame that drawing
// each record alone with DrawCorners gives, whatever the run's length, the records' modes,
// sizes and corner order, and the clip.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "imaging/frame.h"
#include "raster/raster_engine16.h"
#include "support/classic_scope.h"
#include "vector/light_object.h"

namespace {

struct RunScene {
  NFrame frame;
  NLightObject light{nullptr, MakeFourCC("PONT")};
  NLightObject ambient{nullptr, MakeFourCC("AMBT")};
  NPalette pal;
  NRasterEngine16 engine;
  RunScene(int w, int h) {
    EXPECT_EQ(frame.Create(w, h, 16), 1);
    ambient.colour = {20, 20, 20, 0};
    for (int i = 0; i < 256; ++i) pal.SetRGB(i, uint8_t(i), uint8_t(255 - i), uint8_t(i * 7));
    engine.SetLight(&light, 0);
    engine.SetAmbient(&ambient);
    engine.SetPalette(pal);
    engine.SetTarget(&frame, nullptr);
    engine.UpdateTables();
  }
  std::vector<uint16_t> Pixels() const {
    const auto* p = reinterpret_cast<const uint16_t*>(frame.pixels);
    return {p, p + size_t(frame.width) * size_t(frame.height)};
  }
  void Clear() { std::memset(frame.pixels, 0, size_t(frame.pitch) * size_t(frame.height)); }
};

// Records crowded into a small frame, so that later faces cover earlier ones: mostly the small
// Gouraud faces the run draws by itself (of every height up to the small box's and a little
// beyond, every corner order, rows shared by two or three corners, no area), with other corner
// modes and larger faces between them, corners past every edge of the frame, and intensities
// beyond both ends of the clamp.
std::vector<raster::CornerRecord> RandomRecords(std::mt19937& rng, int w, int h, int count) {
  const uint8_t modes[] = {7, 7, 7, 7, 7, 45, 45, 5, 6, 11, 49};
  std::uniform_int_distribution<int32_t> intensity(-(1 << 27), (1 << 29) + (1 << 27));
  std::vector<raster::CornerRecord> out(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) {
    raster::CornerRecord& r = out[size_t(i)];
    const bool large = rng() % 16 == 0;
    const int rows = large ? 17 + int(rng() % 24) : int(rng() % 18);
    const int cols = large ? 17 + int(rng() % 30) : int(rng() % 18);
    const int left = int(rng() % uint32_t(w + 12)) - 12, top = int(rng() % uint32_t(h + 12)) - 12;
    for (int k = 0; k < 3; ++k) {
      r.x[k] = (left << 16) + int32_t(rng() % (uint32_t(cols) * 65536 + 1));
      r.y[k] = int16_t(top + int(rng() % uint32_t(rows + 1)));
      r.intensity[k] = rng() % 11 == 0 ? int32_t(rng()) : intensity(rng);
    }
    switch (rng() % 6) {
      case 0:  // two corners on one row, in any places
        r.y[rng() % 3] = r.y[rng() % 3];
        break;
      case 1:  // all on one row
        r.y[1] = r.y[2] = r.y[0];
        break;
      case 2:  // no area
        r.x[2] = r.x[1], r.y[2] = r.y[1];
        break;
      default:
        break;
    }
    r.colour = uint8_t(rng());
    r.mode = modes[rng() % sizeof modes];
  }
  return out;
}

}  // namespace

TEST(CornerRun, EqualsDrawingEachRecordAlone) {
  constexpr int kW = 48, kH = 40;
  // The whole frame, an inner clip, a row or column at each edge, and an empty one.
  const NRect32 clips[] = {{0, 0, kW - 1, kH - 1}, {9, 7, 37, 30},
                           {0, 0, 0, kH - 1},      {kW - 1, 0, kW - 1, kH - 1},
                           {0, 0, kW - 1, 0},      {0, kH - 1, kW - 1, kH - 1},
                           {20, 0, 19, kH - 1}};
  std::mt19937 rng(16);
  for (bool classic : {false, true}) {
    ClassicScope scope(classic);
    for (const NRect32& clip : clips) {
      RunScene s(kW, kH);
      const std::vector<raster::CornerRecord> records = RandomRecords(rng, kW, kH, 3000);
      // Drawn in an order of their own, as the draw list gives them, with some drawn twice.
      std::vector<uint32_t> order;
      for (uint32_t i = 0; i < records.size(); ++i) order.push_back(rng() % 7 == 0 ? i / 2 : i);
      s.engine.BeginFrame();
      s.engine.clip = clip;
      s.Clear();
      s.engine.NRasterEngine::DrawCornerRun(records.data(), order.data(), order.size());
      const std::vector<uint16_t> alone = s.Pixels();
      size_t drawn = 0;
      for (uint16_t p : alone) drawn += p != 0;
      // Most of the clip is covered, so the comparison is not vacuous.
      EXPECT_GE(drawn * 2, size_t(clip.Width()) * size_t(clip.y1 - clip.y0 + 1));
      for (size_t run : {order.size(), size_t(1), size_t(5), size_t(64)}) {
        s.Clear();
        for (size_t i = 0; i < order.size(); i += run)
          s.engine.DrawCornerRun(records.data(), order.data() + i,
                                 order.size() - i < run ? order.size() - i : run);
        ASSERT_EQ(s.Pixels(), alone)
            << "classic " << classic << " clip " << clip.x0 << "," << clip.y0 << "," << clip.x1
            << "," << clip.y1 << " runs of " << run;
      }
    }
  }
}
