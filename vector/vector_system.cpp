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

namespace {

constexpr double kPi = 3.141592653589793;
constexpr double kIntensityOne = 268435456.0;  // 2^28
constexpr uint32_t kDrawingFlag = 0x80;
constexpr uint32_t kNoSortFlag = 0x02;
constexpr double kMinimumKey = 3.0;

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
  const int n = threads_ > 0 ? threads_ : EnginePool().Threads();
  return n < kMaxThreads ? n : kMaxThreads;
}

int NVectorSystem::UpdateTables() { return engine ? engine->UpdateTables() : 0; }

int32_t NVectorSystem::ChromeValue(double component) const {
  int64_t j = 512 + TruncSat64(component * 512.0);
  if (j < 0) j = 0;
  if (j > kChromeEntries - 1) j = kChromeEntries - 1;
  if (!(component == component)) j = 512;
  return chromeTable[j];
}

int NVectorSystem::RenderFrame() {
  if (!engine || !world || !target) return 0;
  if (world->flags & kDrawingFlag) return 0;
  world->flags |= kDrawingFlag;
  engine->bands = Threads();
  engine->BeginFrame();
  engine->PrepareFrame(world->flags);

  faceOrder.Reset();
  clipper_->Reset();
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
    if (!(world->flags & kNoSortFlag)) faceOrder.Sort(engine->bands);
    const int bands = engine->PrepareBands(BalancedBands());
    if (bands > 1) {
      // Each band draws, in list order, the faces that reach its rows, clipped to them:
      // painter's order holds within every band, so the picture is the one a single engine
      // draws.
      SplitIntoBands(bands);
      EnginePool().Run(bands, [&](int i) {
        const std::vector<NFace*>& faces = bandFaces_[size_t(i)];
        DrawFaces(engine->Band(i), faces.data(), faces.size());
      });
    } else {
      // Rows outside the frame are never drawn by the triangle fillers.
      int32_t rows = engine->height;
      if (target->height < rows) rows = target->height;
      DrawInOrder(engine, 0, rows - 1);
    }
  }

  engine->FinishFrame(world->flags);
  engine->EndFrame();
  world->flags &= ~kDrawingFlag;
  return 1;
}

