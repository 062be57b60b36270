// The draw loop's short paths against the plain ones: faces drawn from the corner records the
// pipeline writes when it lists them give the frames DrawFace gives, in every mode the engine
// draws from corners, at one and several threads; the order list's sort gives the order of a
// plain stable sort by the top key bits with the library sort on unsorted runs of ties; the
// vertex transform done along the face walk leaves every vertex as the transform done first.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "imaging/bitmap.h"
#include "imaging/frame.h"
#include "raster/raster_engine16.h"
#include "scene/light_values.h"
#include "support/classic_scope.h"
#include "vector/mesh_object.h"
#include "vector/vector_system.h"
#include "vector/vector_world.h"

namespace {

// An engine of another class draws every face through DrawFace (no corner records).
struct PlainEngine : NRasterEngine16 {};

// Random triangles in front of the camera, some crossing the near plane, flat or far outside
// the frame; faces take their vertices in shuffled order, and some use another mesh's.
NMeshObject* AddRandomMesh(NVectorWorld& world, uint32_t seed, int triangles,
                           const NMeshObject* other = nullptr) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<double> pos(-70, 70), depth(-120, 150), unit(0, 1);
  NMeshObject* m = new NMeshObject(world.Root(), MakeFourCC("MESH"));
  world.Root()->AddChild(m);
  const int vertices = triangles * 2 + 7;  // the last ones belong to no face
  NVertexArray* va = m->SetVertexCount(uint32_t(vertices));
  NVertex* v = va->Vertices();
  for (int i = 0; i < vertices; ++i, ++v) {
    const double scale = unit(rng) < 0.03 ? 40 : 1;
    v->position = NVector3(pos(rng) * scale, pos(rng) * scale, depth(rng));
    v->textureU = int32_t(rng() & 0xFFFFFF);
    v->textureV = int32_t(rng() & 0xFFFFFF);
  }
  NFaceArray* fa = m->SetTriangleCount(uint32_t(triangles));
  NFace* f = fa->First();
  for (int i = 0; i < triangles; ++i, f = NextFace(f)) {
    f->mode = 7;
    f->colourWord = uint16_t(rng() & 0xFF);
    // Mostly vertices near the face's place in the array, as meshes have them, in any order;
    // now and then one anywhere.
    const uint32_t used = uint32_t(vertices - 7);
    for (int k = 0; k < 3; ++k)
      f->vertices[k].index = rng() % 8 == 0
                                 ? uint32_t(rng() % used)
                                 : std::min(used - 1, uint32_t(i * 2) + uint32_t(rng() % 64));
    if (unit(rng) < 0.2) f->vertices[2].index = f->vertices[1].index;  // zero area
  }
  m->ToDirectReferences();
  m->InitNormals();
  m->SetFlags(m->flags | NVectorObject::kVertexShading);
  m->Update(true);
  if (other) {  // a few faces on the other mesh's vertices
    NFace* g = fa->First();
    const NVertex* ov = other->vertexArray->Vertices();
    for (int i = 0; i < triangles; i += 17, g = NextFace(NextFace(g)))
      g->vertices[0].vertex = const_cast<NVertex*>(ov + i % int(other->vertexArray->count));
  }
  return m;
}

// Random triangles wholly in front of the camera (none is clipped), on vertices near their
// place in the array.
NMeshObject* AddFrontMesh(NVectorWorld& world, uint32_t seed, int triangles) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<double> pos(-70, 70), depth(60, 150);
  NMeshObject* m = new NMeshObject(world.Root(), MakeFourCC("MESH"));
  world.Root()->AddChild(m);
  const uint32_t vertices = uint32_t(triangles) + 2;
  NVertex* v = m->SetVertexCount(vertices)->Vertices();
  for (uint32_t i = 0; i < vertices; ++i) v[i].position = NVector3(pos(rng), pos(rng), depth(rng));
  NFace* f = m->SetTriangleCount(uint32_t(triangles))->First();
  for (int i = 0; i < triangles; ++i, f = NextFace(f)) {
    f->mode = 7;
    f->colourWord = uint16_t(rng() & 0xFF);
    for (int k = 0; k < 3; ++k) f->vertices[k].index = uint32_t(i + k);
  }
  m->ToDirectReferences();
  m->InitNormals();
  m->SetFlags(m->flags | NVectorObject::kVertexShading);
  m->Update(true);
  return m;
}

