#include "vector/mesh_blocks.h"

#if defined(__x86_64__) && !defined(__SANITIZE_ADDRESS__)
#include <immintrin.h>
#endif

#include <sys/mman.h>

#include <atomic>
#include <bit>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "bytes/le_bytes.h"
#include "bytes/memory_budget.h"
#include "core/worker_pool.h"
#include "persist/chunk_stream.h"
#include "vector/mesh_arrays.h"

namespace {

// Blocks from this size on are parsed by the engine's threads, in ranges of at least kRangeBytes.
constexpr size_t kParallelFrom = size_t(256) << 10;
constexpr size_t kRangeBytes = size_t(64) << 10;
constexpr size_t kMaxFileRecord = kFileFaceHeader + 2 * 255;

std::atomic<int> g_loadThreads{0};

// Loading is bound by memory traffic: past this many threads it gains nothing measurable, while
// every thread more is one more wake-up that the load waits for on a busy machine.
constexpr int kLoadThreadsMost = 8;

// work(r) for every r in 0 .. ranges - 1, on at most LoadThreads() threads that each take the
// next range until none is left: a thread that starts late finds less to do rather than
// holding the others up with a share fixed in advance.
template <class Work>
void RunRanges(int ranges, Work&& work) {
  const int threads = LoadThreads() < ranges ? LoadThreads() : ranges;
  std::atomic<int> next{0};
  EnginePool().Run(threads, [&](int) {
    for (int r = next.fetch_add(1, std::memory_order_relaxed); r < ranges;
         r = next.fetch_add(1, std::memory_order_relaxed))
      work(r);
  });
}

// How many ranges a block of `length` bytes is parsed in: 1 for one thread or a small block.
int RangesFor(size_t length) {
  const int threads = LoadThreads();
  if (threads < 2 || length < kParallelFrom) return 1;
  const size_t most = length / kRangeBytes;
  const size_t wanted = size_t(threads) * 4;  // several per thread evens out a busy machine
  return static_cast<int>(wanted < most ? wanted : most);
}

// The parsers write each array once and do not read it back while loading. On x86-64 their
// 8-byte words go past the caches (non-temporal stores): a fresh page's lines are then not
// fetched before being overwritten, which would add a read of every byte to the two writes
// (the system's clearing and ours) that fresh memory costs anyway. Elsewhere, plain stores.
// The words are little-endian, as the host is where the fast form is used. The address sanitizer
// does not see such stores, so its builds take the plain ones and check every write.
#if defined(__x86_64__) && !defined(__SANITIZE_ADDRESS__)
constexpr bool kStreamStores = true;
inline void StoreWord(uint8_t* to, uint64_t word) {
  _mm_stream_si64(reinterpret_cast<long long*>(to), static_cast<long long>(word));
}
// The streamed words are seen by other threads only after this.
inline void StoresDone() { _mm_sfence(); }
#else
constexpr bool kStreamStores = false;
inline void StoreWord(uint8_t* to, uint64_t word) { std::memcpy(to, &word, 8); }
inline void StoresDone() {}
#endif
inline uint64_t LoadWord(const uint8_t* from) {
  uint64_t word;
  std::memcpy(&word, from, 8);
  return word;
}

static_assert(sizeof(NVertex) == 128 && offsetof(NVertex, textureU) == 120 &&
                  offsetof(NVertex, camera) == 48,
              "the streamed vertex words follow the record's layout");

// One record of n references at p, widened into out with streamed words; false at an index not
// below limit (index form when base is null).
inline bool StreamFace(const uint8_t* p, unsigned n, uint8_t* out, const NVertex* base,
                       uint32_t limit) {
  const uint64_t sizeAndFlags = (LoadWord(p) & ~uint64_t{0xFFFF}) | FaceRecordSize(n);
  StoreWord(out, sizeAndFlags);
  StoreWord(out + 8, LoadWord(p + 8));
  StoreWord(out + 16, LoadWord(p + 16));
  const uint8_t* refs = p + kFileFaceHeader;
  out += kFaceHeaderSize;
  if (base) {
    for (unsigned k = 0; k < n; ++k) {
      const uint32_t index = le::Get16(refs + 2 * k);
      if (index >= limit) return false;
      StoreWord(out + 8 * k, reinterpret_cast<uintptr_t>(base + index));
    }
  } else {
    for (unsigned k = 0; k < n; ++k) StoreWord(out + 8 * k, le::Get16(refs + 2 * k));
  }
  return true;
}

// One vertex in file form at p into out: position and normal, zeros, texture coordinates.
inline void StreamVertex(const uint8_t* p, uint8_t* out) {
  for (int k = 0; k < 6; ++k) StoreWord(out + 8 * k, LoadWord(p + 8 * k));
  for (int k = 6; k < 15; ++k) StoreWord(out + 8 * k, 0);
  StoreWord(out + 120, LoadWord(p + 48));
}

// One record's header in file form into f (size in memory); its references follow.
inline void WidenHeader(const uint8_t* p, uint8_t n, NFace* f) {
  f->size = static_cast<uint16_t>(FaceRecordSize(n));
  f->mode = p[2];
  f->vertexCount = n;
  f->reserved = p[4];
  f->phong = p[5];
  f->colourWord = le::Get16(p + 6);
  f->normalX = static_cast<int32_t>(le::Get32(p + 8));
  f->normalY = static_cast<int32_t>(le::Get32(p + 12));
  f->normalZ = static_cast<int32_t>(le::Get32(p + 16));
  f->plane = static_cast<int32_t>(le::Get32(p + 20));
}

// The references of one record: addresses of their vertices when base is given (false at an
// index not below limit), else indices.
inline bool WidenReferences(const uint8_t* refs, unsigned n, NFace* f, NVertex* base,
                            uint32_t limit) {
  if (base) {
    for (unsigned k = 0; k < n; ++k) {
      const uint32_t index = le::Get16(refs + 2 * k);
      if (index >= limit) return false;
      f->vertices[k].vertex = base + index;
    }
  } else {
    for (unsigned k = 0; k < n; ++k) {
      NVertexRef ref;
      ref.vertex = nullptr;  // all eight bytes defined
      ref.index = le::Get16(refs + 2 * k);
      f->vertices[k] = ref;
    }
  }
  return true;
}

// One record of n references at p into out, in the fastest form the processor has; false at an
// index not below limit.
inline bool WidenFace(const uint8_t* p, uint8_t n, uint8_t* out, NVertex* base, uint32_t limit) {
  if (kStreamStores) return StreamFace(p, n, out, base, limit);
  NFace* f = reinterpret_cast<NFace*>(out);
  WidenHeader(p, n, f);
  return WidenReferences(p + kFileFaceHeader, n, f, base, limit);
}

// The reference parser: one pass that checks each record in order and writes every byte of its
// wide form; the first fault met gives the reason. Null when the block is refused.
const char* ParseFacesInOrder(const uint8_t* data, size_t length, uint32_t count, NFaceArray* faces,
                              size_t wide, NVertexArray* vertices) {
  const uint32_t limit = vertices ? vertices->count : 0;
  NVertex* base = vertices ? vertices->Vertices() : nullptr;
  const uint8_t* p = data;
  const uint8_t* const end = data + length;
  uint8_t* out = reinterpret_cast<uint8_t*>(faces->First());
  uint8_t* const outEnd = out + wide;
  for (uint32_t i = 0; i < count; ++i) {
    if (end - p < static_cast<ptrdiff_t>(kFileFaceHeader))
      return "face records run past their block";
    const uint16_t size = le::Get16(p);
    const uint8_t n = p[3];
    if (size != kFileFaceHeader + 2u * n)
      return "face record length disagrees with its vertex count";
    const size_t memory = FaceRecordSize(n);
    if (size > static_cast<size_t>(end - p) || memory > static_cast<size_t>(outEnd - out))
      return "face records run past their block";
    if (!WidenFace(p, n, out, base, limit)) return "face refers to a vertex past the vertex count";
    p += size;
    out += memory;
  }
  return p != end ? "face block is longer than its records" : nullptr;
}

// The parallel parser splits the block at byte offsets, but records vary in length, so where a
// range's first record starts is not known without walking every record before it. Each range
// therefore guesses its start (the first offset from which a few records follow one another
// consistently) and walks its records to the first one that starts in the next range. The walks
// are then chained in order: range 0 starts at the block's start, so a range whose guess equals
// its predecessor's end walked true records; a range whose guess was wrong (references can look
// like records) is walked again from that end on the calling thread. A fault met by a true walk,
// or a total that disagrees with the count, sends the block to the reference parser, which names
// the fault as it always did.
struct FaceRange {
  size_t start = 0;  // the first record walked
  size_t end = 0;    // where the walk left the range: the next range's first record
  uint32_t records = 0;
  bool sound = false;  // every record walked was consistent
};

// Whether a record that is consistent in itself starts at offset `at`.
inline bool RecordAt(const uint8_t* data, size_t length, size_t at) {
  if (length - at < kFileFaceHeader) return false;
  const size_t size = le::Get16(data + at);
  return size == kFileFaceHeader + 2u * data[at + 3] && size <= length - at;
}

// Whether `at` looks like a record start: the next few records (or all to the block's end) are
// consistent.
bool PlausibleStart(const uint8_t* data, size_t length, size_t at) {
  for (int k = 0; k < 8 && at != length; ++k) {
    if (!RecordAt(data, length, at)) return false;
    at += le::Get16(data + at);
  }
  return true;
}

// The records from `from` to the first one that starts at or past `to`.
void WalkFrom(const uint8_t* data, size_t length, size_t from, size_t to, FaceRange* range) {
  *range = FaceRange();
  range->start = from;
  size_t at = from;
  uint32_t records = 0;
  while (at < to) {
    if (!RecordAt(data, length, at)) return;
    // The walk is a chain of dependent loads: ask for the bytes a few lines ahead meanwhile.
    __builtin_prefetch(data + at + 1024);
    at += le::Get16(data + at);
    ++records;
  }
  range->end = at;
  range->records = records;
  range->sound = true;
}

// A guessed first record at or after `from`: a record starts within the largest record's length
// of any offset. None (the walk stays unsound) when nothing there looks like one.
void GuessAndWalk(const uint8_t* data, size_t length, size_t from, size_t to, FaceRange* range) {
  const size_t last = from + kMaxFileRecord < length ? from + kMaxFileRecord : length;
  size_t at = from;
  while (at < last && !PlausibleStart(data, length, at)) ++at;
  if (at < last) WalkFrom(data, length, at, to, range);
}

// What became of a block parsed in ranges: parsed; to be handed to the reference parser (a
// guess that did not hold, or a fault that the parser must name); or refused for an index.
enum class SplitResult { kParsed, kInOrder, kBadIndex };

SplitResult ParseFacesInRanges(const uint8_t* data, size_t length, uint32_t count,
                               NFaceArray* faces, size_t wide, NVertexArray* vertices, int ranges) {
  std::vector<FaceRange> walks(static_cast<size_t>(ranges));
  auto boundary = [&](int r) {
    return length / static_cast<size_t>(ranges) * static_cast<size_t>(r);
  };
  auto end = [&](int r) { return r + 1 == ranges ? length : boundary(r + 1); };
  RunRanges(ranges, [&](int r) {
    FaceRange* w = &walks[static_cast<size_t>(r)];
    if (r == 0)
      WalkFrom(data, length, 0, end(0), w);
    else
      GuessAndWalk(data, length, boundary(r), end(r), w);
  });
  // Chain the walks: each must start where the one before ended, and together they must hold
  // exactly the count's records and end with the block.
  std::vector<uint64_t> before(static_cast<size_t>(ranges));
  uint64_t records = 0;
  size_t expected = 0;
  for (int r = 0; r < ranges; ++r) {
    FaceRange& w = walks[static_cast<size_t>(r)];
    if (!w.sound || w.start != expected) WalkFrom(data, length, expected, end(r), &w);
    if (!w.sound) return SplitResult::kInOrder;
    before[static_cast<size_t>(r)] = records;
    records += w.records;
    expected = w.end;
  }
  if (expected != length || records != count) return SplitResult::kInOrder;
  // A record of n references takes 4 * (24 + 2n) - 72 bytes in memory: a range's records start
  // at 4 * (its file offset) - 72 * (the records before it).
  if (4 * length - 72 * records != wide) return SplitResult::kInOrder;
  const uint32_t limit = vertices ? vertices->count : 0;
  NVertex* base = vertices ? vertices->Vertices() : nullptr;
  uint8_t* const first = reinterpret_cast<uint8_t*>(faces->First());
  std::atomic<bool> badIndex{false};
  RunRanges(ranges, [&](int r) {
    const FaceRange& w = walks[static_cast<size_t>(r)];
    const uint8_t* p = data + w.start;
    uint8_t* out = first + 4 * w.start - 72 * before[static_cast<size_t>(r)];
    bool ok = true;
    for (uint32_t i = 0; i < w.records && ok; ++i) {
      const uint8_t n = p[3];
      ok = WidenFace(p, n, out, base, limit);
      p += kFileFaceHeader + 2u * n;
      out += FaceRecordSize(n);
    }
    StoresDone();
    if (!ok) badIndex.store(true, std::memory_order_relaxed);
  });
  return badIndex.load() ? SplitResult::kBadIndex : SplitResult::kParsed;
}

}  // namespace

