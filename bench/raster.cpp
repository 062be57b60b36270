// Speed of the 16-bit raster engine at 640 x 480, one core: the frame clear, the flat, Gouraud
// and texture fillers on screen-filling triangles (ten layers per frame) and 100 000 small
// Gouraud triangles, each reached through the engine's DrawFace as the pipeline calls it; then
// one screen-filling run per family of the other modes (Phong, lit, perspective, chrome, bump
// and light-map textures) and 100 000 small wireframe triangles. The small Gouraud triangles
// also go in runs of corner records through DrawCornerRun, as the frame pipeline draws them
// (the figures bench/osmesa_compare.sh sets against llvmpipe), through the filler alone (what
// DrawFace adds to it) and on every thread of the engine's pool through its bands (against
// llvmpipe on all its threads). The figures to compare:
// perspective (22) against affine texture (13), Phong (8) against Gouraud (7), lit textures
// (14, 15) against plain texture (13), and wireframe triangles per second. Run with
// --benchmark_enable_random_interleaving=true --benchmark_repetitions=N so that the ratios
// come from interleaved runs.
// Every rate is also printed as a fraction of a memset of the same frame measured in the same
// run (taskset -c N pins the run to one core).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "bench_ratio.h"
#include "core/worker_pool.h"
#include "imaging/bitmap.h"
#include "imaging/frame.h"
#include "raster/fillers16.h"
#include "raster/raster_engine16.h"
#include "raster/render_mode.h"
#include "vector/light_object.h"

