// NVectorSystem: the per-frame render pipeline. It turns the attached world into one picture:
// it walks the object tree, transforms every vertex of every drawable mesh into camera space,
// projects it to 16.16 screen coordinates, computes vertex intensities and chrome-map
// coordinates where a mesh asks for them, rejects faces behind the camera (depth sum below 3)
// and, on request, back faces (in screen space, after projection), sorts the rest far to near
// and hands them to the raster engine. Outside classic mode, faces crossing the near plane are
// clipped in camera space first (near_clip.h) and faces wholly behind it are dropped; faces
// wholly in front take the same path as in classic mode. The engine clips to the frame.
//
// Contract
// - Borrows the engine, the world and the frames; owns only its face order list, the chrome
//   table and the traversal stack (both reused every frame).
// - Init(engine) calls the engine's Init and fails (0) unless it gives 1, or when the order
//   list cannot be allocated. The other operations return 1 (RenderFrame: 1 when a frame was
//   drawn, 0 when there was nothing to draw into or the world was already being drawn).
// - World flag 0x80 is set while RenderFrame runs; a nested RenderFrame returns at once.
// - Choices for worlds that lack something: without a camera the frame is prepared and
//   finished (so it is cleared as the world asks) but no face is drawn; without a light the
//   light direction is the world x axis (where a light at rest points). AttachWorld hands
//   whatever selections exist to the engine, which keeps its table until it has both lights.
// - SetFrame with a frame of another pixel format than the engine had rebuilds the engine's
//   tables (UpdateTables), so the shade table always matches the frame.
// - Every double that becomes an integer is truncated toward zero and saturated to the
//   integer's range (non-numbers give 0), so no input makes a conversion undefined.
// - Drawing: a face the engine can draw from its three screen corners (the engine's
//   drawsCorners) gets a small corner record when it is listed, while its vertices are in the
//   cache, and the draw loop hands that record to DrawCorners; other faces go to DrawFace.
//   Faces that reach none of the frame's rows are listed but never fetched again, and outside
//   classic mode they are left out of the sort: after a frame faceOrder holds every listed
//   face in the order listed, and DrawOrder() the drawing ones in painter's order (Sort gives
//   the whole list's order; in classic mode the frame sorts the whole list). On one
//   thread a mesh's vertices are transformed as its faces first need them, a block at a time
//   (each once, before any face reads it), so that faces find them still in the cache.
// - Threads (SetThreads): with n > 1 the vertex transform and the face listing of large meshes
//   run in n ranges (joined in order), the sort's passes are split (order list), and the
//   engine draws n horizontal bands of about equal work, each with its own band engine
//   (raster_engine.h). Every stage gives the result of one thread and the faces are listed
//   in the same order, so pictures never depend on n; n = 1 is the single-threaded path.
#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

#include "core/knot.h"
#include "core/object.h"
#include "raster/corner_record.h"
#include "vector/face_order_list.h"

class NFrame;
class NRasterEngine;
class NVectorWorld;
class NMeshObject;
class NNearClipper;
struct NFace;
struct NVertex;
struct NVector3;

class NVectorSystem : public NObject {
 public:
  static constexpr int kChromeEntries = 1025;
  static constexpr int kMaxThreads = 256;

  NRasterEngine* engine = nullptr;
  NVectorWorld* world = nullptr;
  NFrame* target = nullptr;
  NFrame* second = nullptr;
  int32_t width = 0;
  int32_t height = 0;
  double aspect = 1.0;
  NFaceOrderList faceOrder;
  // Entry j: asin((j - 512) / 512) / pi * 2^23, truncated; built by Init.
  int32_t chromeTable[kChromeEntries] = {};

  NVectorSystem();
  ~NVectorSystem() override;
  char* DefaultName() override;  // "vector system"

  int Init(NRasterEngine* rasterEngine);
  int Shutdown();
  int AttachWorld(NVectorWorld* newWorld);
  int SetFrame(NFrame* targetFrame, NFrame* secondFrame = nullptr);
  int UpdateTables();
  int RenderFrame();

  // Threads a frame is drawn with: n >= 1 splits the work into n ranges and n horizontal bands
  // of rows run on the engine's worker pool (core/worker_pool.h), 1 being the single-threaded
  // path; 0 (the default) takes the pool's size (NERIX_THREADS, or the hardware's). The
  // picture is identical for every value. At most kMaxThreads. Returns the value now in
  // effect (at least 1).
  int SetThreads(int n);
  int Threads() const;