void SetLoadThreads(int threads) {
  g_loadThreads.store(threads > 0 ? threads : 0, std::memory_order_relaxed);
}

int LoadThreads() {
  const int set = g_loadThreads.load(std::memory_order_relaxed);
  if (set > 0) return set;
  const int pool = EngineThreadCount();
  return pool < kLoadThreadsMost ? pool : kLoadThreadsMost;
}

void RunLoadTasks(int count, void (*task)(void* context, int i), void* context) {
  RunRanges(count, [task, context](int i) { task(context, i); });
}

NFaceArray* ParseFaceBlock(const uint8_t* data, size_t length, uint32_t count,
                           NVertexArray* vertices, const char** error) {
  // Every record has at least its header in the file: a count that the block cannot hold is
  // refused before anything is sized from it.
  if (count > length / kFileFaceHeader) {
    *error = "face records run past their block";
    return nullptr;
  }
  // A record of n references takes 24 + 2n bytes in the file and 24 + 8n in memory, so records
  // that fill the block take 4 * length - 72 * count bytes in memory; records that do not fill
  // it are refused below.
  const size_t wide = 4 * length - 72 * size_t{count};
  if (!FitsMemoryBudget(wide)) {
    *error = OverBudgetText("faces", wide);
    return nullptr;
  }
  NFaceArray* faces = NewUnfilledFaceArray(count, wide);
  if (!faces) {
    *error = "out of memory for faces";
    return nullptr;
  }
  const char* why = nullptr;
  const int ranges = RangesFor(length);
  SplitResult split = SplitResult::kInOrder;
  if (ranges > 1) split = ParseFacesInRanges(data, length, count, faces, wide, vertices, ranges);
  // With every record sound, the only fault left is an index, which the reference parser would
  // have named the same way.
  if (split == SplitResult::kBadIndex) why = "face refers to a vertex past the vertex count";
  if (split == SplitResult::kInOrder) {
    why = ParseFacesInOrder(data, length, count, faces, wide, vertices);
    StoresDone();
  }
  if (why) {
    FreeMeshArray(faces);
    *error = why;
    return nullptr;
  }
  return faces;
}