void SetModes(NVectorWorld& world, int mode) {
  for (NVectorWorld::Knot* k = world.tree.first; k; k = world.tree.Next(k))
    if (NMeshObject* mesh = NMeshObject::Exactly(k)) {
      NFace* f = mesh->faceArray->First();
      for (uint32_t i = 0; i < mesh->faceArray->count; ++i, f = NextFace(f))
        f->mode = uint8_t(mode);
    }
}

uint64_t Render(NVectorWorld& world, NRasterEngine16& engine, int threads, int depth = 16) {
  NFrame frame;
  EXPECT_EQ(frame.Create(113, 71, depth), 1);
  NVectorSystem system;
  EXPECT_EQ(system.Init(&engine), 1);
  system.SetThreads(threads);
  system.SetFrame(&frame);
  system.AttachWorld(&world);
  system.RenderFrame();
  uint64_t h = 1469598103934665603ull;
  const auto* px = reinterpret_cast<const uint16_t*>(frame.pixels);
  size_t drawn = 0;
  for (int i = 0; i < frame.width * frame.height; ++i) {
    h = (h ^ px[i]) * 1099511628211ull;
    drawn += px[i] != 0;
  }
  return drawn ? h : 0;
}

// The order the list gives: entries by key, larger first, equal keys in the order appended.
std::vector<const NFace*> ReferenceOrder(std::vector<NFaceOrderEntry> e) {
  std::stable_sort(e.begin(), e.end(), [](const NFaceOrderEntry& a, const NFaceOrderEntry& b) {
    return a.key > b.key;
  });
  std::vector<const NFace*> faces;
  for (const NFaceOrderEntry& x : e) faces.push_back(x.face);
  return faces;
}

}  // namespace

TEST(CornerPath, FramesEqualThePlainPathInEveryCornerMode) {
  const int modes[] = {5, 6, 7, 9, 10, 11, 13, 43, 44, 45, 47, 48, 49};
  for (bool classic : {false, true}) {
    ClassicScope scope(classic);
    for (uint32_t seed : {1u, 2u}) {
      NVectorWorld world;
      world.NewWorld();
      auto* texture = new NBitmap();
      ASSERT_EQ(texture->Create(256, 256, 8), 1);
      for (int i = 0; i < 256 * 256; ++i) texture->pixels[i] = uint8_t(i * 7 + i / 256);
      world.TextureMaps().Add(texture);
      const NMeshObject* first = AddRandomMesh(world, seed, 300);
      AddRandomMesh(world, seed + 10, 300, first);
      world.flags |= NVectorWorld::kClearFrame;
      for (int mode : modes) {
        SetModes(world, mode);
        for (int depth : {16, 15}) {
          PlainEngine plain;
          const uint64_t want = Render(world, plain, 1, depth);
          const bool drawsNothing = classic && mode >= 43;
          EXPECT_EQ(want == 0, drawsNothing) << "mode " << mode << (classic ? " classic" : "");
          for (int threads : {1, 3}) {
            NRasterEngine16 engine;
            EXPECT_EQ(Render(world, engine, threads, depth), want)
                << "mode " << mode << ", depth " << depth << ", threads " << threads
                << (classic ? ", classic" : "") << ", seed " << seed;
            EXPECT_EQ(engine.drawsCorners[mode], 1) << mode;
          }
        }
      }
    }
  }
}

