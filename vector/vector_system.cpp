#include "vector/vector_system.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <new>
#include <cmath>

#include "core/classic_mode.h"
#include "core/worker_pool.h"
#include "imaging/frame.h"
#include "raster/raster_engine.h"
#include "vector/camera_object.h"
#include "vector/light_object.h"
#include "vector/matrix4.h"
#include "vector/mesh_object.h"
#include "vector/near_clip.h"
#include "vector/saturate.h"
#include "vector/vector_world.h"
#include "vector/vertex_transform.h"

namespace {

constexpr double kPi = 3.141592653589793;
constexpr uint32_t kDrawingFlag = 0x80;
constexpr uint32_t kNoSortFlag = 0x02;
constexpr double kMinimumKey = 3.0;
constexpr int kTextureMode = 13;  // the one corner mode that reads texture coordinates
// A face mode's kind (NVectorSystem::modeKinds_): the rows its faces write (the engine's
// faceRows value, kRowsTriangle, kRowsNone or kRowsAll) and whether the engine draws them from
// their corners.
constexpr uint32_t kKindRows = 3, kKindCorners = 4;

using vector_math::AddSat;
using vector_math::Sat32;
using vector_math::TruncSat64;

// Screen-space turn of a face's first three corners; negative for a back face.
// Exact even for saturated coordinates: 33-bit differences, 66-bit products.
bool IsBackFace(const NVertex* a, const NVertex* b, const NVertex* c) {
  const __int128 d =
      __int128(int64_t(a->screenX) - b->screenX) * (int64_t(c->screenY) - b->screenY) -
      __int128(int64_t(a->screenY) - b->screenY) * (int64_t(c->screenX) - b->screenX);
  return d < 0;
}

}  // namespace

// Per-frame constants of the projection and lighting.
struct NVectorSystem::Projection {
  NMatrix4 camera;
  NVector3 light;   // light direction in world space
  int64_t centreX;  // 16.16
  int64_t centreY;  // pixels
  double scaleX, scaleY;
  double distanceX, distanceY;
  bool clip;  // near-plane clipping (off in classic mode)
  NClipProjection ForClipping() const {
    return NClipProjection{centreX, centreY, scaleX, scaleY, distanceX, distanceY};
  }
};

NVectorSystem::NVectorSystem()
    : NObject(nullptr, MakeFourCC("EMTY")), clipper_(std::make_unique<NNearClipper>()) {}

NVectorSystem::~NVectorSystem() = default;

char* NVectorSystem::DefaultName() {
  SetName("vector system");
  return name;
}

int NVectorSystem::Init(NRasterEngine* rasterEngine) {
  engine = rasterEngine;
  if (!engine || engine->Init() != 1) return 0;
  for (int j = 0; j < kChromeEntries; ++j)
    chromeTable[j] = static_cast<int32_t>(std::asin((j - 512) / 512.0) / kPi * 8388608.0);
  stack_.reserve(64);
  return faceOrder.Reserve(NFaceOrderList::kDefaultCapacity);
}

int NVectorSystem::Shutdown() { return engine && engine->Exit() == 1 ? 1 : 0; }

int NVectorSystem::AttachWorld(NVectorWorld* newWorld) {
  world = newWorld;
  if (!engine || !world) return 1;
  engine->SetLight(world->Light(), 0);
  engine->SetAmbient(world->Ambient());
  engine->SetTextureMaps(&world->TextureMaps());
  engine->SetLightMaps(&world->LightMaps());
  engine->SetBumpMaps(&world->BumpMaps());
  engine->SetPalette(world->Palette());
  engine->UpdateTables();
  return 1;
}

int NVectorSystem::SetFrame(NFrame* targetFrame, NFrame* secondFrame) {
  target = targetFrame;
  second = secondFrame ? secondFrame : targetFrame;
  if (engine) {
    // The shade table holds pixels of one format: a frame of another (a 5-5-5 display after a
    // world was attached for the engine's default 5-6-5) would show wrong colours until the
    // next "Update Tables", so the table follows the format here.
    const int32_t format = engine->pixelFormat;
    engine->SetTarget(target, second);
    if (target && engine->pixelFormat != format) engine->UpdateTables();
  }
  width = target ? target->width : 0;
  height = target ? target->height : 0;
  aspect = target ? target->aspect : 1.0;
  return 1;
}

int NVectorSystem::SetThreads(int n) {
  threads_ = n > 0 ? (n < kMaxThreads ? n : kMaxThreads) : 0;
  return Threads();
}

int NVectorSystem::Threads() const {
  const int n = threads_ > 0 ? threads_ : EngineThreadCount();
  return n < kMaxThreads ? n : kMaxThreads;
}

int NVectorSystem::UpdateTables() { return engine ? engine->UpdateTables() : 0; }