namespace {

constexpr int kW = 640, kH = 480;

// Faces of three direct references over a pool of vertices.
struct FacePool {
  std::vector<NVertex> vertices;
  std::vector<unsigned char> bytes;
  std::vector<NFace*> faces;
  void Build(int mode, int colour) {
    const size_t n = vertices.size() / 3;
    bytes.assign(n * FaceRecordSize(3) + 8, 0);
    faces.clear();
    unsigned char* base = bytes.data() + (8 - reinterpret_cast<uintptr_t>(bytes.data()) % 8) % 8;
    for (size_t i = 0; i < n; ++i) {
      NFace* f = reinterpret_cast<NFace*>(base + i * FaceRecordSize(3));
      f->size = uint16_t(FaceRecordSize(3));
      f->mode = uint8_t(mode);
      f->vertexCount = 3;
      f->colourWord = uint16_t(colour);
      for (int k = 0; k < 3; ++k) f->vertices[k].vertex = &vertices[3 * i + k];
      faces.push_back(f);
    }
  }
};

NVertex Vertex(int x, int y, int32_t intensity, int32_t u = 0, int32_t v = 0) {
  NVertex s{};
  s.screenX = x << 16;
  s.screenY = y;
  s.intensity = intensity;
  s.textureU = u;
  s.textureV = v;
  // A surface leaning away to the right and down: depth for perspective, normals for Phong.
  s.camera = NVector3(0, 0, 100 + x / 4.0 + y / 8.0);
  s.cameraNormal = NVector3((x - kW / 2) / 800.0, (y - kH / 2) / 800.0, -0.8);
  s.chromeU = (x - kW / 2) * 4000;
  s.chromeV = (y - kH / 2) * 4000;
  return s;
}

struct Setup {
  NFrame frame;
  NLightObject light{nullptr, MakeFourCC("PONT")};
  NLightObject ambient{nullptr, MakeFourCC("AMBT")};
  NPalette palette;
  NBitmapList textures, bumps, lights;
  NRasterEngine16 engine;
  Setup() {
    frame.Create(kW, kH, 16);
    ambient.colour = {20, 20, 20, 0};
    palette.MakeRamps();
    NBitmap* tex = new NBitmap;
    tex->Create(256, 256, 8);
    for (int i = 0; i < 65536; ++i) tex->pixels[i] = uint8_t(i * 37 + (i >> 8));
    textures.Set(0, tex);
    for (NBitmapList* list : {&bumps, &lights}) {
      NBitmap* map = new NBitmap;
      map->Create(256, 256, 8);
      for (int i = 0; i < 65536; ++i) map->pixels[i] = uint8_t(i * 13 + (i >> 7));
      list->Set(0, map);
    }
    engine.SetBumpMaps(&bumps);
    engine.SetLightMaps(&lights);
    engine.SetLight(&light, 0);
    engine.SetAmbient(&ambient);
    engine.SetTextureMaps(&textures);
    engine.SetPalette(palette);
    engine.UpdateTables();
    engine.SetTarget(&frame, nullptr);
    engine.BeginFrame();
  }
};

void BM_Memset(benchmark::State& state) {
  Setup s;
  for (auto _ : state) {
    std::memset(s.frame.pixels, int(state.iterations() & 0xFF), size_t(kW) * kH * 2);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kW * kH);
}
BENCHMARK(BM_Memset);

void BM_PrepareFrame_Clear(benchmark::State& state) {
  Setup s;
  for (auto _ : state) {
    s.engine.PrepareFrame(0x20);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kW * kH);
}
BENCHMARK(BM_PrepareFrame_Clear);

// Two triangles cover the frame; ten layers per iteration.
void ScreenFilling(benchmark::State& state, int mode) {
  Setup s;
  FacePool pool;
  const NVertex tl = Vertex(0, 0, 0, 0, 0), tr = Vertex(kW, 0, 1 << 29, 255 << 16, 0),
                bl = Vertex(0, kH, 1 << 28, 0, 255 << 16),
                br = Vertex(kW, kH, 1 << 27, 255 << 16, 255 << 16);
  for (int layer = 0; layer < 10; ++layer)
    for (const NVertex& v : {tl, tr, br, tl, br, bl}) pool.vertices.push_back(v);
  // Texture modes read texture number 0 (the colour word); the others vary the colour.
  const bool textured = raster::FindRenderMode(mode)->features &
                        (raster::kFeatureTexture | raster::kFeatureBump | raster::kFeatureLightmap);
  pool.Build(mode, textured ? 0 : 70);
  for (size_t i = 0; i < pool.faces.size(); ++i)
    pool.faces[i]->colourWord = uint16_t(textured ? 0 : 40 + i);
  for (auto _ : state) {
    for (NFace* f : pool.faces) s.engine.DrawFace(f);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * 10 * kW * kH);
}
void BM_DrawFilled_ScreenFilling(benchmark::State& state) { ScreenFilling(state, 5); }
void BM_DrawFilledGouraud_ScreenFilling(benchmark::State& state) { ScreenFilling(state, 7); }
void BM_DrawTexture_ScreenFilling(benchmark::State& state) { ScreenFilling(state, 13); }
BENCHMARK(BM_DrawFilled_ScreenFilling);
BENCHMARK(BM_DrawFilledGouraud_ScreenFilling);
BENCHMARK(BM_DrawTexture_ScreenFilling);

// The other families, one representative mode each (the mode code is the argument).
void BM_Mode_ScreenFilling(benchmark::State& state) {
  ScreenFilling(state, int(state.range(0)));
  char text[128];
  state.SetLabel(DescribeMode(int(state.range(0)), text));
}
// Phong, Phong transparent, lit textures, transparent texture, perspective (plain, lit, Phong),
// chrome, bump, light map.
BENCHMARK(BM_Mode_ScreenFilling)
    ->Arg(8)
    ->Arg(12)
    ->Arg(14)
    ->Arg(15)
    ->Arg(16)
    ->Arg(17)
    ->Arg(18)
    ->Arg(22)
    ->Arg(23)
    ->Arg(24)
    ->Arg(25)
    ->Arg(31)
    ->Arg(33)
    ->Arg(36)
    ->Arg(38)
    ->Arg(42);

// 100 000 right triangles with legs of 10 pixels spread over the frame: 55 pixels each (rows
// y .. y + 9, from the left edge to the hypotenuse).
void ScatteredSmallTriangles(FacePool& pool) {
  std::mt19937 rng(1);
  std::uniform_int_distribution<int> xs(0, kW - 11), ys(0, kH - 11), is(0, 1 << 29);
  for (int i = 0; i < 100000; ++i) {
    const int x = xs(rng), y = ys(rng);
    pool.vertices.push_back(Vertex(x, y, is(rng)));
    pool.vertices.push_back(Vertex(x + 10, y, is(rng)));
    pool.vertices.push_back(Vertex(x, y + 10, is(rng)));
  }
  pool.Build(7, 77);
}

void BM_DrawFilledGouraud_SmallTriangles(benchmark::State& state) {
  Setup s;
  FacePool pool;
  ScatteredSmallTriangles(pool);
  for (auto _ : state) {
    for (NFace* f : pool.faces) s.engine.DrawFace(f);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * 100000);
  state.SetLabel("items are triangles");
}
BENCHMARK(BM_DrawFilledGouraud_SmallTriangles);

// The filler alone on the same triangles (and below on the mesh-order ones), its vertices
// already in the compact form the engine hands it: against DrawFace, the cost of the engine's
// face dispatch and of reading the 128-byte vertex records.
void FillerAlone(benchmark::State& state, const FacePool& pool) {
  Setup s;
  std::vector<raster::ScreenVertex> v(pool.faces.size() * 3);
  for (size_t i = 0; i < v.size(); ++i) {
    const NVertex& p = *pool.faces[i / 3]->vertices[i % 3].vertex;
    v[i].screenX = p.screenX;
    v[i].screenY = p.screenY;
    v[i].intensity = p.intensity;
  }
  raster::PixelTarget16 t;
  t.pixels = reinterpret_cast<uint16_t*>(s.frame.pixels);
  t.pitchPixels = t.width = kW;
  t.height = kH;
  t.clipRight = kW - 1, t.clipBottom = kH - 1;
  uint16_t column[raster::kLevelColumnSize];
  for (int i = 0; i < raster::kLevelColumnSize; ++i) column[i] = uint16_t(i * 517);
  for (auto _ : state) {
    for (size_t i = 0; i + 2 < v.size(); i += 3)
      raster::FillGouraud16(t, v[i], v[i + 1], v[i + 2], column);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * 100000);
  state.SetLabel("items are triangles");
}
void BM_FillGouraud16_SmallTriangles(benchmark::State& state) {
  FacePool pool;
  ScatteredSmallTriangles(pool);
  FillerAlone(state, pool);
}
BENCHMARK(BM_FillGouraud16_SmallTriangles);

// 100 000 small triangles as wireframe (mode 2, or 4 transparent, or 3 soft): three edges each.
void BM_Wireframe_SmallTriangles(benchmark::State& state) {
  Setup s;
  FacePool pool;
  std::mt19937 rng(1);
  std::uniform_int_distribution<int> xs(0, kW - 11), ys(0, kH - 11);
  for (int i = 0; i < 100000; ++i) {
    const int x = xs(rng), y = ys(rng);
    pool.vertices.push_back(Vertex(x, y, 0));
    pool.vertices.push_back(Vertex(x + 10, y, 0));
    pool.vertices.push_back(Vertex(x, y + 10, 0));
  }
  pool.Build(int(state.range(0)), 77);
  for (auto _ : state) {
    s.engine.BeginFrame();
    for (NFace* f : pool.faces) s.engine.DrawFace(f);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * 100000);
  state.SetLabel("items are triangles");
}
BENCHMARK(BM_Wireframe_SmallTriangles)->Arg(2)->Arg(4)->Arg(3);

// The same 100 000 triangles as a mesh submits them: a grid of 10 x 10 cells, two triangles
// a cell, drawn row by row and layer over layer (16 layers of 64 x 48 cells, cut at 100 000),
// with vertices shared between neighbours as in a mesh's vertex array.
void MeshOrderSmallTriangles(FacePool& pool, std::vector<NVertex>& grid) {
  std::mt19937 rng(2);
  std::uniform_int_distribution<int> is(0, 1 << 29);
  const int cols = kW / 10, rows = kH / 10;
  for (int layer = 0; layer < 17; ++layer)
    for (int y = 0; y <= rows; ++y)
      for (int x = 0; x <= cols; ++x) grid.push_back(Vertex(x * 10, y * 10, is(rng)));
  // The pool references grid vertices directly; FacePool's own vertices stay unused.
  std::vector<std::array<int, 3>> tris;
  for (int layer = 0; int(tris.size()) < 100000; ++layer)
    for (int y = 0; y < rows && int(tris.size()) < 100000; ++y)
      for (int x = 0; x < cols && int(tris.size()) < 100000; ++x) {
        const int base = layer * (rows + 1) * (cols + 1);
        const int a = base + y * (cols + 1) + x, b = a + 1, c = a + cols + 1, d = c + 1;
        tris.push_back({a, b, d});
        if (int(tris.size()) < 100000) tris.push_back({a, d, c});
      }
  pool.vertices.resize(tris.size() * 3);
  pool.Build(7, 77);
  for (size_t i = 0; i < tris.size(); ++i)
    for (int k = 0; k < 3; ++k) pool.faces[i]->vertices[k].vertex = &grid[tris[i][k]];
}

void BM_DrawFilledGouraud_SmallTrianglesMeshOrder(benchmark::State& state) {
  Setup s;
  FacePool pool;
  std::vector<NVertex> grid;
  MeshOrderSmallTriangles(pool, grid);
  for (auto _ : state) {
    for (NFace* f : pool.faces) s.engine.DrawFace(f);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * 100000);
  state.SetLabel("items are triangles");
}
BENCHMARK(BM_DrawFilledGouraud_SmallTrianglesMeshOrder);

void BM_FillGouraud16_SmallTrianglesMeshOrder(benchmark::State& state) {
  FacePool pool;
  std::vector<NVertex> grid;
  MeshOrderSmallTriangles(pool, grid);
  FillerAlone(state, pool);
}
BENCHMARK(BM_FillGouraud16_SmallTrianglesMeshOrder);

// The corner record of every face of `pool` (records[i] is face i's), made before the timed
// loop as the pipeline makes them when it lists faces (its vertices are in the cache then), and
// the list of them that is drawn, as indices into the records like the pipeline's draw list.
struct CornerList {
  explicit CornerList(const FacePool& pool) : records(pool.faces.size()) {
    for (size_t i = 0; i < records.size(); ++i) {
      const NFace* f = pool.faces[i];
      for (int k = 0; k < 3; ++k) {
        const NVertex* v = f->vertices[k].vertex;
        records[i].x[k] = v->screenX;
        records[i].intensity[k] = v->intensity;
        records[i].y[k] = int16_t(v->screenY);
      }
      records[i].colour = f->Colour();
      records[i].mode = f->mode;
      list.push_back(uint32_t(i));
    }
  }
  std::vector<raster::CornerRecord> records;
  std::vector<uint32_t> list;
};

// The vector system's draw loop for faces with corner records: runs of up to 64 records
// handed to the engine's DrawCornerRun through the engine interface, each record fetched 16
// records ahead as the run is gathered (a band's records lie all over memory).
void DrawCornerRecords(NRasterEngine* drawer, const raster::CornerRecord* records,
                       const uint32_t* list, size_t n) {
  constexpr size_t kRun = 64, kAhead = 16;
  for (size_t i = 0; i < n; i += kRun) {
    const size_t end = n - i < kRun ? n : i + kRun;
    for (size_t k = i; k < end; ++k)
      if (k + kAhead < n) __builtin_prefetch(&records[list[k + kAhead]]);
    drawer->DrawCornerRun(records, list + i, end - i);
  }
}

// The small triangles as the pipeline draws them: in runs through DrawCornerRun from corner
// records prepared before the timed loop, in list order.
void DrawCornersOneThread(benchmark::State& state, const FacePool& pool) {
  Setup s;
  const CornerList corners(pool);
  NRasterEngine* drawer = &s.engine;
  benchmark::DoNotOptimize(drawer);  // called through the interface, as the pipeline does
  if (!drawer->drawsCorners[7]) state.SkipWithError("the engine does not draw mode 7 from corners");
  for (auto _ : state) {
    DrawCornerRecords(drawer, corners.records.data(), corners.list.data(), corners.list.size());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * 100000);
  state.SetLabel("items are triangles");
}

void BM_DrawCorners_SmallTriangles(benchmark::State& state) {
  FacePool pool;
  ScatteredSmallTriangles(pool);
  DrawCornersOneThread(state, pool);
}
BENCHMARK(BM_DrawCorners_SmallTriangles);

void BM_DrawCorners_SmallTrianglesMeshOrder(benchmark::State& state) {
  FacePool pool;
  std::vector<NVertex> grid;
  MeshOrderSmallTriangles(pool, grid);
  DrawCornersOneThread(state, pool);
}
BENCHMARK(BM_DrawCorners_SmallTrianglesMeshOrder);

// The same triangles drawn on every thread of the engine's pool, through its bands as the
// vector system draws a frame: each frame the faces are sorted into the bands of rows they
// reach (list ranges on the pool, in list order within each band), then every band engine
// draws its faces, clipped to its rows. The sorting is part of the frame's time, as llvmpipe's
// binning is part of its own.
class BandedDraw {
 public:
  // The rows each face can write (min y .. max y - 1 of its vertices, the fillers' rule) are
  // formed once, as the vector system's face list carries them from the listing of the faces
  // (NFaceOrderEntry), so that sorting the faces into bands reads them and not the vertices.
  BandedDraw(NRasterEngine16& engine, const std::vector<NFace*>& faces) : engine_(engine) {
    engine_.bands = EnginePool().Threads();
    rows_.reserve(faces.size());
    for (const NFace* f : faces) {
      const int32_t y0 = f->vertices[0].vertex->screenY, y1 = f->vertices[1].vertex->screenY,
                    y2 = f->vertices[2].vertex->screenY;
      rows_.push_back({std::min({y0, y1, y2}), std::max({y0, y1, y2}) - 1});
    }
  }
  void Frame(const std::vector<NFace*>& faces) {
    Draw(faces, faceLists_,
         [](NRasterEngine* band, NFace* const* list, size_t n) { DrawAhead(band, list, n); });
  }
  // The same with each face drawn from its corner record (records[i] is face i's).
  void Frame(const CornerList& corners) {
    const raster::CornerRecord* records = corners.records.data();
    Draw(corners.list, cornerLists_,
         [records](NRasterEngine* band, const uint32_t* list, size_t n) {
           DrawCornerRecords(band, records, list, n);
         });
  }

