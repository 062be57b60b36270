#include "vector/mesh_arrays.h"

#include <cmath>
#include <sys/mman.h>

#include <cstdlib>
#include <cstring>

namespace {
// Arrays of large meshes (a million faces take 56 MB) are filled right after they are made:
// on 4 KB pages the first touches fault one page at a time, which cost more than loading the
// records. Such arrays are aligned to 2 MB and asked to use huge pages, then cleared in one go.
constexpr size_t kHugePage = size_t(2) << 20;
constexpr size_t kHugeArray = size_t(8) << 20;

// zero: clear the block; otherwise the caller writes every byte of it, and clearing first
// would only double the traffic through fresh memory.
void* NewBlock(size_t header, size_t elementSize, uint64_t elements, bool zero) {
  if (elements > (SIZE_MAX - header - kHugePage) / elementSize) return nullptr;
  const size_t bytes = header + elementSize * elements;
  if (bytes < kHugeArray) return zero ? std::calloc(1, bytes) : std::malloc(bytes ? bytes : 1);
  const size_t rounded = (bytes + kHugePage - 1) & ~(kHugePage - 1);
  void* block = std::aligned_alloc(kHugePage, rounded);
  if (!block) return nullptr;
  madvise(block, rounded, MADV_HUGEPAGE);  // a hint: without huge pages the array still works
  if (zero) std::memset(block, 0, bytes);
  return block;
}
void* ZeroBlock(size_t header, size_t elementSize, uint64_t elements) {
  return NewBlock(header, elementSize, elements, true);
}
}  // namespace

NVertexArray* NewVertexArray(uint32_t count) {
  auto* a = static_cast<NVertexArray*>(ZeroBlock(sizeof(NVertexArray), sizeof(NVertex), count));
  if (a) a->count = count;
  return a;
}

NVertexArray* NewUnfilledVertexArray(uint32_t count) {
  auto* a =
      static_cast<NVertexArray*>(NewBlock(sizeof(NVertexArray), sizeof(NVertex), count, false));
  if (a) a->count = count, a->reserved = 0;
  return a;
}

NFaceArray* NewUnfilledFaceArray(uint32_t count, size_t recordBytes) {
  auto* a = static_cast<NFaceArray*>(NewBlock(sizeof(NFaceArray), 1, recordBytes, false));
  if (a) a->count = count, a->reserved = 0;
  return a;
}

NFaceArray* NewFaceArray(uint32_t count, size_t recordBytes) {
  auto* a = static_cast<NFaceArray*>(ZeroBlock(sizeof(NFaceArray), 1, recordBytes));
  if (a) a->count = count;
  return a;
}

NFaceArray* NewTriangleArray(uint32_t count) {
  constexpr size_t kTriangle = FaceRecordSize(3);
  if (count > (SIZE_MAX - sizeof(NFaceArray)) / kTriangle) return nullptr;
  NFaceArray* a = NewFaceArray(count, kTriangle * count);
  if (!a) return nullptr;
  NFace* f = a->First();
  for (uint32_t i = 0; i < count; ++i, f = NextFace(f)) {
    f->size = kTriangle;
    f->vertexCount = 3;
  }
  return a;
}

void FreeMeshArray(void* array) { std::free(array); }

int FacesToDirect(NFaceArray* faces, NVertexArray* vertices) {
  if (!faces) return 1;
  const uint32_t limit = vertices ? vertices->count : 0;
  NVertex* base = vertices ? vertices->Vertices() : nullptr;
  // One pass that converts as it checks; a bad index takes the converted part back.
  NFace* f = faces->First();
  for (uint32_t i = 0; i < faces->count; ++i, f = NextFace(f)) {
    for (unsigned k = 0; k < f->vertexCount; ++k) {
      const uint32_t index = f->vertices[k].index;
      if (index >= limit) {
        for (unsigned j = 0; j < k; ++j)
          f->vertices[j].index = static_cast<uint32_t>(f->vertices[j].vertex - base);
        NFace* g = faces->First();
        for (uint32_t h = 0; h < i; ++h, g = NextFace(g))
          for (unsigned j = 0; j < g->vertexCount; ++j)
            g->vertices[j].index = static_cast<uint32_t>(g->vertices[j].vertex - base);
        return 0;
      }
      f->vertices[k].vertex = base + index;
    }
  }
  return 1;
}