int NVectorSystem::RenderFrame() {
  if (!engine || !world || !target) return 0;
  if (world->flags & kDrawingFlag) return 0;
  world->flags |= kDrawingFlag;
  engine->bands = Threads();
  engine->BeginFrame();
  engine->PrepareFrame(world->flags);
  // What the listing needs of each face mode, in one byte (RowsAndMarks reads it).
  for (int m = 0; m < 256; ++m) {
    const int rows =
        m < raster::kDispatchEntries ? int(engine->faceRows[m]) : int(NRasterEngine::kRowsNone);
    uint8_t kind = rows == NRasterEngine::kRowsTriangle ? NRasterEngine::kRowsTriangle
                   : rows == NRasterEngine::kRowsNone   ? NRasterEngine::kRowsNone
                                                        : NRasterEngine::kRowsAll;
    if (m < raster::kDispatchEntries && engine->drawsCorners[m] && m != kTextureMode)
      kind |= kKindCorners;
    modeKinds_[m] = kind;
  }

  faceOrder.Reset();
  clipper_->Reset();
  // Rows outside the frame are never drawn by the triangle fillers: faces that reach none of
  // these are listed unmarked and never fetched again.
  drawTop_ = 0;
  drawBottom_ = (engine->height < target->height ? engine->height : target->height) - 1;
  rowsKept_ = engine->bands > 1 && drawBottom_ < 65536;
  StartRowCount();
  // Only the drawing sort reads what the listing gathers.
  gatherDrawing_ = !IsClassicMode() && !(world->flags & kNoSortFlag);
  if (NCameraObject* cam = world->Camera()) {
    Projection p;
    p.clip = !IsClassicMode();
    p.camera = cam->worldMatrix;
    const NLightObject* light = world->Light();
    p.light = light ? light->worldMatrix.RotateDirection(NVector3(1, 0, 0)) : NVector3(1, 0, 0);
    const int64_t w = width, h = height;
    const int64_t ox = cam->centreOffset.x, oy = cam->centreOffset.y;
    // W * ox * 64 and H * oy fit 64 bits for any 32-bit operands.
    p.centreX = (w >> 1) * 65536 + w * ox * 64;
    p.centreY = (h >> 1) + ((h * oy) >> 10);
    p.distanceX = cam->distance.x;
    p.distanceY = cam->distance.y;
    p.scaleX = double(h) * cam->zoom * p.distanceX * aspect * 65536.0 * 0.00390625;
    p.scaleY = double(h) * cam->zoom * p.distanceY * 1.0 * 0.00390625;

    // Sibling chains before their children; pending child chains last-pushed first.
    stack_.clear();
    Knot* current = world->Root();
    while (current) {
      if (current->firstChild) stack_.push_back(current->firstChild);
      if (current->tag == NVectorObject::kTagMesh)
        if (NMeshObject* mesh = NMeshObject::Exactly(current)) RenderMesh(mesh, p);
      current = current->nextSibling;
      if (!current && !stack_.empty()) {
        current = stack_.back();
        stack_.pop_back();
      }
    }
    // Only the faces that draw need their order, and a large mesh's faces mostly draw nothing
    // (zero height, or outside the frame's rows): outside classic mode those are sorted alone,
    // into the order the whole sorted list would give them.
    if (!(world->flags & kNoSortFlag)) {
      if (IsClassicMode())
        faceOrder.Sort(engine->bands);
      else
        faceOrder.SortDrawing(engine->bands);
    }
    const int bands = engine->PrepareBands(BalancedBands());
    if (bands > 1) {
      // Each band draws, in list order, the faces that reach its rows, clipped to them:
      // painter's order holds within every band, so the picture is the one a single engine
      // draws.
      const int parts = SplitIntoBands(bands);
      EnginePool().Run(bands, [&](int i) {
        NRasterEngine* drawer = engine->Band(i);
        for (int r = 0; r < parts; ++r) {
          const std::vector<uint32_t>& items = bandItems_[size_t(r) * size_t(bands) + size_t(i)];
          DrawItems(drawer, items.data(), items.size());
        }
      });
    } else {
      DrawItems(engine, faceOrder.DrawOrder(), size_t(faceOrder.DrawCount()));
    }
  }

  engine->FinishFrame(world->flags);
  engine->EndFrame();
  world->flags &= ~kDrawingFlag;
  return 1;
}

void NVectorSystem::StartRowCount() {
  const int n = engine->bands;
  countTop_ = engine->clip.y0;
  countRows_ = engine->clip.y1 - engine->clip.y0 + 1;
  rowsCounted_ = n > 1 && countRows_ >= n && countRows_ <= (1 << 20);
  if (!rowsCounted_) return;
  // Each range's array on cache lines of its own: ranges count side by side.
  rowStride_ = (size_t(countRows_) + 1 + 7) & ~size_t(7);
  rowArrays_ = n * kRangesPerThread;
  rowWork_.assign(rowStride_ * size_t(rowArrays_), 0);
}

const int32_t* NVectorSystem::BalancedBands() {
  // Bands of equal work rather than equal height: the rows of a frame are far from equally
  // busy (a model in the middle of the frame leaves the top and bottom nearly empty), and the
  // slowest band sets the frame's time. The work of a row is taken as the number of faces
  // that cover it, counted on the pool from the rows every entry carries.
  const int n = engine->bands;
  const int32_t top = engine->clip.y0, rows = engine->clip.y1 - engine->clip.y0 + 1;
  if (n <= 1 || rows < n || rows > (1 << 20)) return nullptr;
  const bool counted = rowsCounted_ && top == countTop_ && rows == countRows_;
  const size_t stride = counted ? rowStride_ : size_t(rows) + 1;
  const int arrays = counted ? rowArrays_ : n;
  const int32_t count = faceOrder.Count();
  const NFaceOrderEntry* e = faceOrder.storage;  // in the order listed: the sums need no other
  if (!counted) rowWork_.assign(stride * size_t(n), 0);
  if (!counted)
    EnginePool().Run(n, [&](int r) {
      int64_t* diff = &rowWork_[stride * size_t(r)];
      const int32_t b = int32_t(int64_t(count) * r / n),
                    end = int32_t(int64_t(count) * (r + 1) / n);
      for (int32_t i = b; i < end; ++i) {
        if (e[i].top > e[i].bottom) continue;
        const int64_t first = std::max<int64_t>(int64_t(e[i].top) - top, 0);
        const int64_t last = std::min<int64_t>(int64_t(e[i].bottom) - top, rows - 1);
        if (first > last) continue;
        ++diff[first];
        --diff[last + 1];
      }
    });
  // Work per row: one for the row itself, plus the faces covering it.
  std::vector<int64_t>& work = rowWork_;
  int64_t total = 0, covering = 0;
  for (int32_t y = 0; y < rows; ++y) {
    for (int r = 0; r < arrays; ++r) covering += work[stride * size_t(r) + size_t(y)];
    work[size_t(y)] = 1 + covering;  // row y's own slot in range 0 is no longer needed
    total += work[size_t(y)];
  }
  bandRows_.assign(size_t(n) + 1, 0);
  bandRows_[size_t(n)] = rows;
  int64_t sum = 0;
  int32_t y = 0;
  for (int i = 1; i < n; ++i) {
    const int64_t goal = total * i / n;
    while (y < rows && sum + work[size_t(y)] <= goal) sum += work[size_t(y++)];
    // At least one row per band, and room for one row in each band after this one.
    int32_t at = std::max(y, bandRows_[size_t(i - 1)] + 1);
    at = std::min(at, rows - (n - i));
    while (y < at) sum += work[size_t(y++)];
    bandRows_[size_t(i)] = at;
  }
  return bandRows_.data();
}

