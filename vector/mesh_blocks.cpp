#include "vector/mesh_blocks.h"

#include "vector/le_bytes.h"
#include "vector/mesh_arrays.h"

NFaceArray* ParseFaceBlock(const uint8_t* data, size_t length, uint32_t count, const char** error) {
  // First pass: validate every record and size the in-memory array.
  size_t offset = 0, wide = 0;
  uint32_t kept = 0;
  for (uint32_t i = 0; i < count; ++i) {
    if (length - offset < kFileFaceHeader) {
      *error = "face records run past their block";
      return nullptr;
    }
    const uint16_t size = le::Get16(data + offset);
    const uint8_t n = data[offset + 3];
    if (size != kFileFaceHeader + 2u * n) {
      *error = "face record length disagrees with its vertex count";
      return nullptr;
    }
    if (size > length - offset) {
      *error = "face records run past their block";
      return nullptr;
    }
    offset += size;
    if (n >= 3) wide += FaceRecordSize(n), ++kept;
  }
  if (offset != length) {
    *error = "face block is longer than its records";
    return nullptr;
  }
  NFaceArray* faces = NewFaceArray(kept, wide);
  if (!faces) {
    *error = "out of memory for faces";
    return nullptr;
  }
  NFace* f = faces->First();
  offset = 0;
  for (uint32_t i = 0; i < count; ++i) {
    le::ByteReader r(data + offset, length - offset);
    const uint16_t size = r.U16();
    offset += size;
    const uint8_t mode = r.U8();
    const uint8_t n = r.U8();
    if (n < 3) continue;  // record already checked; dropped
    f->mode = mode;
    f->vertexCount = n;
    f->size = static_cast<uint16_t>(FaceRecordSize(f->vertexCount));
    f->reserved = r.U8();
    f->phong = r.U8();
    f->colourWord = r.U16();
    f->normalX = r.I32();
    f->normalY = r.I32();
    f->normalZ = r.I32();
    f->plane = r.I32();
    for (unsigned k = 0; k < f->vertexCount; ++k) f->vertices[k].index = r.U16();
    f = NextFace(f);
  }
  return faces;
}

NVertexArray* ParseVertexBlock(const uint8_t* data, size_t length, uint32_t count,
                               const char** error) {
  if (length / kFileVertexSize != count || length % kFileVertexSize != 0) {
    *error = "vertex block length disagrees with the vertex count";
    return nullptr;
  }
  NVertexArray* a = NewVertexArray(count);
  if (!a) {
    *error = "out of memory for vertices";
    return nullptr;
  }
  le::ByteReader r(data, length);
  NVertex* v = a->Vertices();
  for (uint32_t i = 0; i < count; ++i) {
    v[i].position.x = r.Double();
    v[i].position.y = r.Double();
    v[i].position.z = r.Double();
    v[i].normal.x = r.Double();
    v[i].normal.y = r.Double();
    v[i].normal.z = r.Double();
    v[i].textureU = r.I32();
    v[i].textureV = r.I32();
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

bool EmitFaceBlock(const NFaceArray* faces, bool direct, const NVertexArray* vertices, uint8_t* out) {
  const uint32_t limit = vertices ? vertices->count : 0;
  le::ByteWriter w(out);
  const NFace* f = faces->First();
  for (uint32_t i = 0; i < faces->count; ++i, f = NextFace(f)) {
    w.U16(static_cast<uint16_t>(kFileFaceHeader + 2u * f->vertexCount));
    w.U8(f->mode);
    w.U8(f->vertexCount);
    w.U8(f->reserved);
    w.U8(f->phong);
    w.U16(f->colourWord);
    w.I32(f->normalX);
    w.I32(f->normalY);
    w.I32(f->normalZ);
    w.I32(f->plane);
    for (unsigned k = 0; k < f->vertexCount; ++k) {
      uint32_t index = direct ? (vertices ? RefIndex(f->vertices[k], true, vertices) : limit)
                              : f->vertices[k].index;
      // An index that does not name a vertex, or one that 16 bits cannot hold, would be saved
      // as a different vertex: refuse instead.
      if (index >= limit || index >= kMaxFileVertices) return false;
      w.U16(static_cast<uint16_t>(index));
    }
  }
  return true;
}

void EmitVertexBlock(const NVertexArray* vertices, uint8_t* out) {
  le::ByteWriter w(out);
  const NVertex* v = vertices->Vertices();
  for (uint32_t i = 0; i < vertices->count; ++i) {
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