// The engine alone: DrawCorners with the corners of a face draws what DrawFace draws, in
// every mode it draws from corners (the texture mode with its coordinates), on random
// triangles large, thin and partly outside the frame.
TEST(CornerPath, DrawCornersEqualsDrawFaceForEveryCornerMode) {
  ClassicScope full(false);
  NFrame a, b;
  ASSERT_EQ(a.Create(64, 48, 16), 1);
  ASSERT_EQ(b.Create(64, 48, 16), 1);
  NBitmapList textures(nullptr, MakeFourCC("LIST"));
  auto* texture = new NBitmap();
  ASSERT_EQ(texture->Create(256, 256, 8), 1);
  for (int i = 0; i < 256 * 256; ++i) texture->pixels[i] = uint8_t(i * 13 + i / 256);
  textures.Add(texture);
  NRasterEngine16 engine;
  engine.SetTextureMaps(&textures);
  // A shade table of distinct colours and levels.
  NLightValues light{{200, 180, 160, 0}, 0}, ambient{{40, 50, 60, 0}, 20};
  engine.SetLight(&light, 0);
  engine.SetAmbient(&ambient);
  NPalette palette(nullptr, MakeFourCC("PAL "));
  for (int c = 0; c < 256; ++c)
    palette.colours[c].red = uint8_t(c), palette.colours[c].green = uint8_t(255 - c),
    palette.colours[c].blue = uint8_t(c * 7);
  engine.SetPalette(palette);
  engine.UpdateTables();
  std::mt19937 rng(4);
  alignas(8) unsigned char record[FaceRecordSize(3)] = {};
  NFace* face = reinterpret_cast<NFace*>(record);
  face->size = uint16_t(FaceRecordSize(3));
  face->vertexCount = 3;
  NVertex corners[3] = {};
  for (int k = 0; k < 3; ++k) face->vertices[k].vertex = &corners[k];
  for (int code = 0; code < raster::kDispatchEntries; ++code) {
    engine.SetTarget(&a, nullptr);
    engine.BeginFrame();
    if (!engine.drawsCorners[code]) continue;
    face->mode = uint8_t(code);
    for (int t = 0; t < 40; ++t) {
      for (NVertex& v : corners) {
        v.screenX = int32_t(rng() % (90 << 16)) - (10 << 16);
        v.screenY = int32_t(rng() % 70) - 10;
        v.intensity = int32_t(rng() % (1u << 30)) - (1 << 27);
        v.textureU = int32_t(rng());
        v.textureV = int32_t(rng());
      }
      // The texture mode reads texture 0 (the low 14 bits), the others colour 0..255.
      face->colourWord = uint16_t(code == 13 ? rng() & 0xC000 : rng());
      std::memset(a.pixels, 0x5A, size_t(a.pitch) * 48);
      std::memset(b.pixels, 0x5A, size_t(b.pitch) * 48);
      engine.SetTarget(&a, nullptr);
      engine.DrawFace(face);
      raster::ScreenVertex v[3];
      for (int k = 0; k < 3; ++k) {
        v[k].screenX = corners[k].screenX;
        v[k].screenY = corners[k].screenY;
        v[k].intensity = corners[k].intensity;
        if (code == 13) v[k].textureU = corners[k].textureU, v[k].textureV = corners[k].textureV;
      }
      engine.SetTarget(&b, nullptr);
      engine.DrawCorners(code, face->colourWord, v);
      ASSERT_EQ(std::memcmp(a.pixels, b.pixels, size_t(a.pitch) * 48), 0)
          << "mode " << code << ", triangle " << t;
    }
  }
}