namespace {
void ParseVertices(const uint8_t* p, uint32_t count, NVertex* v) {
  if (kStreamStores) {
    uint8_t* out = reinterpret_cast<uint8_t*>(v);
    for (uint32_t i = 0; i < count; ++i, p += kFileVertexSize, out += sizeof(NVertex))
      StreamVertex(p, out);
    StoresDone();
    return;
  }
  for (uint32_t i = 0; i < count; ++i, p += kFileVertexSize) {
    NVertex vertex{};  // the fields the pipeline writes start at 0
    vertex.position = NVector3(le::GetDouble(p), le::GetDouble(p + 8), le::GetDouble(p + 16));
    vertex.normal = NVector3(le::GetDouble(p + 24), le::GetDouble(p + 32), le::GetDouble(p + 40));
    vertex.textureU = static_cast<int32_t>(le::Get32(p + 48));
    vertex.textureV = static_cast<int32_t>(le::Get32(p + 52));
    v[i] = vertex;
  }
}
}  // namespace

NVertexArray* ParseVertexBlock(const uint8_t* data, size_t length, uint32_t count,
                               const char** error) {
  // Bytes past the count's records are ignored, as in the other blocks.
  if (length / kFileVertexSize < count) {
    *error = "vertex block is shorter than the vertex count";
    return nullptr;
  }
  const uint64_t bytes = uint64_t(count) * sizeof(NVertex);
  if (!FitsMemoryBudget(bytes)) {
    *error = OverBudgetText("vertices", bytes);
    return nullptr;
  }
  NVertexArray* a = NewUnfilledVertexArray(count);
  if (!a) {
    *error = "out of memory for vertices";
    return nullptr;
  }
  NVertex* v = a->Vertices();
  // Records of one size: ranges of whole records, each filled (and its pages faulted in) by the
  // thread that parses it.
  const int ranges = RangesFor(size_t(count) * kFileVertexSize);
  const uint32_t per = count / static_cast<uint32_t>(ranges);
  RunRanges(ranges, [&](int r) {
    const uint32_t first = per * static_cast<uint32_t>(r);
    const uint32_t n = r + 1 == ranges ? count - first : per;
    ParseVertices(data + size_t(first) * kFileVertexSize, n, v + first);
  });
  return a;
}