int32_t TruncToInt32(double value) {
  if (!(value == value)) return 0;
  if (value >= 2147483647.0) return INT32_MAX;
  if (value <= -2147483648.0) return INT32_MIN;
  return static_cast<int32_t>(value);
}

void InitFaceAndVertexNormals(NFaceArray* faces, NVertexArray* vertices) {
  NVertex* v = vertices->Vertices();
  for (uint32_t i = 0; i < vertices->count; ++i) v[i].normal = NVector3(0, 0, 0);
  NFace* f = faces->First();
  for (uint32_t i = 0; i < faces->count; ++i, f = NextFace(f)) {
    if (f->vertexCount <= 2) continue;
    const NVector3& a = f->vertices[0].vertex->position;
    const NVector3& b = f->vertices[1].vertex->position;
    const NVector3& c = f->vertices[2].vertex->position;
    NVector3 n = Cross(a - b, c - b).Normalized();
    f->normalX = TruncToInt32(n.x * 16384.0);
    f->normalY = TruncToInt32(n.y * 16384.0);
    f->normalZ = TruncToInt32(n.z * 16384.0);
    f->plane = TruncToInt32(-Dot(a, n) * 268435456.0);
    // A degenerate face (repeated or collinear corners) has no direction: adding its NaN normal
    // would spoil the normals of every vertex it touches, so it adds nothing.
    if (!std::isfinite(n.x) || !std::isfinite(n.y) || !std::isfinite(n.z)) continue;
    for (unsigned k = 0; k < f->vertexCount; ++k) f->vertices[k].vertex->normal += n;
  }
  // A vertex that no face touches normalizes the zero vector and keeps its non-finite normal.
  for (uint32_t i = 0; i < vertices->count; ++i) v[i].normal = v[i].normal.Normalized();
}

NFaceArray* TriangulateFaces(const NFaceArray* faces) {
  uint64_t triangles = 0;
  const NFace* f = faces->First();
  for (uint32_t i = 0; i < faces->count; ++i, f = NextFace(f))
    if (f->vertexCount >= 3) triangles += f->vertexCount - 2u;
  if (triangles > UINT32_MAX) return nullptr;
  constexpr size_t kTriangle = FaceRecordSize(3);
  if (triangles > (SIZE_MAX - sizeof(NFaceArray)) / kTriangle) return nullptr;
  NFaceArray* out = NewFaceArray(static_cast<uint32_t>(triangles), kTriangle * triangles);
  if (!out) return nullptr;
  // One pass that writes every byte of each new record.
  NFace* t = out->First();
  f = faces->First();
  for (uint32_t i = 0; i < faces->count; ++i, f = NextFace(f)) {
    for (unsigned k = 0; k + 2 < f->vertexCount; ++k) {
      t->size = static_cast<uint16_t>(kTriangle);
      t->mode = f->mode;
      t->vertexCount = 3;
      t->reserved = f->reserved;
      t->phong = f->phong;
      t->colourWord = f->colourWord;
      t->normalX = f->normalX;
      t->normalY = f->normalY;
      t->normalZ = f->normalZ;
      t->plane = f->plane;
      t->vertices[0] = f->vertices[0];
      t->vertices[1] = f->vertices[k + 1];
      t->vertices[2] = f->vertices[k + 2];
      t = reinterpret_cast<NFace*>(reinterpret_cast<char*>(t) + kTriangle);
    }
  }
  return out;
}

bool VertexBox(const NVertexArray* vertices, double box[6]) {
  if (!vertices || vertices->count == 0) {
    for (int i = 0; i < 6; ++i) box[i] = 0.0;
    return false;
  }
  const NVertex* v = vertices->Vertices();
  double lo[3] = {v[0].position.x, v[0].position.y, v[0].position.z};
  double hi[3] = {lo[0], lo[1], lo[2]};
  for (uint32_t i = 0; i < vertices->count; ++i) {
    const double c[3] = {v[i].position.x, v[i].position.y, v[i].position.z};
    for (int a = 0; a < 3; ++a) {
      if (!(hi[a] >= c[a])) hi[a] = c[a];
      if (lo[a] > c[a]) lo[a] = c[a];
    }
  }
  for (int a = 0; a < 3; ++a) box[a] = lo[a], box[3 + a] = hi[a];
  return true;
}