TEST(CornerPath, OnlyTheEnginesOwnOperationsDrawFromCorners) {
  NFrame frame;
  ASSERT_EQ(frame.Create(16, 16, 16), 1);
  NRasterEngine16 engine;
  engine.SetTarget(&frame, nullptr);
  engine.dispatch[7] = &NRasterEngine::DrawFilled;  // a changed entry
  engine.BeginFrame();
  EXPECT_EQ(engine.drawsCorners[7], 0);
  EXPECT_EQ(engine.drawsCorners[5], 1);
  EXPECT_EQ(engine.drawsCorners[8], 0);  // Phong needs more than the corners
  EXPECT_EQ(engine.drawsCorners[1], 0);
  PlainEngine derived;
  derived.SetTarget(&frame, nullptr);
  derived.BeginFrame();
  EXPECT_EQ(derived.drawsCorners[5], 0);
  NRasterEngine base;
  base.BeginFrame();
  for (int code = 0; code < raster::kDispatchEntries; ++code) EXPECT_EQ(base.drawsCorners[code], 0);
}

// Keys with every kind of tie: exact ties (in runs short and long, in key order and not),
// ties in the top 32 bits only, keys a few powers of two apart, +inf; sizes below and above
// the radix threshold; the sort in 1, 2, 3 and 7 parts.
TEST(CornerPath, SortGivesTheReferenceOrderTiesIncluded) {
  std::mt19937 rng(5);
  for (int n : {40, 255, 3000, 60000}) {
    for (int pattern = 0; pattern < 4; ++pattern) {
      std::vector<NFaceOrderEntry> entries;
      std::uniform_real_distribution<double> wide(3.0, 5000.0), narrow(500.0, 500.0001);
      for (int i = 0; i < n; ++i) {
        double k = pattern == 1 ? narrow(rng) : wide(rng);
        const size_t last = entries.size();
        if (last && rng() % 4 == 0) k = entries[rng() % last].key;  // an exact tie
        if (last && rng() % 7 == 0) k = std::nextafter(entries[last - 1].key, 1e9);
        if (pattern == 2) k = double(3 + rng() % 5);         // long runs of exact ties
        if (pattern == 3) k = 3.0 + double(i % 40) * 1e-12;  // one long run, not in order
        if (rng() % 1000 == 0) k = HUGE_VAL;
        entries.push_back(
            NFaceOrderEntry{k, reinterpret_cast<NFace*>(uintptr_t(i + 1) * 8), i, i - (i % 3)});
      }
      const std::vector<const NFace*> want = ReferenceOrder(entries);
      for (int parts : {1, 2, 3, 7}) {
        NFaceOrderList list;
        ASSERT_EQ(list.Reserve(64), 1);
        for (const NFaceOrderEntry& e : entries) list.Append(e.face, e.key, e.top, e.bottom);
        list.Sort(parts);
        std::vector<const NFace*> got;
        for (const NFaceOrderEntry& e : list) got.push_back(e.face);
        ASSERT_EQ(got, want) << n << " entries, pattern " << pattern << ", " << parts << " parts";
        // The items give the same order and mark the entries that draw.
        const uint64_t* order = list.Order();
        std::vector<const NFace*> drawing;
        for (int i = 0; i < n; ++i) {
          const NFaceOrderEntry& e = list.Entry(order[i]);
          ASSERT_EQ(e.face, want[size_t(i)]);
          EXPECT_EQ((order[i] & NFaceOrderList::kMarkDraws) != 0, e.top <= e.bottom);
          if (e.top <= e.bottom) drawing.push_back(e.face);
        }
        // The drawing entries sorted alone come in the order they have in the whole list; the
        // list stays as appended, and sorting it whole afterwards gives the order above.
        NFaceOrderList alone;
        ASSERT_EQ(alone.Reserve(64), 1);
        for (const NFaceOrderEntry& e : entries) alone.Append(e.face, e.key, e.top, e.bottom);
        alone.SortDrawing(parts);
        std::vector<const NFace*> drawn;
        for (int32_t i = 0; i < alone.DrawCount(); ++i) {
          const uint64_t item = alone.DrawOrder()[i];
          if (item & NFaceOrderList::kMarkDraws) drawn.push_back(alone.Entry(item).face);
        }
        ASSERT_EQ(drawn, drawing) << n << " entries, pattern " << pattern << ", " << parts
                                  << " parts";
        EXPECT_EQ(alone.begin()->face, entries[0].face);
        alone.Sort(parts);
        got.clear();
        for (const NFaceOrderEntry& e : alone) got.push_back(e.face);
        ASSERT_EQ(got, want);
      }
    }
  }
}

