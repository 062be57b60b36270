#include "vector/mesh_blocks.h"

#include "bytes/le_bytes.h"
#include "bytes/memory_budget.h"
#include "vector/mesh_arrays.h"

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
  // One pass that checks each record and writes every byte of its wide form.
  const uint32_t limit = vertices ? vertices->count : 0;
  NVertex* base = vertices ? vertices->Vertices() : nullptr;
  const uint8_t* p = data;
  const uint8_t* const end = data + length;
  uint8_t* out = reinterpret_cast<uint8_t*>(faces->First());
  uint8_t* const outEnd = out + wide;
  const char* why = nullptr;
  for (uint32_t i = 0; i < count && !why; ++i) {
    if (end - p < static_cast<ptrdiff_t>(kFileFaceHeader)) {
      why = "face records run past their block";
      break;
    }
    const uint16_t size = le::Get16(p);
    const uint8_t n = p[3];
    if (size != kFileFaceHeader + 2u * n) {
      why = "face record length disagrees with its vertex count";
      break;
    }
    const size_t memory = FaceRecordSize(n);
    if (size > static_cast<size_t>(end - p) || memory > static_cast<size_t>(outEnd - out)) {
      why = "face records run past their block";
      break;
    }
    NFace* f = reinterpret_cast<NFace*>(out);
    f->size = static_cast<uint16_t>(memory);
    f->mode = p[2];
    f->vertexCount = n;
    f->reserved = p[4];
    f->phong = p[5];
    f->colourWord = le::Get16(p + 6);
    f->normalX = static_cast<int32_t>(le::Get32(p + 8));
    f->normalY = static_cast<int32_t>(le::Get32(p + 12));
    f->normalZ = static_cast<int32_t>(le::Get32(p + 16));
    f->plane = static_cast<int32_t>(le::Get32(p + 20));
    const uint8_t* refs = p + kFileFaceHeader;
    if (base) {
      for (unsigned k = 0; k < n; ++k) {
        const uint32_t index = le::Get16(refs + 2 * k);
        if (index >= limit) {
          why = "face refers to a vertex past the vertex count";
          break;
        }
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
    p += size;
    out += memory;
  }
  if (!why && p != end) why = "face block is longer than its records";
  if (why) {
    FreeMeshArray(faces);
    *error = why;
    return nullptr;
  }
  return faces;
}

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
  const uint8_t* p = data;
  for (uint32_t i = 0; i < count; ++i, p += kFileVertexSize) {
    NVertex vertex{};  // the fields the pipeline writes start at 0
    vertex.position = NVector3(le::GetDouble(p), le::GetDouble(p + 8), le::GetDouble(p + 16));
    vertex.normal = NVector3(le::GetDouble(p + 24), le::GetDouble(p + 32), le::GetDouble(p + 40));
    vertex.textureU = static_cast<int32_t>(le::Get32(p + 48));
    vertex.textureV = static_cast<int32_t>(le::Get32(p + 52));
    v[i] = vertex;
  }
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
    : next_(faces->First()),
      left_(faces->count),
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

size_t NFaceBlockEmitter::Fill(uint8_t* out, size_t capacity) {
  if (failed_) return 0;
  uint8_t* p = out;
  uint8_t* const end = out + capacity;
  // Without vertices no reference names anything: the limit is 0 and every face fails.
  const NVertex* base = vertices_ ? vertices_->Vertices() : nullptr;
  const NFace* f = next_;
  while (left_) {
    const size_t size = kFileFaceHeader + 2u * f->vertexCount;
    if (size > static_cast<size_t>(end - p)) break;
    le::Put16(p, static_cast<uint16_t>(size));
    p[2] = f->mode;
    p[3] = f->vertexCount;
    p[4] = f->reserved;
    p[5] = f->phong;
    le::Put16(p + 6, f->colourWord);
    le::Put32(p + 8, static_cast<uint32_t>(f->normalX));
    le::Put32(p + 12, static_cast<uint32_t>(f->normalY));
    le::Put32(p + 16, static_cast<uint32_t>(f->normalZ));
    le::Put32(p + 20, static_cast<uint32_t>(f->plane));
    const bool ok = direct_ && base ? PutIndices<true>(f, base, limit_, p + kFileFaceHeader)
                                    : PutIndices<false>(f, base, limit_, p + kFileFaceHeader);
    if (!ok) {
      failed_ = true;
      return 0;
    }
    p += size;
    f = NextFace(f);
    --left_;
  }
  next_ = f;
  return static_cast<size_t>(p - out);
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