size_t FaceBlockSize(const NFaceArray* faces) {
  size_t total = 0;
  const NFace* f = faces->First();
  for (uint32_t i = 0; i < faces->count; ++i, f = NextFace(f))
    total += kFileFaceHeader + 2u * f->vertexCount;
  return total;
}

NFaceBlockEmitter::NFaceBlockEmitter(const NFaceArray* faces, bool direct,
                                     const NVertexArray* vertices)
    : NFaceBlockEmitter(faces->First(), faces->count, direct, vertices) {}

NFaceBlockEmitter::NFaceBlockEmitter(const NFace* first, uint32_t count, bool direct,
                                     const NVertexArray* vertices)
    : next_(first),
      left_(count),
      direct_(direct),
      vertices_(vertices),
      limit_(vertices ? vertices->count : 0) {
  if (limit_ > kMaxFileVertices) limit_ = kMaxFileVertices;
}

namespace {
// One record's references as 16-bit indices; false at the first one that names no vertex
// or that 16 bits cannot hold (it would be saved as a different vertex).
template <bool kDirect>
bool PutIndices(const NFace* f, const NVertex* base, uint32_t limit, uint8_t* p) {
  for (unsigned k = 0; k < f->vertexCount; ++k, p += 2) {
    const uint32_t index =
        kDirect ? static_cast<uint32_t>(f->vertices[k].vertex - base) : f->vertices[k].index;
    if (index >= limit) return false;
    le::Put16(p, static_cast<uint16_t>(index));
  }
  return true;
}
}  // namespace