int NVectorSystem::SplitIntoBands(int bands) {
  // Each band's items, in list order, so that a band reads only the faces it draws rather
  // than all the items. Ranges of the order go to lists of their own, one per band, which the
  // band then draws one range after the other: the order one pass would give.
  const int32_t top = engine->Band(0)->clip.y0;
  const int32_t rows = engine->Band(bands - 1)->clip.y1 - top + 1;
  bandOfRow_.resize(size_t(rows));
  for (int b = 0; b < bands; ++b) {
    const NRect32& c = engine->Band(b)->clip;
    for (int32_t y = c.y0; y <= c.y1; ++y) bandOfRow_[size_t(y - top)] = uint16_t(b);
  }
  const uint64_t* order = faceOrder.DrawOrder();
  const NFaceOrderEntry* entries = faceOrder.storage;
  const size_t count = size_t(faceOrder.DrawCount());
  const int parts = bands;
  const bool kept = rowsKept_ && rows_;
  bandItems_.resize(size_t(parts) * size_t(bands));
  EnginePool().Run(parts, [&](int r) {
    std::vector<uint32_t>* out = &bandItems_[size_t(r) * size_t(bands)];
    for (int k = 0; k < bands; ++k) out[k].clear();
    const size_t b = count * size_t(r) / size_t(parts), end = count * size_t(r + 1) / size_t(parts);
    constexpr size_t kAhead = 16;
    for (size_t i = b; i < end; ++i) {
      if (i + kAhead < end && (order[i + kAhead] & NFaceOrderList::kMarkDraws)) {
        const uint32_t at = NFaceOrderList::IndexOf(order[i + kAhead]);
        if (kept)
          __builtin_prefetch(&rows_[at]);
        else
          __builtin_prefetch(&entries[at]);
      }
      const uint32_t item = uint32_t(order[i]);
      if (!(item & NFaceOrderList::kMarkDraws)) continue;
      int32_t xTop, xBottom;
      if (kept) {
        const uint32_t packed = rows_[item & NFaceOrderList::kIndexMask];
        xTop = int32_t(packed >> 16), xBottom = int32_t(packed & 0xFFFF);
      } else {
        const NFaceOrderEntry& x = entries[item & NFaceOrderList::kIndexMask];
        xTop = x.top, xBottom = x.bottom;
      }
      if (xBottom < top || xTop > top + rows - 1) continue;
      const int first = xTop <= top ? 0 : bandOfRow_[size_t(xTop - top)];
      const int last = xBottom >= top + rows - 1 ? bands - 1 : bandOfRow_[size_t(xBottom - top)];
      for (int k = first; k <= last; ++k) out[k].push_back(item);
    }
  });
  return parts;
}

template <class Item>
void NVectorSystem::DrawItems(NRasterEngine* drawer, const Item* items, size_t n) const {
  // After sorting, faces are visited in depth order, all over memory. A face the engine draws
  // from its corners costs one record, fetched kDrawAhead drawing faces ahead (most items of
  // a large mesh draw nothing, so a distance in items would be too short for some frames and
  // too long for others); any other face that draws is fetched as the engine reads it: its
  // entry, then its record (a triangle's 48 bytes often span two cache lines), then its
  // vertices, each once the one before has arrived. Items of faces that draw nothing are
  // passed over without touching anything of theirs.
  constexpr size_t kDrawAhead = 16, kFaceAhead = 10, kVertexAhead = 5;
  constexpr uint32_t kDraws = NFaceOrderList::kMarkDraws, kHot = NFaceOrderList::kMarkHot;
  const Corners* corners = corners_.get();
  const NFaceOrderEntry* entries = faceOrder.storage;
  auto plain = [](uint32_t item) { return (item & (kDraws | kHot)) == kDraws; };
  size_t next = 0;  // the first item not yet looked at for fetching
  auto fetchOne = [&] {
    while (next < n) {
      const uint32_t ahead = uint32_t(items[next++]);
      if (ahead & kHot) {
        __builtin_prefetch(&corners[ahead & NFaceOrderList::kIndexMask]);
        return;
      }
      if (ahead & kDraws) {
        __builtin_prefetch(&entries[ahead & NFaceOrderList::kIndexMask]);
        return;
      }
    }
  };
  for (size_t k = 0; k < kDrawAhead; ++k) fetchOne();
  // Consecutive faces drawn from their corners go to the engine as one run (in painter's
  // order, as listed), so that it spends no call per face.
  constexpr size_t kRun = 64;
  uint32_t run[kRun];
  size_t inRun = 0;
  for (size_t i = 0; i < n; ++i) {
    const uint32_t item = uint32_t(items[i]);
    if (!(item & kDraws)) continue;
    fetchOne();
    if (item & kHot) {
      run[inRun++] = item & NFaceOrderList::kIndexMask;
      if (inRun == kRun) {
        drawer->DrawCornerRun(corners, run, inRun);
        inRun = 0;
      }
      continue;
    }
    if (inRun) {
      drawer->DrawCornerRun(corners, run, inRun);
      inRun = 0;
    }
    if (i + kFaceAhead < n && plain(uint32_t(items[i + kFaceAhead]))) {
      const char* f = reinterpret_cast<const char*>(
          entries[uint32_t(items[i + kFaceAhead]) & NFaceOrderList::kIndexMask].face);
      __builtin_prefetch(f);
      __builtin_prefetch(f + FaceRecordSize(3) - 1);
    }
    if (i + kVertexAhead < n && plain(uint32_t(items[i + kVertexAhead]))) {
      const NFace* f = entries[uint32_t(items[i + kVertexAhead]) & NFaceOrderList::kIndexMask].face;
      const int k3 = f->vertexCount < 3 ? f->vertexCount : 3;
      for (int k = 0; k < k3; ++k)
        if (const NVertex* p = f->vertices[k].vertex) {
          __builtin_prefetch(&p->screenX);
          __builtin_prefetch(&p->intensity);
        }
    }
    drawer->DrawFace(entries[item & NFaceOrderList::kIndexMask].face);
  }
  if (inRun) drawer->DrawCornerRun(corners, run, inRun);
}