 private:
  template <class Item, class DrawList>
  void Draw(const std::vector<Item>& items, std::vector<std::vector<Item>>& lists,
            DrawList drawList) {
    engine_.BeginFrame();
    const int bands = engine_.PrepareBands();
    if (bands <= 1) {
      drawList(&engine_, items.data(), items.size());
      return;
    }
    const int32_t top = engine_.Band(0)->clip.y0, rows = engine_.Band(bands - 1)->clip.y1 - top + 1;
    bandOfRow_.resize(size_t(rows));
    for (int b = 0; b < bands; ++b)
      for (int32_t y = engine_.Band(b)->clip.y0; y <= engine_.Band(b)->clip.y1; ++y)
        bandOfRow_[size_t(y - top)] = b;
    const int parts = bands;
    lists.resize(size_t(parts) * size_t(bands));
    const size_t count = items.size();
    EnginePool().Run(parts, [&](int r) {
      std::vector<Item>* out = &lists[size_t(r) * size_t(bands)];
      for (int b = 0; b < bands; ++b) out[b].clear();
      for (size_t i = count * size_t(r) / size_t(parts); i < count * size_t(r + 1) / size_t(parts);
           ++i) {
        const int64_t first = std::max<int64_t>(int64_t(rows_[i].first) - top, 0);
        const int64_t last = std::min<int64_t>(int64_t(rows_[i].second) - top, rows - 1);
        if (first > last) continue;
        for (int b = bandOfRow_[size_t(first)]; b <= bandOfRow_[size_t(last)]; ++b)
          out[b].push_back(items[i]);
      }
    });
    EnginePool().Run(bands, [&](int b) {
      NRasterEngine* band = engine_.Band(b);
      for (int r = 0; r < parts; ++r) {
        const std::vector<Item>& list = lists[size_t(r) * size_t(bands) + size_t(b)];
        drawList(band, list.data(), list.size());
      }
    });
  }