 private:
  using Knot = NKnot<NObject>;
  struct Projection;
  // What the engine's DrawCorners needs of a listed face (raster_engine.h), written when the
  // face is listed and read by the draw loop: half a cache line per face. Faces whose rows
  // do not fit 16 bits, and the texture mode (which needs texture coordinates too), are drawn
  // from their records instead.
  using Corners = raster::CornerRecord;
  static constexpr int kRangesPerThread = 4;  // ranges of a large mesh's transform and listing
  void RenderMesh(NMeshObject* mesh, const Projection& p);
  void ClipAndAppend(NFace* face, const Projection& p, bool culling);
  void AppendFace(NFace* face, double key, const NVertex* a, const NVertex* b, const NVertex* c);
  // Places a listed face at entry `at` of room made for it (AppendRoom), with its corners when
  // hot (room for them made too) and its rows when keepRows.
  void PlaceFace(int32_t at, NFace* face, double key, const NVertex* a, const NVertex* b,
                 const NVertex* c, bool hot, bool keepRows, int64_t* rowDiff);
  // The corners of a face the engine draws from them.
  static void ReadCorners(Corners* out, const NFace* face, const NVertex* a, const NVertex* b,
                          const NVertex* c);
  // As above, the face's colour in the low byte of colourMode and its mode in the next.
  static void ReadCorners(Corners* out, uint32_t colourMode, const NVertex* a, const NVertex* b,
                          const NVertex* c);
  // Room for the corners of entry `index`; false when there is no memory for it.
  bool CornersRoom(int32_t index);
  // Draws the listed faces of items[0, n) (order items, or their low words) with the engine.
  template <class Item>
  void DrawItems(NRasterEngine* drawer, const Item* items, size_t n) const;
  int threads_ = 0;
  // Per face mode, for the listing, made each frame: the rows its faces write and whether the
  // engine draws them from their corners (vector_system.cpp, RowsAndMarks).
  uint8_t modeKinds_[256] = {};
  bool gatherDrawing_ = false;  // whether this frame's listing gathers for SortDrawing
  // Rows of the frame the engine draws, for the marks of listed faces.
  int32_t drawTop_ = 0, drawBottom_ = -1;
  std::unique_ptr<Corners[]> corners_;  // entry i's at i, for entries marked kMarkHot
  int32_t cornersCapacity_ = 0;
  // For the split into bands, the rows of every marked entry clamped to the frame's, as two
  // 16-bit halves (top above bottom): a small table the split reads all over instead of the
  // entries. Kept only while a frame is drawn in bands and its rows fit.
  void KeepRows(int32_t index, int32_t top, int32_t bottom);
  bool RowsRoom(int32_t index);
  uint32_t PackedRows(int32_t top, int32_t bottom) const {
    top = top < drawTop_ ? drawTop_ : top;
    bottom = bottom > drawBottom_ ? drawBottom_ : bottom;
    return (uint32_t(top) << 16) | uint32_t(bottom);
  }
  std::unique_ptr<uint32_t[]> rows_;
  int32_t rowsCapacity_ = 0;
  bool rowsKept_ = false;
  // Face listing by ranges: the first record of each range, and (where faces are culled) each
  // range's entries with their marks and the corners of those marked kMarkHot, in order.
  struct RangeStart {
    NFace* face;
    uint32_t index;
  };
  std::vector<RangeStart> rangeStarts_;
  // What each range listed: its entries' count, and whether it met a face to clip (and
  // stopped listing there).
  struct alignas(64) RangeResult {
    int32_t size;
    bool clipped;
  };
  std::vector<RangeResult> rangeResults_;
  // Whether each range's walk ended at the next range's start.
  std::vector<uint8_t> rangeWhole_;
  // The range starts last found for a face array (a hint only: they are proven on use), for a
  // few arrays; count 0 where a damaged record ended the walk.
  struct StartsHint {
    const void* faces = nullptr;  // the mesh's face array
    uint32_t count = 0;
    std::vector<RangeStart> starts;
  };
  static constexpr size_t kStartsHints = 8;
  std::vector<StartsHint> startsHints_;
  struct alignas(64) RangeList {
    std::unique_ptr<NFaceOrderEntry[]> data;
    std::unique_ptr<uint32_t[]> marks;
    std::unique_ptr<Corners[]> corners;
    size_t capacity = 0;
    size_t size = 0;
  };
  std::vector<RangeList> rangeLists_;
  std::vector<size_t> rangeOffsets_;
  // Band rows of equal work for the engine's bands, and the per-row work they come from.
  const int32_t* BalancedBands();
  // The faces covering each row are counted as the faces are listed (their rows are at hand
  // then), into one difference array per listing range (range r's at r * rowStride_), so that
  // the balance needs no pass of its own over the entries. Null when the frame is not counted
  // this way (one band, or a listing that could not count each entry exactly once): the
  // balance then counts from the entries.
  void StartRowCount();
  int64_t* RowDiff(int range) {
    return rowsCounted_ ? &rowWork_[rowStride_ * size_t(range)] : nullptr;
  }
  void CountRows(int64_t* diff, int32_t top, int32_t bottom) const {
    if (!diff || top > bottom) return;
    const int64_t first = std::max<int64_t>(int64_t(top) - countTop_, 0);
    const int64_t last = std::min<int64_t>(int64_t(bottom) - countTop_, countRows_ - 1);
    if (first > last) return;
    ++diff[first];
    --diff[last + 1];
  }
  std::vector<int64_t> rowWork_;
  size_t rowStride_ = 0;
  int rowArrays_ = 0;  // one per listing range
  int32_t countTop_ = 0, countRows_ = 0;
  bool rowsCounted_ = false;
  std::vector<int32_t> bandRows_;
  // The items each band draws (SplitIntoBands): range r's for band b at r * bands + b, so
  // that band b draws those of every range in range order, and what it needs.
  int SplitIntoBands(int bands);
  std::vector<std::vector<uint32_t>> bandItems_;
  std::vector<uint16_t> bandOfRow_;
  std::vector<Knot*> stack_;               // pending child chains of the traversal
  std::unique_ptr<NNearClipper> clipper_;  // clipped faces of the frame being drawn
};