// After a sort the list can take more entries: the sorted ones first, in order, then the new.
TEST(CornerPath, AppendingAfterASortKeepsTheSortedEntries) {
  NFaceOrderList list;
  ASSERT_EQ(list.Reserve(300), 1);
  for (int i = 0; i < 300; ++i)
    list.Append(reinterpret_cast<NFace*>(uintptr_t(i + 1) * 8), 3.0 + (i * 37) % 300);
  list.Sort();
  std::vector<double> keys;
  for (const NFaceOrderEntry& e : list) keys.push_back(e.key);
  ASSERT_TRUE(std::is_sorted(keys.rbegin(), keys.rend()));
  ASSERT_EQ(list.Append(nullptr, 1000.0), 1);  // also grows the storage
  ASSERT_EQ(list.Count(), 301);
  for (int i = 0; i < 300; ++i) EXPECT_EQ(list.begin()[i].key, keys[size_t(i)]) << i;
  EXPECT_EQ(list.begin()[300].key, 1000.0);
  list.Sort();
  EXPECT_EQ(list.begin()[0].key, 1000.0);
  EXPECT_EQ(list.begin()[300].key, keys.back());
}

// Vertices transformed as the walk reaches them end as the vertices of a transform before
// the walk (the threaded path): faces in shuffled vertex order, faces on another mesh's
// vertices, vertices no face uses, faces crossing the near plane.
TEST(CornerPath, TransformAlongTheFacesLeavesEveryVertexAsBefore) {
  ClassicScope full(false);
  auto state = [](int threads) {
    NVectorWorld world;
    world.NewWorld();
    const int n = 20000;
    const NMeshObject* first = AddRandomMesh(world, 7, n);
    const NMeshObject* second = AddRandomMesh(world, 8, n, first);
    world.flags |= NVectorWorld::kClearFrame;
    NRasterEngine16 engine;
    std::vector<double> out{double(Render(world, engine, threads))};
    for (const NMeshObject* m : {first, second}) {
      const NVertex* v = m->vertexArray->Vertices();
      for (uint32_t i = 0; i < m->vertexArray->count; ++i)
        out.insert(out.end(), {v[i].camera.x, v[i].camera.y, v[i].camera.z, double(v[i].screenX),
                               double(v[i].screenY), double(v[i].intensity)});
    }
    return out;
  };
  // Large enough that several threads transform every vertex before the walk.
  EXPECT_EQ(state(1), state(4));
}