namespace {
// The file form of a record's header: the memory header's fields in the same order and widths,
// little-endian, with the size of the file record. On a little-endian host that is the memory
// header itself with its size replaced, copied as three words.
inline void PutFaceHeader(const NFace* f, size_t size, uint8_t* p) {
  if constexpr (std::endian::native == std::endian::little) {
    std::memcpy(p, f, kFileFaceHeader);
  } else {
    p[2] = f->mode;
    p[3] = f->vertexCount;
    p[4] = f->reserved;
    p[5] = f->phong;
    le::Put16(p + 6, f->colourWord);
    le::Put32(p + 8, static_cast<uint32_t>(f->normalX));
    le::Put32(p + 12, static_cast<uint32_t>(f->normalY));
    le::Put32(p + 16, static_cast<uint32_t>(f->normalZ));
    le::Put32(p + 20, static_cast<uint32_t>(f->plane));
  }
  le::Put16(p, static_cast<uint16_t>(size));
}

static_assert(offsetof(NFace, mode) == 2 && offsetof(NFace, vertexCount) == 3 &&
                  offsetof(NFace, reserved) == 4 && offsetof(NFace, phong) == 5 &&
                  offsetof(NFace, colourWord) == 6 && offsetof(NFace, normalX) == 8 &&
                  offsetof(NFace, plane) == 20,
              "the file header copies the memory header's layout");

// Whole records from *next while they fit before end; the bytes written, or -1 at a reference
// that cannot be saved. The reference form is fixed for the whole loop.
template <bool kDirect>
ptrdiff_t FillRecords(const NFace** next, uint32_t* left, const NVertex* base, uint32_t limit,
                      uint8_t* out, uint8_t* end) {
  uint8_t* p = out;
  const NFace* f = *next;
  while (*left) {
    const size_t size = kFileFaceHeader + 2u * f->vertexCount;
    if (size > static_cast<size_t>(end - p)) break;
    PutFaceHeader(f, size, p);
    if (!PutIndices<kDirect>(f, base, limit, p + kFileFaceHeader)) return -1;
    p += size;
    f = NextFace(f);
    --*left;
  }
  *next = f;
  return p - out;
}
}  // namespace