[[gnu::always_inline]] inline void NVectorSystem::ReadCorners(Corners* out, const NFace* face,
                                                              const NVertex* a, const NVertex* b,
                                                              const NVertex* c) {
  ReadCorners(out, uint32_t(face->Colour()) | uint32_t(face->mode) << 8, a, b, c);
}

[[gnu::always_inline]] inline void NVectorSystem::ReadCorners(Corners* out, uint32_t colourMode,
                                                              const NVertex* a, const NVertex* b,
                                                              const NVertex* c) {
  // Field by field into the record: a record built aside and copied whole would be read back
  // before its narrow stores could be forwarded, a stall on every listed face.
  const NVertex* v[3] = {a, b, c};
  for (int k = 0; k < 3; ++k) {
    out->x[k] = v[k]->screenX;
    out->intensity[k] = v[k]->intensity;
    out->y[k] = int16_t(v[k]->screenY);  // RowsAndMarks made sure they fit
  }
  out->colour = uint8_t(colourMode);
  out->mode = uint8_t(colourMode >> 8);
}

void NVectorSystem::KeepRows(int32_t index, int32_t top, int32_t bottom) {
  if (!rowsKept_) return;
  if (!RowsRoom(index)) {
    rowsKept_ = false;  // the split reads the entries instead
    return;
  }
  rows_[size_t(index)] = PackedRows(top, bottom);
}

bool NVectorSystem::RowsRoom(int32_t index) {
  if (index < rowsCapacity_) return true;
  if (index < 0) return false;
  int64_t want = std::max<int64_t>(faceOrder.Capacity(), int64_t(index) + 1);
  want = std::max<int64_t>(want, int64_t(rowsCapacity_) * 2);
  want = std::min<int64_t>(want, NFaceOrderList::kMaxEntries);
  if (index >= want) return false;
  std::unique_ptr<uint32_t[]> grown(new (std::nothrow) uint32_t[size_t(want)]);
  if (!grown) return false;
  const int32_t used = std::min(faceOrder.Count(), rowsCapacity_);
  if (used > 0) std::memcpy(grown.get(), rows_.get(), sizeof(uint32_t) * size_t(used));
  rows_ = std::move(grown);
  rowsCapacity_ = int32_t(want);
  return true;
}

bool NVectorSystem::CornersRoom(int32_t index) {
  if (index < cornersCapacity_) return true;
  if (index < 0) return false;
  int64_t want = std::max<int64_t>(faceOrder.Capacity(), int64_t(index) + 1);
  want = std::max<int64_t>(want, int64_t(cornersCapacity_) * 2);
  want = std::min<int64_t>(want, NFaceOrderList::kMaxEntries);
  if (index >= want) return false;
  std::unique_ptr<Corners[]> grown(new (std::nothrow) Corners[size_t(want)]);
  if (!grown) return false;
  // The corners of this frame's entries so far; entries without them are never read.
  const int32_t used = std::min(faceOrder.Count(), cornersCapacity_);
  if (used > 0) std::memcpy(grown.get(), corners_.get(), sizeof(Corners) * size_t(used));
  corners_ = std::move(grown);
  cornersCapacity_ = int32_t(want);
  return true;
}

namespace {

// Meshes smaller than these are transformed and listed on one thread: below them the pool's
// start-up costs more than it saves.
constexpr uint32_t kParallelVertices = 16384;
constexpr uint32_t kParallelFaces = 16384;
// How many entries ahead the one-thread listing asks for the lines it will write, and the
// address of that entry of an array (computed as a number: it may lie past the array).
constexpr uintptr_t kWriteAhead = 16;
template <class T>
const void* Ahead(const T* array, int32_t at) {
  return reinterpret_cast<const void*>(reinterpret_cast<uintptr_t>(array) +
                                       (uintptr_t(uint32_t(at)) + kWriteAhead) * sizeof(T));
}
// Marks a face of a range that must be clipped at the near plane; the pipeline never appends
// keys below 3.
constexpr double kClipMarker = -1.0;

// The rows a listed face can write (top > bottom: none; faces of modes that do not keep to
// their corners' rows get every row) and its marks (face_order_list.h), from its mode's kind
// (modeKinds_) and the frame's rows drawTop .. drawBottom. kMarkHot comes with kMarkDraws for
// a mode the engine draws from corners whose rows top .. bottom + 1 fit 16 bits.
[[gnu::always_inline]] inline uint32_t RowsAndMarks(uint32_t kind, int32_t drawTop,
                                                    int32_t drawBottom, const NVertex* a,
                                                    const NVertex* b, const NVertex* c,
                                                    int32_t* top, int32_t* bottom) {
  *top = kAllRowsTop, *bottom = kAllRowsBottom;
  if ((kind & kKindRows) == NRasterEngine::kRowsTriangle) {
    const int32_t ya = a->screenY, yb = b->screenY, yc = c->screenY;
    *top = std::min(ya, std::min(yb, yc));
    const int32_t last = std::max(ya, std::max(yb, yc));
    *bottom = last > *top ? last - 1 : INT32_MIN;  // zero height draws nothing
  } else if ((kind & kKindRows) == NRasterEngine::kRowsNone) {
    *top = INT32_MAX, *bottom = INT32_MIN;
  }
  const bool draws = *top <= *bottom && *bottom >= drawTop && *top <= drawBottom;
  const bool corners = draws && (kind & kKindCorners) && *top >= INT16_MIN && *bottom < INT16_MAX;
  return (draws ? NFaceOrderList::kMarkDraws : 0) | (corners ? NFaceOrderList::kMarkHot : 0);
}

}  // namespace