// The drawing entries sorted alone on one thread, whose keys' span is found while they are
// gathered: the entries that hold the smallest and the largest keys draw or not in turn, so a
// span taken from the wrong entries would misplace them. The keys span two or three digits;
// the longer list carries the keys' low bits along with the items for its ties instead of
// reading them by entry.
TEST(CornerPath, DrawingSortSpansOnlyTheDrawingKeys) {
  std::mt19937 rng(11);
  struct Case {
    double lowest, highest;
    bool extremesDraw;
    int n;
  };
  const Case cases[] = {{150.0, 1050.0, true, 20000},   {150.0, 1050.0, false, 20000},
                        {3.0, 5000.0, true, 20000},     {3.0, 5000.0, false, 20000},
                        {150.0, 1050.0, false, 300000}, {3.0, 5000.0, true, 300000}};
  for (const Case& c : cases) {
    std::uniform_real_distribution<double> keys(c.lowest + 1.0, c.highest - 1.0);
    std::vector<NFaceOrderEntry> entries;
    const int n = c.n;
    for (int i = 0; i < n; ++i) {
      double k = keys(rng);
      if (i > 0 && rng() % 5 == 0) k = entries[rng() % size_t(i)].key;  // exact ties
      if (i == 7) k = c.lowest;
      if (i == n - 1) k = c.highest;
      const bool draws = (i == 7 || i == n - 1) ? c.extremesDraw : rng() % 3 != 0;
      entries.push_back(
          NFaceOrderEntry{k, reinterpret_cast<NFace*>(uintptr_t(i + 1) * 8), i, draws ? i : i - 1});
    }
    std::vector<NFaceOrderEntry> drawing;
    for (const NFaceOrderEntry& e : entries)
      if (e.top <= e.bottom) drawing.push_back(e);
    NFaceOrderList list;
    ASSERT_EQ(list.Reserve(64), 1);
    for (const NFaceOrderEntry& e : entries) list.Append(e.face, e.key, e.top, e.bottom);
    list.SortDrawing(1);
    std::vector<const NFace*> got;
    for (int32_t i = 0; i < list.DrawCount(); ++i)
      got.push_back(list.Entry(list.DrawOrder()[i]).face);
    EXPECT_EQ(got, ReferenceOrder(drawing)) << c.lowest << ".." << c.highest << ", extremes draw "
                                            << c.extremesDraw << ", " << n << " entries";
    // The whole list sorts alike.
    list.Sort(1);
    got.clear();
    for (const NFaceOrderEntry& e : list) got.push_back(e.face);
    EXPECT_EQ(got, ReferenceOrder(entries)) << n << " entries";
  }
}

// The frame's drawing order on one thread, whose items the listing gathers as it places the
// faces (stopping at a face it clips, the sort gathering the rest), against the frame's drawing
// entries sorted afresh: meshes crossing the near plane, a list that grows past its first room
// between meshes, and one long enough to carry the keys' low bits along; each over two frames,
// the second on the buffers the first left.
TEST(CornerPath, GatheredDrawingOrderIsTheSortOfTheDrawingEntries) {
  ClassicScope full(false);
  // Negative sizes are meshes wholly in front, whose listing gathers every face: the second
  // mesh of the first such world outgrows the list's first room and the sort's buffers.
  const std::vector<std::vector<int>> worlds = {
      {300, 20000, 500}, {12000}, {160000, 160000}, {-300, -20000, -500}, {-300, 7000, -20000}};
  for (const std::vector<int>& sizes : worlds) {
    NVectorWorld world;
    world.NewWorld();
    const NMeshObject* before = nullptr;
    uint32_t seed = 11;
    for (int n : sizes)
      before = n < 0 ? AddFrontMesh(world, seed++, -n) : AddRandomMesh(world, seed++, n, before);
    NFrame frame;
    ASSERT_EQ(frame.Create(113, 71, 16), 1);
    NRasterEngine16 engine;
    NVectorSystem system;
    ASSERT_EQ(system.Init(&engine), 1);
    system.SetThreads(1);
    system.SetFrame(&frame);
    system.AttachWorld(&world);
    for (int pass = 0; pass < 2; ++pass) {
      ASSERT_EQ(system.RenderFrame(), 1);
      const NFaceOrderList& list = system.faceOrder;
      const uint64_t* listed = list.Order();  // as listed: the drawing sort leaves the list so
      std::vector<NFaceOrderEntry> drawing;
      for (int32_t i = 0; i < list.Count(); ++i)
        if (listed[i] & NFaceOrderList::kMarkDraws) drawing.push_back(list.Entry(listed[i]));
      ASSERT_GT(drawing.size(), 100u);
      std::vector<const NFace*> got;
      for (int32_t i = 0; i < list.DrawCount(); ++i)
        got.push_back(list.Entry(list.DrawOrder()[i]).face);
      EXPECT_EQ(got, ReferenceOrder(drawing)) << sizes.size() << " meshes, pass " << pass;
    }
  }
}