size_t NFaceBlockEmitter::Fill(uint8_t* out, size_t capacity) {
  if (failed_) return 0;
  // Without vertices no reference names anything: the limit is 0 and every face fails.
  const NVertex* base = vertices_ ? vertices_->Vertices() : nullptr;
  const ptrdiff_t n = direct_ && base
                          ? FillRecords<true>(&next_, &left_, base, limit_, out, out + capacity)
                          : FillRecords<false>(&next_, &left_, base, limit_, out, out + capacity);
  if (n < 0) {
    failed_ = true;
    return 0;
  }
  return static_cast<size_t>(n);
}

bool EmitFaceBlock(const NFaceArray* faces, bool direct, const NVertexArray* vertices,
                   uint8_t* out) {
  NFaceBlockEmitter e(faces, direct, vertices);
  e.Fill(out, FaceBlockSize(faces));
  return !e.failed();
}

void EmitVertices(const NVertexArray* vertices, uint32_t first, uint32_t count, uint8_t* out) {
  le::ByteWriter w(out);
  const NVertex* v = vertices->Vertices() + first;
  for (uint32_t i = 0; i < count; ++i) {
    w.Double(v[i].position.x);
    w.Double(v[i].position.y);
    w.Double(v[i].position.z);
    w.Double(v[i].normal.x);
    w.Double(v[i].normal.y);
    w.Double(v[i].normal.z);
    w.I32(v[i].textureU);
    w.I32(v[i].textureV);
  }
}