[[gnu::always_inline]] inline void NVectorSystem::AppendFace(NFace* face, double key,
                                                             const NVertex* a, const NVertex* b,
                                                             const NVertex* c) {
  // The vertices are in the cache now, so this is where a face learns which rows it can write
  // and the engine's corners are read.
  int32_t top, bottom;
  uint32_t marks =
      RowsAndMarks(modeKinds_[face->mode], drawTop_, drawBottom_, a, b, c, &top, &bottom);
  const int32_t index = faceOrder.Count();
  if ((marks & NFaceOrderList::kMarkHot) && !CornersRoom(index)) marks &= ~NFaceOrderList::kMarkHot;
  if (!faceOrder.AppendMarked(face, key, top, bottom, marks)) return;
  if (marks & NFaceOrderList::kMarkHot) ReadCorners(&corners_[size_t(index)], face, a, b, c);
  if (marks & NFaceOrderList::kMarkDraws) KeepRows(index, top, bottom);
  CountRows(RowDiff(0), top, bottom);  // appending is serial
}

[[gnu::always_inline]] inline void NVectorSystem::PlaceFace(int32_t at, NFace* face, double key,
                                                            const NVertex* a, const NVertex* b,
                                                            const NVertex* c, bool hot,
                                                            bool keepRows, int64_t* rowDiff) {
  int32_t top, bottom;
  uint32_t marks =
      RowsAndMarks(modeKinds_[face->mode], drawTop_, drawBottom_, a, b, c, &top, &bottom);
  if (!hot) marks &= ~NFaceOrderList::kMarkHot;
  faceOrder.Place(at, NFaceOrderEntry{key, face, top, bottom}, marks);
  if (marks & NFaceOrderList::kMarkHot) ReadCorners(&corners_[size_t(at)], face, a, b, c);
  if (keepRows && (marks & NFaceOrderList::kMarkDraws)) rows_[size_t(at)] = PackedRows(top, bottom);
  CountRows(rowDiff, top, bottom);
}