const int32_t* NVectorSystem::BalancedBands() {
  // Bands of equal work rather than equal height: the rows of a frame are far from equally
  // busy (a model in the middle of the frame leaves the top and bottom nearly empty), and the
  // slowest band sets the frame's time. The work of a row is taken as the number of faces
  // that cover it, counted on the pool from the rows every entry carries.
  const int n = engine->bands;
  const int32_t top = engine->clip.y0, rows = engine->clip.y1 - engine->clip.y0 + 1;
  if (n <= 1 || rows < n || rows > (1 << 20)) return nullptr;
  const int32_t count = faceOrder.Count();
  const size_t stride = size_t(rows) + 1;
  rowWork_.assign(stride * size_t(n), 0);
  const NFaceOrderEntry* e = faceOrder.begin();
  EnginePool().Run(n, [&](int r) {
    int64_t* diff = &rowWork_[stride * size_t(r)];
    const int32_t b = int32_t(int64_t(count) * r / n), end = int32_t(int64_t(count) * (r + 1) / n);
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
    for (int r = 0; r < n; ++r) covering += work[stride * size_t(r) + size_t(y)];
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

void NVectorSystem::SplitIntoBands(int bands) {
  // Each band's faces, in list order, so that a band reads only the faces it draws rather
  // than all the entries. Ranges of the list are counted and then copied on the pool: range
  // r's faces of band b follow those of the ranges before it, as one pass would place them.
  const int32_t top = engine->Band(0)->clip.y0;
  const int32_t rows = engine->Band(bands - 1)->clip.y1 - top + 1;
  bandOfRow_.resize(size_t(rows));
  for (int b = 0; b < bands; ++b) {
    const NRect32& c = engine->Band(b)->clip;
    for (int32_t y = c.y0; y <= c.y1; ++y) bandOfRow_[size_t(y - top)] = uint16_t(b);
  }
  const NFaceOrderEntry* e = faceOrder.begin();
  const int32_t count = faceOrder.Count();
  const int parts = bands;
  // The bands an entry reaches: [*first, *last], none when first > last.
  auto reach = [&](const NFaceOrderEntry& x, int* first, int* last) {
    if (x.top > x.bottom || x.bottom < top || x.top > top + rows - 1) {
      *first = 1, *last = 0;
      return;
    }
    *first = x.top <= top ? 0 : bandOfRow_[size_t(x.top - top)];
    *last = x.bottom >= top + rows - 1 ? bands - 1 : bandOfRow_[size_t(x.bottom - top)];
  };
  auto range = [&](int r, int32_t* b, int32_t* end) {
    *b = int32_t(int64_t(count) * r / parts);
    *end = int32_t(int64_t(count) * (r + 1) / parts);
  };
  bandCounts_.assign(size_t(parts) * size_t(bands), 0);
  // Counters on each thread's own stack (rows of bandCounts_ share cache lines).
  constexpr int kLocalBands = kMaxThreads;
  EnginePool().Run(parts, [&](int r) {
    size_t c[kLocalBands] = {};
    int32_t b, end;
    range(r, &b, &end);
    for (int32_t i = b; i < end; ++i) {
      int first, last;
      reach(e[i], &first, &last);
      for (int k = first; k <= last; ++k) ++c[k];
    }
    std::copy(c, c + bands, &bandCounts_[size_t(r) * size_t(bands)]);
  });
  bandFaces_.resize(size_t(bands));
  for (int k = 0; k < bands; ++k) {
    size_t sum = 0;
    for (int r = 0; r < parts; ++r) {
      size_t& c = bandCounts_[size_t(r) * size_t(bands) + size_t(k)];
      const size_t here = c;
      c = sum;
      sum += here;
    }
    bandFaces_[size_t(k)].resize(sum);
  }
  EnginePool().Run(parts, [&](int r) {
    size_t c[kLocalBands];
    NFace** out[kLocalBands];
    std::copy(&bandCounts_[size_t(r) * size_t(bands)], &bandCounts_[size_t(r + 1) * size_t(bands)],
              c);
    for (int k = 0; k < bands; ++k) out[k] = bandFaces_[size_t(k)].data();
    int32_t b, end;
    range(r, &b, &end);
    for (int32_t i = b; i < end; ++i) {
      int first, last;
      reach(e[i], &first, &last);
      for (int k = first; k <= last; ++k) out[k][c[k]++] = e[i].face;
    }
  });
}

void NVectorSystem::DrawFaces(NRasterEngine* drawer, NFace* const* faces, size_t n) const {
  // As DrawInOrder, for a list of faces that all draw.
  constexpr size_t kFaceAhead = 32, kVertexAhead = 16;
  for (size_t i = 0; i < n; ++i) {
    if (i + kFaceAhead < n) {
      const char* f = reinterpret_cast<const char*>(faces[i + kFaceAhead]);
      __builtin_prefetch(f);
      __builtin_prefetch(f + FaceRecordSize(3) - 1);
    }
    if (i + kVertexAhead < n) {
      const NFace* f = faces[i + kVertexAhead];
      const int k3 = f->vertexCount < 3 ? f->vertexCount : 3;
      for (int k = 0; k < k3; ++k)
        if (const NVertex* v = f->vertices[k].vertex) {
          __builtin_prefetch(&v->screenX);
          __builtin_prefetch(&v->intensity);
        }
    }
    drawer->DrawFace(faces[i]);
  }
}

void NVectorSystem::DrawInOrder(NRasterEngine* drawer, int32_t top, int32_t bottom) const {
  // After sorting, faces and their vertices are visited in depth order, all over memory:
  // the face records (a triangle's 48 bytes often span two cache lines) are fetched kFaceAhead
  // entries ahead and, once they have arrived, their vertices kVertexAhead entries ahead, so
  // the engine finds both in the cache. Entries whose rows miss top..bottom (faces that draw
  // nothing there) are passed over without touching their records.
  constexpr int32_t kFaceAhead = 32, kVertexAhead = 16;
  const NFaceOrderEntry* e = faceOrder.begin();
  const int32_t n = faceOrder.Count();
  auto wanted = [&](const NFaceOrderEntry& x) { return x.top <= bottom && x.bottom >= top; };
  for (int32_t i = 0; i < n; ++i) {
    if (i + kFaceAhead < n && wanted(e[i + kFaceAhead])) {
      const char* f = reinterpret_cast<const char*>(e[i + kFaceAhead].face);
      __builtin_prefetch(f);
      __builtin_prefetch(f + FaceRecordSize(3) - 1);
    }
    if (i + kVertexAhead < n && wanted(e[i + kVertexAhead])) {
      const NFace* f = e[i + kVertexAhead].face;
      const int count = f->vertexCount < 3 ? f->vertexCount : 3;
      for (int k = 0; k < count; ++k)
        if (const NVertex* v = f->vertices[k].vertex) {
          __builtin_prefetch(&v->screenX);
          __builtin_prefetch(&v->intensity);
        }
    }
    if (wanted(e[i])) drawer->DrawFace(e[i].face);
  }
}

namespace {

// Meshes smaller than these are transformed and listed on one thread: below them the pool's
// start-up costs more than it saves.
constexpr uint32_t kParallelVertices = 16384;
constexpr uint32_t kParallelFaces = 16384;
// Marks a face of a range that must be clipped at the near plane; the pipeline never appends
// keys below 3.
constexpr double kClipMarker = -1.0;

// The rows of a face as the order list keeps them (face_order_list.h).
void RowsOf(const NRasterEngine* engine, const NFace* face, const NVertex* a, const NVertex* b,
            const NVertex* c, int32_t* top, int32_t* bottom) {
  *top = kAllRowsTop, *bottom = kAllRowsBottom;
  const int rows = face->mode < raster::kDispatchEntries ? int(engine->faceRows[face->mode])
                                                         : int(NRasterEngine::kRowsNone);
  if (rows == NRasterEngine::kRowsTriangle) {
    const int32_t ya = a->screenY, yb = b->screenY, yc = c->screenY;
    *top = std::min(ya, std::min(yb, yc));
    const int32_t last = std::max(ya, std::max(yb, yc));
    *bottom = last > *top ? last - 1 : INT32_MIN;  // zero height draws nothing
  } else if (rows == NRasterEngine::kRowsNone) {
    *top = INT32_MAX, *bottom = INT32_MIN;
  }
}

}  // namespace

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
  const int parts = engine->bands;

  NVertex* const vertices = mesh->vertexArray->Vertices();
  auto transform = [&](uint32_t begin, uint32_t end) {
    NVertex* v = vertices + begin;
    for (uint32_t i = begin; i < end; ++i, ++v) {
      const NVector3 c = view.TransformPoint(v->position);
      v->camera = c;
      if (normals) {
        const NVector3 cn = view.RotateDirection(v->normal);
        v->cameraNormal = cn;
        v->chromeU = ChromeValue(cn.x);
        v->chromeV = ChromeValue(cn.y);
      }
      if (shading) {
        const int64_t lit = TruncSat64(Dot(lightLocal, v->normal) * kIntensityOne);
        v->intensity = Sat32(AddSat(lit, int64_t(1) << 28));
      }
      if (c.z > 0) {
        v->screenX = Sat32(AddSat(TruncSat64(c.x * p.scaleX / (c.z + p.distanceX)), p.centreX));
        v->screenY = Sat32(AddSat(TruncSat64(c.y * p.scaleY / (c.z + p.distanceY)), p.centreY));
      }
    }
  };
  const uint32_t vertexCount = mesh->vertexArray->count;
  if (parts > 1 && vertexCount >= kParallelVertices)
    EnginePool().Run(parts, [&](int r) {
      transform(uint32_t(uint64_t(vertexCount) * uint32_t(r) / uint32_t(parts)),
                uint32_t(uint64_t(vertexCount) * uint32_t(r + 1) / uint32_t(parts)));
    });
  else
    transform(0, vertexCount);

  // The faces of [face, face + count), handed to append(face, key, a, b, c) or, when they
  // cross the near plane, to clip(face). Returns the face after the last one walked.
  auto list = [&](NFace* face, uint32_t count, auto&& append, auto&& clip) {
    for (uint32_t i = 0; i < count; ++i, face = NextFace(face)) {
      if (face->size < kFaceHeaderSize) break;  // a damaged record would never advance
      if (face->vertexCount < 3) continue;
      const NVertex* a = face->vertices[0].vertex;
      const NVertex* b = face->vertices[1].vertex;
      const NVertex* c = face->vertices[2].vertex;
      if (!a || !b || !c) continue;
      if (p.clip && !(a->camera.z >= NNearClipper::kNearZ && b->camera.z >= NNearClipper::kNearZ &&
                      c->camera.z >= NNearClipper::kNearZ)) {
        clip(face);
        continue;
      }
      const double key = a->camera.z + b->camera.z + c->camera.z;
      if (!(key >= kMinimumKey)) continue;  // behind the camera, or not a number
      if (culling && IsBackFace(a, b, c)) continue;
      append(face, key, a, b, c);
    }
  };
  auto appendHere = [&](NFace* f, double key, const NVertex* a, const NVertex* b,
                        const NVertex* c) { AppendFace(f, key, a, b, c); };
  auto clipHere = [&](NFace* f) { ClipAndAppend(f, p, culling); };

  const uint32_t faceCount = mesh->faceArray->count;
  if (parts <= 1 || faceCount < kParallelFaces) {
    list(mesh->faceArray->First(), faceCount, appendHere, clipHere);
    return;
  }
  // Ranges of faces on the pool, each into its own list; the lists are joined in range order,
  // so the order list is the one a single thread makes. Records differ in size, so the
  // ranges' first records are found by one walk over the size fields (which also stops where
  // a damaged record would, as the single walk does).
  rangeStarts_.resize(size_t(parts) + 1);
  rangeLists_.resize(size_t(parts));
  NFace* face = mesh->faceArray->First();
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
  // Each range writes through its own pointer into storage of its own, and its count is
  // stored once at the end: counters that sit side by side would bounce one cache line
  // between the threads on every face.
  for (int r = 0; r < parts; ++r) {
    RangeList& out = rangeLists_[size_t(r)];
    const uint32_t count = r + 1 == parts
                               ? faceCount - rangeStarts_[size_t(r)].index
                               : rangeStarts_[size_t(r) + 1].index - rangeStarts_[size_t(r)].index;
    if (out.capacity < count) {
      out.data.reset(new (std::nothrow) NFaceOrderEntry[count]);
      out.capacity = out.data ? count : 0;
      if (!out.data) {  // no memory for the ranges: one thread lists them all
        list(mesh->faceArray->First(), faceCount, appendHere, clipHere);
        return;
      }
    }
  }
  std::atomic<bool> marked{false};
  EnginePool().Run(parts, [&](int r) {
    RangeList& out = rangeLists_[size_t(r)];
    const RangeStart from = rangeStarts_[size_t(r)];
    uint32_t count = rangeStarts_[size_t(r) + 1].index - from.index;
    if (r + 1 == parts) count = faceCount - from.index;  // up to a damaged record at most
    NFaceOrderEntry* w = out.data.get();
    bool clipped = false;
    list(
        from.face, count,
        [&](NFace* f, double key, const NVertex* a, const NVertex* b, const NVertex* c) {
          int32_t top, bottom;
          RowsOf(engine, f, a, b, c, &top, &bottom);
          *w++ = NFaceOrderEntry{key, f, top, bottom};
        },
        [&](NFace* f) {
          *w++ = NFaceOrderEntry{kClipMarker, f, 0, 0};
          clipped = true;
        });
    out.size = size_t(w - out.data.get());
    if (clipped) marked.store(true, std::memory_order_relaxed);
  });
  if (marked.load(std::memory_order_relaxed)) {
    // Clipping makes new faces in one store: join in order on this thread.
    for (int r = 0; r < parts; ++r) {
      const RangeList& out = rangeLists_[size_t(r)];
      for (size_t i = 0; i < out.size; ++i) {
        const NFaceOrderEntry& e = out.data[i];
        if (e.key == kClipMarker)
          ClipAndAppend(e.face, p, culling);
        else
          faceOrder.Append(e.face, e.key, e.top, e.bottom);
      }
    }
    return;
  }
  size_t total = 0;
  for (int r = 0; r < parts; ++r) total += rangeLists_[size_t(r)].size;
  NFaceOrderEntry* room =
      total <= size_t(INT32_MAX) ? faceOrder.AppendRoom(int32_t(total)) : nullptr;
  if (!room) {  // the list cannot grow that far: what fits, in order
    for (int r = 0; r < parts; ++r) {
      const RangeList& out = rangeLists_[size_t(r)];
      for (size_t i = 0; i < out.size; ++i)
        faceOrder.Append(out.data[i].face, out.data[i].key, out.data[i].top, out.data[i].bottom);
    }
    return;
  }
  std::vector<size_t>& offsets = rangeOffsets_;
  offsets.assign(size_t(parts), 0);
  for (int r = 1; r < parts; ++r)
    offsets[size_t(r)] = offsets[size_t(r - 1)] + rangeLists_[size_t(r - 1)].size;
  EnginePool().Run(parts, [&](int r) {
    const RangeList& out = rangeLists_[size_t(r)];
    if (out.size)
      std::memcpy(room + offsets[size_t(r)], out.data.get(), out.size * sizeof(NFaceOrderEntry));
  });
}

void NVectorSystem::AppendFace(NFace* face, double key, const NVertex* a, const NVertex* b,
                               const NVertex* c) {
  // The vertices are in the cache now, so this is where a face learns which rows it can write.
  int32_t top, bottom;
  RowsOf(engine, face, a, b, c, &top, &bottom);
  faceOrder.Append(face, key, top, bottom);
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