namespace {

// Saving: the plain path streams through a buffer of this size; blocks of at least
// kEncodeInParallelFrom bytes are encoded on several threads, in ranges of kEncodeRecords faces
// or kEncodeVertices vertices, and written in pieces of kWritePiece bytes (each a large write,
// and a step the chunk stream's write-behind can hand to the disk while the next is written).
constexpr size_t kStreamBuffer = size_t(256) << 10;
constexpr size_t kEncodeInParallelFrom = size_t(1) << 20;
constexpr uint32_t kEncodeRecords = 8192;
constexpr uint32_t kEncodeVertices = 8192;
constexpr size_t kWritePiece = size_t(4) << 20;
constexpr size_t kHugePage = size_t(2) << 20;

struct FreeEncoded {
  void operator()(uint8_t* p) const { std::free(p); }
};
using EncodedBlock = std::unique_ptr<uint8_t[], FreeEncoded>;

// A block's buffer, on huge pages where the system has them: the encoding threads then fault in
// a few large pages each rather than thousands of small ones. Null when memory runs short.
EncodedBlock NewEncodedBlock(size_t length) {
  const size_t rounded = (length + kHugePage - 1) & ~(kHugePage - 1);
  void* block = std::aligned_alloc(kHugePage, rounded ? rounded : kHugePage);
  if (block) madvise(block, rounded, MADV_HUGEPAGE);  // a hint: small pages work too
  return EncodedBlock(static_cast<uint8_t*>(block));
}

bool WriteInPieces(NChunkStream& s, const uint8_t* data, size_t length) {
  for (size_t at = 0; at < length; at += kWritePiece) {
    const uint32_t n = static_cast<uint32_t>(length - at < kWritePiece ? length - at : kWritePiece);
    if (s.WriteBytes(data + at, n) != n) return false;
  }
  return true;
}

int StreamFaceRecords(NChunkStream& s, const NFaceArray* faces, bool direct,
                      const NVertexArray* vertices) {
  NFaceBlockEmitter emitter(faces, direct, vertices);
  std::vector<uint8_t> buffer(kStreamBuffer);
  while (size_t n = emitter.Fill(buffer.data(), buffer.size()))
    if (s.WriteBytes(buffer.data(), static_cast<uint32_t>(n)) != n) return 0;
  return emitter.failed() ? 0 : 1;
}

// A range of faces to encode: its first record, how many, and where its bytes go in its window.
struct FaceEncodeRange {
  const NFace* first;
  uint32_t records;
  size_t at;
};

// Whole records of at most kWindowBytes in the file, in ranges of at most kEncodeRecords.
constexpr size_t kWindowBytes = size_t(4) << 20;
struct FaceWindow {
  std::vector<FaceEncodeRange> ranges;
  size_t bytes = 0;
};

// The next window's records from *next on (*left of them): records vary in length, so only a
// walk finds where each range starts, in memory and in the file.
void WalkWindow(const NFace** next, uint32_t* left, FaceWindow* w) {
  w->ranges.clear();
  w->bytes = 0;
  const NFace* f = *next;
  uint32_t inRange = 0;
  for (; *left; --*left, f = NextFace(f)) {
    const size_t size = kFileFaceHeader + 2u * f->vertexCount;
    if (w->bytes + size > kWindowBytes) break;
    if (inRange == 0) w->ranges.push_back({f, 0, w->bytes});
    // The walk is a chain of dependent loads: ask for the bytes a few lines ahead meanwhile.
    __builtin_prefetch(reinterpret_cast<const uint8_t*>(f) + 1024);
    w->bytes += size;
    ++w->ranges.back().records;
    if (++inRange == kEncodeRecords) inRange = 0;
  }
  *next = f;
}

}  // namespace