void NVectorSystem::RenderMesh(NMeshObject* mesh, const Projection& p) {
  const uint32_t flags = mesh->flags;
  // Only meshes whose faces hold direct references can be walked; index form is passed over.
  if (!mesh->vertexArray || !mesh->faceArray) return;
  if (flags & (NVectorObject::kHide | NVectorObject::kVertexIndex)) return;
  if (!(flags & NVectorObject::kVertexAddress)) return;

  const NMatrix4 view = NMatrix4::CameraRelative(p.camera, mesh->worldMatrix);
  const NVector3 lightLocal = mesh->worldMatrix.RotateTransposed(p.light);
  const bool normals = flags & NVectorObject::kTransformNormals;
  const bool shading = flags & NVectorObject::kVertexShading;
  const bool culling = flags & NVectorObject::kBackCulling;
  // A large mesh is split into several ranges per thread, which the pool's threads claim as
  // they come free: ranges of equal size are not equal work (a face that draws costs more
  // than one of zero height), and a thread held up by another process delays only its share.
  const int threads = engine->bands;
  const int parts = threads > 1 ? threads * kRangesPerThread : 1;
  auto onPool = [&](auto&& task) { EnginePool().Run(parts, task, threads); };

  NVertex* const vertices = mesh->vertexArray->Vertices();
  auto transform = [&](uint32_t begin, uint32_t end) {
    const NVertexTransform t{view,        lightLocal,  p.centreX,   p.centreY, p.scaleX, p.scaleY,
                             p.distanceX, p.distanceY, chromeTable, normals,   shading};
    TransformVertices(vertices, begin, end, t);
  };
  const uint32_t vertexCount = mesh->vertexArray->count;
  const uint32_t faceCount = mesh->faceArray->count;
  // On one thread the vertices are transformed as the faces come to need them, a block at a
  // time: faces of a mesh mostly use vertices near each other in the array, so a face finds
  // its vertices still in the cache from their transform instead of fetching them again. Each
  // vertex is still transformed once, before any face reads it, and the rest after the walk.
  const bool alongFaces =
      (parts <= 1 || vertexCount < kParallelVertices) && (parts <= 1 || faceCount < kParallelFaces);
  uint32_t transformed = 0;
  if (!alongFaces) {
    if (parts > 1 && vertexCount >= kParallelVertices)
      onPool([&](int r) {
        transform(uint32_t(uint64_t(vertexCount) * uint32_t(r) / uint32_t(parts)),
                  uint32_t(uint64_t(vertexCount) * uint32_t(r + 1) / uint32_t(parts)));
      });
    else
      transform(0, vertexCount);
    transformed = vertexCount;
  }
  const uintptr_t arrayStart = reinterpret_cast<uintptr_t>(vertices);
  const uintptr_t arrayBytes = uintptr_t(vertexCount) * sizeof(NVertex);
  auto ready = [&](const NVertex* v) {
    const uintptr_t at = reinterpret_cast<uintptr_t>(v) - arrayStart;
    if (at >= arrayBytes) return;  // another mesh's vertex, or a clipped one
    const uint32_t index = uint32_t(at / sizeof(NVertex));
    if (index < transformed) return;
    constexpr uint32_t kBlock = 512;
    // Through the vertex after it too: a reference that is not a whole record's address
    // would read from both.
    const uint32_t to = std::min(vertexCount, std::max(index + 2, transformed + kBlock));
    transform(transformed, to);
    transformed = to;
  };

  // The faces of [face, face + count), handed to append(face, key, a, b, c) or, when they
  // cross the near plane, to clip(face, faces after it); the record after them, or null when a
  // damaged one ended the walk first.
  auto list = [&](NFace* face, uint32_t count, auto&& append, auto&& clip) -> NFace* {
    for (uint32_t i = 0; i < count; ++i, face = NextFace(face)) {
      // Each record's address comes from the size of the one before, so the processor cannot
      // run ahead to fetch the next records itself; fetched a kilobyte ahead (about twenty
      // triangles), they have arrived by the time the walk gets there. Past the array's end
      // this only touches nothing.
      __builtin_prefetch(reinterpret_cast<const void*>(reinterpret_cast<uintptr_t>(face) + 1024));
      if (face->size < kFaceHeaderSize) return nullptr;  // a damaged record would never advance
      if (face->vertexCount < 3) continue;
      const NVertex* a = face->vertices[0].vertex;
      const NVertex* b = face->vertices[1].vertex;
      const NVertex* c = face->vertices[2].vertex;
      if (!a || !b || !c) continue;
      // Addresses below the transformed ones are done or not this mesh's.
      const uintptr_t last =
          std::max(reinterpret_cast<uintptr_t>(a),
                   std::max(reinterpret_cast<uintptr_t>(b), reinterpret_cast<uintptr_t>(c)));
      if (last >= arrayStart + uintptr_t(transformed) * sizeof(NVertex)) {
        ready(a);
        ready(b);
        ready(c);
      }
      if (p.clip && !(a->camera.z >= NNearClipper::kNearZ && b->camera.z >= NNearClipper::kNearZ &&
                      c->camera.z >= NNearClipper::kNearZ)) {
        clip(face, count - i - 1);
        continue;
      }
      const double key = a->camera.z + b->camera.z + c->camera.z;
      if (!(key >= kMinimumKey)) continue;  // behind the camera, or not a number
      if (culling && IsBackFace(a, b, c)) continue;
      append(face, key, a, b, c);
    }
    return face;
  };
  auto appendHere = [&](NFace* f, double key, const NVertex* a, const NVertex* b,
                        const NVertex* c) { AppendFace(f, key, a, b, c); };
  auto clipHere = [&](NFace* f, uint32_t) { ClipAndAppend(f, p, culling); };

  if (parts <= 1 || faceCount < kParallelFaces) {
    // Room for every face is made once, and each listed face placed at the next index: no
    // growth test and no count kept in memory per face. A face to clip appends its parts at
    // the end, after which room is made again for the faces left.
    //
    // The arrays written are held here rather than read through the list and this object on
    // every face: the corner record's byte stores may alias anything, so the compiler would
    // load every member pointer again after each face. Where every entry before the room was
    // gathered for the drawing sort, the drawing items are gathered here too (the sort then
    // reads only them, not every item again).
    int32_t at = -1;
    bool hot = false, keepRows = false, gathering = false;
    NFaceOrderList::Placing arrays{};
    NFaceOrderList::Gathering gather;
    Corners* cornerStore = nullptr;
    uint32_t* rowStore = nullptr;
    int64_t* const rowDiff = RowDiff(0);
    auto endGathering = [&] {
      if (gathering) faceOrder.EndGathering(at, gather);
      gathering = false;
    };
    auto reserve = [&](uint32_t n) {
      at = n <= uint32_t(INT32_MAX) ? faceOrder.AppendRoom(int32_t(n)) : -1;
      if (at < 0 || n == 0) return;
      const int32_t last = at + int32_t(n) - 1;
      hot = CornersRoom(last);
      if (rowsKept_ && !RowsRoom(last)) rowsKept_ = false;
      keepRows = rowsKept_;
      arrays = faceOrder.Arrays();
      cornerStore = corners_.get();
      rowStore = rows_.get();
      gathering = gatherDrawing_ && faceOrder.StartGathering(at, &gather);
    };
    reserve(faceCount);
    const uint8_t* const kinds = modeKinds_;
    const int32_t drawTop = drawTop_, drawBottom = drawBottom_;
    list(
        mesh->faceArray->First(), faceCount,
        [&](NFace* f, double key, const NVertex* a, const NVertex* b, const NVertex* c) {
          if (at < 0) {  // no room could be made: each face appended on its own
            AppendFace(f, key, a, b, c);
            return;
          }
          // The corner record's colour and mode are taken in one word here: the mode kept
          // aside as a byte and read back as a word with the colour (what the compiler did)
          // waits for the byte to reach the cache.
          const uint32_t mode = f->mode;
          const uint32_t colourMode = uint32_t(f->Colour()) | mode << 8;
          int32_t top, bottom;
          uint32_t marks = RowsAndMarks(kinds[mode], drawTop, drawBottom, a, b, c, &top, &bottom);
          if (!hot) marks &= ~NFaceOrderList::kMarkHot;
          const bool draws = marks & NFaceOrderList::kMarkDraws;
          const bool corners = marks & NFaceOrderList::kMarkHot;
          const uint64_t item = NFaceOrderList::ItemOf(key, marks, uint32_t(at));
          const uint32_t low = NFaceOrderList::LowOf(key);
          // The lines of the two widest arrays are asked for ahead, for writing: a large mesh's
          // stores otherwise wait for each new line in turn and fill the store queue. Past the
          // room made this touches only lines of the arrays' spare capacity, or nothing.
          __builtin_prefetch(Ahead(arrays.entries, at), 1);
          __builtin_prefetch(Ahead(cornerStore, at), 1);
          arrays.entries[at] = NFaceOrderEntry{key, f, top, bottom};
          arrays.items[at] = item;
          arrays.low[at] = low;
          if (corners) ReadCorners(&cornerStore[size_t(at)], colourMode, a, b, c);
          if (keepRows && draws) rowStore[size_t(at)] = PackedRows(top, bottom);
          CountRows(rowDiff, top, bottom);
          if (gathering) {
            // Written always, kept only when it draws: no branch on the marks.
            gather.items[gather.count] = item;
            if (gather.low) gather.low[gather.count] = low;
            const uint32_t field = uint32_t(item >> 32);
            gather.lowest = draws && field < gather.lowest ? field : gather.lowest;
            gather.highest = draws && field > gather.highest ? field : gather.highest;
            gather.count += draws;
          }
          ++at;
        },
        [&](NFace* f, uint32_t left) {
          if (at >= 0) {
            endGathering();
            faceOrder.Truncate(at);
          }
          ClipAndAppend(f, p, culling);
          reserve(left);
        });
    if (at >= 0) {
      endGathering();
      faceOrder.Truncate(at);
    }
    if (transformed < vertexCount) transform(transformed, vertexCount);
    return;
  }
  // Ranges of faces on the pool; their results are joined in range order, so the order list
  // is the one a single thread makes. Records differ in size, so the ranges' first records are
  // found by one walk over the size fields (which also stops where a damaged record would, as
  // the single walk does). That walk is serial and reads every record: the starts found for a
  // face array are kept and used again while each range, walking its own records, arrives at
  // the next one's start (which proves them all, from the array's first record on); otherwise
  // the ranges are walked afresh and listed again.
  rangeStarts_.resize(size_t(parts) + 1);
  rangeWhole_.resize(size_t(parts));
  NFace* const firstFace = mesh->faceArray->First();
  auto walkStarts = [&] {
    NFace* face = firstFace;
    uint32_t walked = 0;
    for (int r = 0; r < parts; ++r) {
      const uint32_t end = uint32_t(uint64_t(faceCount) * uint32_t(r + 1) / uint32_t(parts));
      rangeStarts_[size_t(r)] = RangeStart{face, walked};
      for (; walked < end && face->size >= kFaceHeaderSize; ++walked) face = NextFace(face);
      if (walked < end) {  // a damaged record: the walk ends there, as the single one does
        for (int k = r + 1; k <= parts; ++k) rangeStarts_[size_t(k)] = RangeStart{face, walked};
        break;
      }
      rangeStarts_[size_t(r + 1)] = RangeStart{face, walked};
    }
    StartsHint* keep = nullptr;
    for (StartsHint& h : startsHints_)
      if (h.faces == mesh->faceArray) keep = &h;
    if (!keep && startsHints_.size() < kStartsHints) keep = &startsHints_.emplace_back();
    if (!keep) keep = &startsHints_[startsHints_.size() - 1];
    keep->faces = mesh->faceArray;
    keep->count = walked == faceCount ? faceCount : 0;  // no hint past a damaged record
    keep->starts = rangeStarts_;
  };
  bool hinted = false;
  for (const StartsHint& h : startsHints_)
    if (h.faces == mesh->faceArray && h.count == faceCount && faceCount &&
        h.starts.size() == size_t(parts) + 1 && h.starts[0].face == firstFace) {
      rangeStarts_ = h.starts;
      hinted = true;
    }
  if (!hinted) walkStarts();
  // After the ranges are listed: true when the starts listed from hold, else the ranges are
  // walked afresh for listing again.
  auto startsHeld = [&] {
    if (!hinted) return true;
    for (int r = 0; r < parts; ++r)
      if (!rangeWhole_[size_t(r)]) {
        walkStarts();
        hinted = false;
        rowsCounted_ = false;  // the faces listed so far may have been counted
        return false;
      }
    return true;
  };
  // Without culling each range lists straight into the order list, at the place its first face
  // would take if no face before it were dropped (a face gives at most one entry unless it is
  // clipped), and the gaps that dropped faces leave are closed afterwards, in range order. Each
  // range keeps its own position and stores its count once at the end: counters that sit side by
  // side would bounce one cache line between the threads on every face.
  if (!culling) {
    const int32_t first =
        faceCount <= uint32_t(INT32_MAX) ? faceOrder.AppendRoom(int32_t(faceCount)) : -1;
    if (first < 0) {  // the list cannot grow that far: what fits, in order
      list(mesh->faceArray->First(), faceCount, appendHere, clipHere);
      return;
    }
    const int32_t last = first + int32_t(faceCount) - 1;
    const bool hot = faceCount == 0 || CornersRoom(last);  // else every face draws from its record
    if (rowsKept_ && faceCount && !RowsRoom(last)) rowsKept_ = false;
    const bool keepRows = rowsKept_;
    rangeResults_.resize(size_t(parts));
    do
      onPool([&](int r) {
        const RangeStart from = rangeStarts_[size_t(r)];
        uint32_t count = rangeStarts_[size_t(r) + 1].index - from.index;
        if (r + 1 == parts) count = faceCount - from.index;  // up to a damaged record at most
        const int32_t base = first + int32_t(from.index);
        int32_t at = base;
        bool clipped = false;
        int64_t* const rowDiff = RowDiff(r);
        NFace* const stop = list(
            from.face, count,
            [&](NFace* f, double key, const NVertex* a, const NVertex* b, const NVertex* c) {
              if (!clipped) PlaceFace(at++, f, key, a, b, c, hot, keepRows, rowDiff);
            },
            // Clipping makes new faces in one store, in order: from here on one thread lists.
            [&](NFace*, uint32_t) { clipped = true; });
        rangeResults_[size_t(r)] = RangeResult{at - base, clipped};
        rangeWhole_[size_t(r)] = stop && stop == rangeStarts_[size_t(r) + 1].face;
      });
    while (!startsHeld());
    int32_t end = first;
    int serialFrom = parts;
    for (int r = 0; r < parts; ++r) {
      const RangeResult& out = rangeResults_[size_t(r)];
      const int32_t base = first + int32_t(rangeStarts_[size_t(r)].index);
      if (out.clipped) {
        serialFrom = r;
        break;
      }
      if (base != end) {
        faceOrder.MoveDown(base, end, out.size);
        if (hot)
          std::memmove(&corners_[size_t(end)], &corners_[size_t(base)],
                       sizeof(Corners) * size_t(out.size));
        if (keepRows)
          std::memmove(&rows_[size_t(end)], &rows_[size_t(base)],
                       sizeof(uint32_t) * size_t(out.size));
      }
      end += out.size;
    }
    faceOrder.Truncate(end);
    if (serialFrom < parts) {
      rowsCounted_ = false;  // the entries of the ranges listed again were counted
      const RangeStart from = rangeStarts_[size_t(serialFrom)];
      list(from.face, faceCount - from.index, appendHere, clipHere);
    }
    return;
  }
  // With culling about half the faces of a closed mesh are dropped, and closing the gaps they
  // would leave is a serial copy: each range lists into storage of its own instead (as above,
  // through its own pointer), and the lists are copied into the order list side by side.
  rangeLists_.resize(size_t(parts));
  std::atomic<bool> marked{false};
  do {
    for (int r = 0; r < parts; ++r) {
      RangeList& out = rangeLists_[size_t(r)];
      const uint32_t count =
          r + 1 == parts ? faceCount - rangeStarts_[size_t(r)].index
                         : rangeStarts_[size_t(r) + 1].index - rangeStarts_[size_t(r)].index;
      if (out.capacity < count) {
        out.data.reset(new (std::nothrow) NFaceOrderEntry[count]);
        out.marks.reset(new (std::nothrow) uint32_t[count]);
        out.corners.reset(new (std::nothrow) Corners[count]);
        const bool all = out.data && out.marks && out.corners;
        out.capacity = all ? count : 0;
        if (!all) {  // no memory for the ranges: one thread lists them all
          list(mesh->faceArray->First(), faceCount, appendHere, clipHere);
          return;
        }
      }
    }
    marked.store(false, std::memory_order_relaxed);
    onPool([&](int r) {
      RangeList& out = rangeLists_[size_t(r)];
      const RangeStart from = rangeStarts_[size_t(r)];
      uint32_t count = rangeStarts_[size_t(r) + 1].index - from.index;
      if (r + 1 == parts) count = faceCount - from.index;  // up to a damaged record at most
      NFaceOrderEntry* w = out.data.get();
      uint32_t* m = out.marks.get();
      Corners* k = out.corners.get();
      bool clipped = false;
      NFace* const stop = list(
          from.face, count,
          [&](NFace* f, double key, const NVertex* a, const NVertex* b, const NVertex* c) {
            int32_t top, bottom;
            const uint32_t marks =
                RowsAndMarks(modeKinds_[f->mode], drawTop_, drawBottom_, a, b, c, &top, &bottom);
            *w++ = NFaceOrderEntry{key, f, top, bottom};
            *m++ = marks;
            if (marks & NFaceOrderList::kMarkHot) ReadCorners(k++, f, a, b, c);
          },
          [&](NFace* f, uint32_t) {
            *w++ = NFaceOrderEntry{kClipMarker, f, 0, 0};
            *m++ = 0;
            clipped = true;
          });
      out.size = size_t(w - out.data.get());
      if (clipped) marked.store(true, std::memory_order_relaxed);
      rangeWhole_[size_t(r)] = stop && stop == rangeStarts_[size_t(r) + 1].face;
    });
  } while (!startsHeld());
  // Entries of the ranges in order, one at a time, with their corners.
  auto joinHere = [&] {
    for (int r = 0; r < parts; ++r) {
      const RangeList& out = rangeLists_[size_t(r)];
      const Corners* k = out.corners.get();
      for (size_t i = 0; i < out.size; ++i) {
        const NFaceOrderEntry& e = out.data[i];
        uint32_t marks = out.marks[i];
        if (e.key == kClipMarker) {
          ClipAndAppend(e.face, p, culling);
          continue;
        }
        const Corners* c = marks & NFaceOrderList::kMarkHot ? k++ : nullptr;
        const int32_t index = faceOrder.Count();
        if (c && !CornersRoom(index)) marks &= ~NFaceOrderList::kMarkHot;
        if (!faceOrder.AppendMarked(e.face, e.key, e.top, e.bottom, marks)) continue;
        if (marks & NFaceOrderList::kMarkHot) corners_[size_t(index)] = *c;
        if (marks & NFaceOrderList::kMarkDraws) KeepRows(index, e.top, e.bottom);
        CountRows(RowDiff(0), e.top, e.bottom);
      }
    }
  };
  if (marked.load(std::memory_order_relaxed)) {
    // Clipping makes new faces in one store: join in order on this thread.
    joinHere();
    return;
  }
  size_t total = 0;
  for (int r = 0; r < parts; ++r) total += rangeLists_[size_t(r)].size;
  const int32_t first = total <= size_t(INT32_MAX) ? faceOrder.AppendRoom(int32_t(total)) : -1;
  if (first < 0) {  // the list cannot grow that far: what fits, in order
    joinHere();
    return;
  }
  if (total && !CornersRoom(int32_t(size_t(first) + total - 1))) {
    // No room for the corners: every face is drawn from its records.
    for (int r = 0; r < parts; ++r) {
      RangeList& out = rangeLists_[size_t(r)];
      for (size_t i = 0; i < out.size; ++i) out.marks[i] &= ~NFaceOrderList::kMarkHot;
    }
  }
  if (rowsKept_ && total && !RowsRoom(int32_t(size_t(first) + total - 1))) rowsKept_ = false;
  const bool keepRows = rowsKept_;
  std::vector<size_t>& offsets = rangeOffsets_;
  offsets.assign(size_t(parts), size_t(first));
  for (int r = 1; r < parts; ++r)
    offsets[size_t(r)] = offsets[size_t(r - 1)] + rangeLists_[size_t(r - 1)].size;
  onPool([&](int r) {
    const RangeList& out = rangeLists_[size_t(r)];
    const Corners* k = out.corners.get();
    const size_t at = offsets[size_t(r)];
    int64_t* const rowDiff = RowDiff(r);
    for (size_t i = 0; i < out.size; ++i) {
      const uint32_t marks = out.marks[i];
      CountRows(rowDiff, out.data[i].top, out.data[i].bottom);
      faceOrder.Place(int32_t(at + i), out.data[i], marks);
      if (marks & NFaceOrderList::kMarkHot) corners_[at + i] = *k++;
      if (keepRows && (marks & NFaceOrderList::kMarkDraws))
        rows_[at + i] = PackedRows(out.data[i].top, out.data[i].bottom);
    }
  });
}

void NVectorSystem::ClipAndAppend(NFace* face, const Projection& p, bool culling) {
  // A face crossing the near plane (or wholly behind it, or not a number): its part in front,
  // if any, is drawn from new corners on the plane, never from a corner behind it.
  NFace* parts[2];
  const int n = clipper_->Clip(face, p.ForClipping(), parts);
  for (int k = 0; k < n; ++k) {
    const NVertex* a = parts[k]->vertices[0].vertex;
    const NVertex* b = parts[k]->vertices[1].vertex;
    const NVertex* c = parts[k]->vertices[2].vertex;
    if (culling && IsBackFace(a, b, c)) continue;
    AppendFace(parts[k], a->camera.z + b->camera.z + c->camera.z, a, b, c);
  }
}