  // A band's faces lie all over memory: as the vector system's draw loop does, the face
  // records are fetched 32 faces ahead and, once there, their vertices 16 ahead.
  static void DrawAhead(NRasterEngine* band, NFace* const* faces, size_t n) {
    constexpr size_t kFaceAhead = 32, kVertexAhead = 16;
    for (size_t i = 0; i < n; ++i) {
      if (i + kFaceAhead < n) {
        const char* f = reinterpret_cast<const char*>(faces[i + kFaceAhead]);
        __builtin_prefetch(f);
        __builtin_prefetch(f + FaceRecordSize(3) - 1);
      }
      if (i + kVertexAhead < n)
        for (int k = 0; k < 3; ++k) {
          const NVertex* v = faces[i + kVertexAhead]->vertices[k].vertex;
          __builtin_prefetch(&v->screenX);
          __builtin_prefetch(&v->intensity);
        }
      band->DrawFace(faces[i]);
    }
  }

  NRasterEngine16& engine_;
  std::vector<std::pair<int32_t, int32_t>> rows_;  // first and last row of each face
  std::vector<int> bandOfRow_;
  std::vector<std::vector<NFace*>> faceLists_;  // [range][band]
  std::vector<std::vector<uint32_t>> cornerLists_;
};

// The 100 000 triangles of `pool` drawn through the engine's bands on the whole pool, from
// `items`: the faces themselves (DrawFace) or their corner records (DrawCornerRun, as the
// pipeline draws them).
template <class Items>
void DrawBanded(benchmark::State& state, Setup& s, const FacePool& pool, const Items& items) {
  BandedDraw draw(s.engine, pool.faces);
  for (auto _ : state) {
    draw.Frame(items);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * 100000);
  state.SetLabel("items are triangles; threads " + std::to_string(EnginePool().Threads()));
}

void BM_DrawFilledGouraud_SmallTrianglesAllThreads(benchmark::State& state) {
  Setup s;
  FacePool pool;
  ScatteredSmallTriangles(pool);
  DrawBanded(state, s, pool, pool.faces);
}
BENCHMARK(BM_DrawFilledGouraud_SmallTrianglesAllThreads)->UseRealTime();

void BM_DrawFilledGouraud_SmallTrianglesMeshOrderAllThreads(benchmark::State& state) {
  Setup s;
  FacePool pool;
  std::vector<NVertex> grid;
  MeshOrderSmallTriangles(pool, grid);
  DrawBanded(state, s, pool, pool.faces);
}
BENCHMARK(BM_DrawFilledGouraud_SmallTrianglesMeshOrderAllThreads)->UseRealTime();

void BM_DrawCorners_SmallTrianglesAllThreads(benchmark::State& state) {
  Setup s;
  FacePool pool;
  ScatteredSmallTriangles(pool);
  const CornerList corners(pool);
  DrawBanded(state, s, pool, corners);
}
BENCHMARK(BM_DrawCorners_SmallTrianglesAllThreads)->UseRealTime();

void BM_DrawCorners_SmallTrianglesMeshOrderAllThreads(benchmark::State& state) {
  Setup s;
  FacePool pool;
  std::vector<NVertex> grid;
  MeshOrderSmallTriangles(pool, grid);
  const CornerList corners(pool);
  DrawBanded(state, s, pool, corners);
}
BENCHMARK(BM_DrawCorners_SmallTrianglesMeshOrderAllThreads)->UseRealTime();

void BM_FinishFrame_SoftenBoth(benchmark::State& state) {
  Setup s;
  for (auto _ : state) {
    s.engine.FinishFrame(0x0C);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kW * kH);
}
BENCHMARK(BM_FinishFrame_SoftenBoth);

}  // namespace

int main(int argc, char** argv) { return benchratio::RunWithRatios(argc, argv, "BM_Memset"); }