// A large block goes out window by window, in a pipeline of three steps that run side by side on
// the pool: while window k is written (one task), window k + 1 is encoded into the other of two
// buffers (a task per range) and window k + 2 is walked (one task). The tasks of a step depend on
// nothing else in it, so a pool that runs them one after another gives the same bytes.
int WriteFaceRecords(NChunkStream& s, const NFaceArray* faces, bool direct,
                     const NVertexArray* vertices) {
  // Every file record is at least its 24-byte header: fewer faces than this never make a
  // block worth the threads.
  if (LoadThreads() < 2 || faces->count < kEncodeInParallelFrom / kFileFaceHeader)
    return StreamFaceRecords(s, faces, direct, vertices);
  EncodedBlock buffers[2] = {NewEncodedBlock(kWindowBytes), NewEncodedBlock(kWindowBytes)};
  if (!buffers[0] || !buffers[1]) return StreamFaceRecords(s, faces, direct, vertices);
  FaceWindow windows[3];
  for (FaceWindow& w : windows)
    w.ranges.reserve(kWindowBytes / kFileFaceHeader / kEncodeRecords + 1);
  const NFace* next = faces->First();
  uint32_t left = faces->count;
  WalkWindow(&next, &left, &windows[0]);
  std::atomic<bool> failed{false};
  // Step k writes window k (none when k < 0), encodes window k + 1 and walks window k + 2.
  for (int k = -1; !failed.load(); ++k) {
    const FaceWindow* written = k >= 0 ? &windows[k % 3] : nullptr;
    if (written && written->bytes == 0) break;  // every window is out
    const FaceWindow& encoded = windows[(k + 1) % 3];
    FaceWindow* walked = &windows[(k + 2) % 3];
    const uint8_t* from = written ? buffers[k % 2].get() : nullptr;
    uint8_t* into = buffers[(k + 1) % 2].get();
    const int ranges = static_cast<int>(encoded.ranges.size());
    RunRanges(2 + ranges, [&](int item) {
      if (item == 0) {
        // Claimed first: the write, the longest task, starts at once.
        if (written && !WriteInPieces(s, from, written->bytes))
          failed.store(true, std::memory_order_relaxed);
      } else if (item == 1) {
        WalkWindow(&next, &left, walked);
      } else {
        const size_t r = static_cast<size_t>(item - 2);
        const FaceEncodeRange& range = encoded.ranges[r];
        const size_t end =
            r + 1 == encoded.ranges.size() ? encoded.bytes : encoded.ranges[r + 1].at;
        NFaceBlockEmitter emitter(range.first, range.records, direct, vertices);
        emitter.Fill(into + range.at, end - range.at);
        if (emitter.failed()) failed.store(true, std::memory_order_relaxed);
      }
    });
  }
  return failed.load() ? 0 : 1;
}

int WriteVertexRecords(NChunkStream& s, const NVertexArray* vertices) {
  const uint32_t count = vertices->count;
  const size_t total = size_t(count) * kFileVertexSize;
  EncodedBlock block;
  if (LoadThreads() > 1 && total >= kEncodeInParallelFrom) block = NewEncodedBlock(total);
  if (!block) {
    constexpr uint32_t kPerPiece = kStreamBuffer / kFileVertexSize;
    std::vector<uint8_t> buffer(kPerPiece * kFileVertexSize);
    for (uint32_t first = 0; first < count; first += kPerPiece) {
      const uint32_t n = count - first < kPerPiece ? count - first : kPerPiece;
      EmitVertices(vertices, first, n, buffer.data());
      const uint32_t bytes = static_cast<uint32_t>(n * kFileVertexSize);
      if (s.WriteBytes(buffer.data(), bytes) != bytes) return 0;
    }
    return 1;
  }
  const int ranges = static_cast<int>((count + kEncodeVertices - 1) / kEncodeVertices);
  RunRanges(ranges, [&](int r) {
    const uint32_t first = static_cast<uint32_t>(r) * kEncodeVertices;
    const uint32_t n = count - first < kEncodeVertices ? count - first : kEncodeVertices;
    EmitVertices(vertices, first, n, block.get() + size_t(first) * kFileVertexSize);
  });
  return WriteInPieces(s, block.get(), total) ? 1 : 0;
}
