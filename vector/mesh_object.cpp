/*
 * Keeps a mesh's face and vertex arrays, measures their bounding boxes, and saves and loads them
 * as nested chunks. A face refers to vertices either by index or by address, and two bits in flags
 * say which form holds. Addresses point into the current vertex array, so the faces go back to
 * indices before that array is released, and to addresses once both arrays are there. Reading
 * holds back the raw face block until the chunk loop ends, then parses it against the vertices; a
 * failed read leaves its reason in readError_ and the faces marked as index form.
 */
#include "vector/mesh_object.h"

#include <algorithm>
#include <memory>
#include <typeinfo>
#include <vector>

#include "bytes/le_bytes.h"
#include "persist/chunk_stream.h"
#include "vector/mesh_arrays.h"
#include "vector/mesh_blocks.h"

namespace {
// HEAD is used at two levels: directly in the mesh chunk it is the 172-byte header, inside FACE or
// VERT it is the 8-byte count. Only the nesting tells them apart.
constexpr FourCC kHead = MakeFourCC("HEAD");
constexpr FourCC kData = MakeFourCC("DATA");
constexpr FourCC kFace = MakeFourCC("FACE");
constexpr FourCC kVert = MakeFourCC("VERT");

// Count chunk of "FACE" and "VERT": int32 count, int32 0.
int WriteCount(NChunkStream& s, uint32_t count) {
  uint8_t b[8];
  le::Put32(b, count);
  le::Put32(b + 4, 0);
  // The chain stops at the first failure and gives 0. The readers refuse a count block of any size
  // but 8 bytes.
  return s.BeginChunk(kHead, NChunkStream::kNone) && s.WriteBlock(b, 8) == 8 && s.EndChunk();
}

// The "DATA" chunk of the faces. A plain chunk streams through a small buffer; a packed one
// needs the whole block for its one WriteBlock.
int WriteFaceData(NChunkStream& s, const NFaceArray* faces, bool direct,
                  const NVertexArray* vertices) {
  if (!s.BeginChunk(kData, 0)) return 0;
  NFaceBlockEmitter emitter(faces, direct, vertices);
  if (s.Current().kind == NChunkStream::kNone) {
    if (!WriteFaceRecords(s, faces, direct, vertices)) return 0;
  } else {
    const size_t total = FaceBlockSize(faces);
    // Keeps the cast to uint32_t below from cutting off the size given to WriteBlock.
    if (total > UINT32_MAX - 64) return 0;
    std::vector<uint8_t> bytes(total);
    // One Fill call is enough, because the buffer has exactly the size of all the records. If a
    // reference cannot be saved, nothing is written and the return below gives 0.
    emitter.Fill(bytes.data(), total);
    if (!emitter.failed() && s.WriteBlock(bytes.data(), static_cast<uint32_t>(total)) != total)
      return 0;
  }
  return !emitter.failed() && s.EndChunk();
}

int WriteVertexData(NChunkStream& s, const NVertexArray* vertices) {
  // At 56 bytes a vertex this lets through at most 76,695,843 vertices (4,294,967,208 bytes), so
  // the 32-bit total below cannot wrap. It is tested before the chunk is begun.
  if (vertices->count > (UINT32_MAX - 64) / kFileVertexSize) return 0;
  if (!s.BeginChunk(kData, 0)) return 0;
  if (s.Current().kind == NChunkStream::kNone) {
    if (!WriteVertexRecords(s, vertices)) return 0;
  } else {
    const uint32_t total = static_cast<uint32_t>(vertices->count * kFileVertexSize);
    std::vector<uint8_t> bytes(total);
    EmitVertexBlock(vertices, bytes.data());
    if (s.WriteBlock(bytes.data(), total) != total) return 0;
  }
  return s.EndChunk();
}
}  // namespace

NMeshObject::NMeshObject(Knot* parentKnot, FourCC objectTag)
    : NVectorObject(parentKnot, objectTag) {
  for (double& d : vertexBox) d = 0.0;
  for (double& d : chunkBox) d = 0.0;
  // With both bits clear, the zeros above do not count as a measured box.
  flags &= ~(kVertexBox | kChunkBox);
}

NMeshObject::NMeshObject(const char* objectName, FourCC objectTag)
    : NVectorObject(objectName, objectTag) {
  for (double& d : vertexBox) d = 0.0;
  for (double& d : chunkBox) d = 0.0;
  flags &= ~(kVertexBox | kChunkBox);
}

NMeshObject::~NMeshObject() { ReleaseAll(); }

char* NMeshObject::DefaultName() {
  SetName("mesh object");
  return name;
}

// Compares the exact dynamic type, so an object of a derived class gives null, as a null object
// does.
NMeshObject* NMeshObject::Exactly(Knot* object) {
  return object && typeid(*object) == typeid(NMeshObject) ? static_cast<NMeshObject*>(object)
                                                          : nullptr;
}

// Existing faces survive a change of vertices: they are taken back to indices first and can be
// resolved again with ToDirectReferences. The mesh keeps ownership of the returned array.
NVertexArray* NMeshObject::SetVertexCount(uint32_t count) {
  ReleaseVertices();
  vertexArray = NewVertexArray(count);
  return vertexArray;
}

NFaceArray* NMeshObject::SetTriangleCount(uint32_t count) {
  ReleaseFaces();
  faceArray = NewTriangleArray(count);
  // The new faces are to be filled with indices; ToDirectReferences turns them into addresses
  // later.
  flags = (flags & ~kVertexAddress) | kVertexIndex;
  return faceArray;
}

void NMeshObject::ReleaseVertices() {
  // Must come before the free: an address can be turned into an index only while the array it
  // points into exists.
  FacesToIndexForm();
  FreeMeshArray(vertexArray);
  vertexArray = nullptr;
}

void NMeshObject::ReleaseFaces() {
  FreeMeshArray(faceArray);
  faceArray = nullptr;
}

void NMeshObject::ReleaseAll() {
  ReleaseFaces();  // first: the vertices then have no references to take back to indices
  ReleaseVertices();
  flags &= ~(kVertexIndex | kVertexAddress);
}

// Rewrites each address as the position of its vertex in the array, so a reference to the fourth
// vertex becomes 3. If the faces are not direct or an array is missing, neither faces nor flags
// change.
void NMeshObject::FacesToIndexForm() {
  if (!(flags & kVertexAddress) || !faceArray || !vertexArray) return;
  NFace* f = faceArray->First();
  for (uint32_t i = 0; i < faceArray->count; ++i, f = NextFace(f))
    for (unsigned k = 0; k < f->vertexCount; ++k)
      f->vertices[k].index = RefIndex(f->vertices[k], true, vertexArray);
  flags = (flags & ~kVertexAddress) | kVertexIndex;
}

// Returns 1 also when there is nothing to convert, so success does not prove that the faces are
// direct; flags tells that. On 0 the flags still say index form.
int NMeshObject::ToDirectReferences() {
  if ((flags & kVertexAddress) || !faceArray || !vertexArray) return 1;
  if (!FacesToDirect(faceArray, vertexArray)) return 0;
  flags = (flags & ~kVertexIndex) | kVertexAddress;
  return 1;
}

int NMeshObject::InitNormals() {
  if (!faceArray || !vertexArray) return 1;
  // The faces must already be in direct form; call ToDirectReferences first. A mesh lacking either
  // array counts as done.
  if (!(flags & kVertexAddress)) return 0;
  InitFaceAndVertexNormals(faceArray, vertexArray);
  return 1;
}

int NMeshObject::MakeTriangles() {
  if (!faceArray) return 1;
  // The old faces are freed only after the new array exists, so a failure leaves the mesh as it
  // was.
  NFaceArray* triangles = TriangulateFaces(faceArray);
  if (!triangles) return 0;
  FreeMeshArray(faceArray);
  faceArray = triangles;
  return 1;
}

// Boxes hold the three minima, then the three maxima. vertexBox covers the mesh's own vertices;
// chunkBox also takes in child meshes, recursively. With own x from 0 to 2 and a child's from -1
// to 1, chunkBox gets x from -1 to 2. Child extents are compared as stored, with no position or
// rotation applied here.
int NMeshObject::InitBoundingBox() {
  if (VertexBox(vertexArray, vertexBox))
    flags |= kVertexBox | kChunkBox;
  else
    flags &= ~(kVertexBox | kChunkBox);
  for (int i = 0; i < 6; ++i) chunkBox[i] = vertexBox[i];
  for (Knot* child = firstChild; child; child = child->nextSibling) {
    NMeshObject* mesh = Exactly(child);
    if (!mesh) continue;  // other classes are skipped with their subtrees
    mesh->InitBoundingBox();
    if (!(mesh->flags & kChunkBox)) continue;
    if (flags & (kVertexBox | kChunkBox)) {
      for (int a = 0; a < 3; ++a) {
        if (mesh->chunkBox[a] < chunkBox[a]) chunkBox[a] = mesh->chunkBox[a];
        if (mesh->chunkBox[3 + a] > chunkBox[3 + a]) chunkBox[3 + a] = mesh->chunkBox[3 + a];
      }
    } else {
      // With no box so far, the values in chunkBox mean nothing, so the first child's box is
      // copied whole. kChunkBox is then set, and later children are merged into it.
      for (int i = 0; i < 6; ++i) chunkBox[i] = mesh->chunkBox[i];
    }
    flags |= kChunkBox;
  }
  return 1;
}

void NMeshObject::SetModeOfAllFaces(uint8_t mode) {
  if (!faceArray) return;
  NFace* f = faceArray->First();
  for (uint32_t i = 0; i < faceArray->count; ++i, f = NextFace(f)) f->mode = mode;
}

void NMeshObject::SetColourOfAllFaces(uint16_t value) {
  if (!faceArray) return;
  NFace* f = faceArray->First();
  // Replaces the low 14 bits and keeps the top two: a word of 0xC005 with value 0x4012 becomes
  // 0xC012.
  for (uint32_t i = 0; i < faceArray->count; ++i, f = NextFace(f))
    f->colourWord = static_cast<uint16_t>((f->colourWord & 0xC000) | (value & 0x3FFF));
}

// A mesh without faces gives 0, the same as a first face whose mode is 0; the three getters below
// do likewise.
int NMeshObject::FirstFaceMode() const {
  return faceArray && faceArray->count ? faceArray->First()->mode : 0;
}
int NMeshObject::FirstFaceColour() const {
  return faceArray && faceArray->count ? faceArray->First()->Colour() : 0;
}
int NMeshObject::FirstFaceTexture() const {
  return faceArray && faceArray->count ? faceArray->First()->Texture() : 0;
}
int NMeshObject::FirstFacePhong() const {
  return faceArray && faceArray->count ? faceArray->First()->phong : 0;
}

// Objects of other classes add nothing themselves, but a deep count still goes through their
// children, unlike InitBoundingBox. A null object is accepted only when deep is false.
uint64_t NMeshObject::VertexCount(Knot* object, bool deep) {
  NMeshObject* mesh = Exactly(object);
  uint64_t n = mesh ? mesh->OwnVertexCount() : 0;
  if (deep)
    for (Knot* child = object->firstChild; child; child = child->nextSibling)
      n += VertexCount(child, true);
  return n;
}

uint64_t NMeshObject::FaceCount(Knot* object, bool deep) {
  NMeshObject* mesh = Exactly(object);
  uint64_t n = mesh ? mesh->OwnFaceCount() : 0;
  if (deep)
    for (Knot* child = object->firstChild; child; child = child->nextSibling)
      n += FaceCount(child, true);
  return n;
}

// Writes the header, then FACE, then VERT, inside one chunk of the given tag. Empty arrays get no
// chunk at all. A return of 0 can leave chunks begun but not ended in the stream.
int NMeshObject::Write(NChunkStream& stream, FourCC chunkTag) {
  uint8_t head[kHeadSize];
  WriteCommon(head);
  for (int i = 0; i < 6; ++i) le::PutDouble(head + kPayloadSize + 8 * i, vertexBox[i]);
  if (!stream.BeginChunk(chunkTag, NChunkStream::kSubs)) return 0;
  if (!stream.BeginChunk(kHead, 0) || stream.WriteBlock(head, kHeadSize) != kHeadSize ||
      !stream.EndChunk())
    return 0;
  // Saving works from either form and does not convert the faces in memory; the emitter turns
  // addresses into file indices.
  const bool direct = (flags & kVertexAddress) != 0;
  if (faceArray && faceArray->count) {
    if (!stream.BeginChunk(kFace, NChunkStream::kSubs) || !WriteCount(stream, faceArray->count) ||
        !WriteFaceData(stream, faceArray, direct, vertexArray) || !stream.EndChunk())
      return 0;
  }
  if (vertexArray && vertexArray->count) {
    if (!stream.BeginChunk(kVert, NChunkStream::kSubs) || !WriteCount(stream, vertexArray->count) ||
        !WriteVertexData(stream, vertexArray) || !stream.EndChunk())
      return 0;
  }
  return stream.EndChunk() ? 1 : 0;
}

// Always returns 0, so that a reader can record the reason and leave in one statement.
int NMeshObject::FailRead(const char* why) {
  readError_ = why;
  // Whatever was read stays, but in index form: nothing dereferences unchecked indices.
  flags = (flags & ~kVertexAddress) | (faceArray ? kVertexIndex : 0);
  return 0;
}

// The face records of a "FACE" chunk, kept until the vertices are known, so that they are
// widened, checked and turned into direct references in one pass whichever chunk comes first.
struct NMeshObject::PendingFaces {
  NChunkStream::BlockView block;  // seen in place where the stream maps the file
  // The count from the FACE header, checked against the block only when Read parses it.
  uint32_t count = 0;
};

// Chunks may come in any order and unknown ones are skipped. An array whose chunk is absent stays
// from before, so new faces may be resolved against old vertices, or old faces against new ones.
int NMeshObject::Read(NChunkStream& stream) {
  readError_ = "";
  FacesToIndexForm();  // arrays kept from before must not hold addresses while others change
  PendingFaces pending;
  for (;;) {
    const FourCC t = stream.NextChunk();
    if (!t) return FailRead("mesh chunk cannot be read");
    if (t == NChunkStream::kEnd) break;
    if (t == kHead) {
      std::unique_ptr<uint8_t[]> block;
      if (stream.ReadBlock(block) != kHeadSize || !stream.EndChunk())
        return FailRead("mesh header is not 172 bytes");
      const uint32_t form = flags & (kVertexIndex | kVertexAddress);
      ReadCommon(block.get());
      // The stored form bits describe the writer's memory, not our arrays.
      flags = (flags & ~(kVertexIndex | kVertexAddress)) | form;
      for (int i = 0; i < 6; ++i) vertexBox[i] = le::GetDouble(block.get() + kPayloadSize + 8 * i);
    } else if (t == kFace) {
      // The reason has already been recorded by ReadFaces.
      if (!ReadFaces(stream, pending)) return 0;
    } else if (t == kVert) {
      if (!ReadVertices(stream)) return 0;
    } else if (!stream.EndChunk()) {
      return FailRead("mesh chunk cannot be skipped");
    }
  }
  flags = (flags & ~kVertexAddress) | kVertexIndex | kPositionStale | kRotationStale;
  if (pending.block.data) {
    const char* why = "";
    // With vertices, parsing checks each index and yields addresses; without them the faces stay
    // in index form. The flags set below follow that same choice.
    faceArray =
        ParseFaceBlock(pending.block.data, pending.block.length, pending.count, vertexArray, &why);
    if (!faceArray) return FailRead(why);
    // Faces that refer to vertices the mesh does not have refuse it.
    if (!vertexArray && faceArray->count)
      return FailRead("faces refer to vertices but the mesh has none");
    if (vertexArray) flags = (flags & ~kVertexIndex) | kVertexAddress;
  } else if (!ToDirectReferences()) {
    // Faces kept from before this read, against the vertices just read.
    return FailRead("face refers to a vertex past the vertex count");
  }
  Update(false);
  return 1;
}

// Only collects the block and its count; Read parses them. Old faces are dropped even if the chunk
// holds no data, and a later FACE chunk replaces an earlier one.
int NMeshObject::ReadFaces(NChunkStream& stream, PendingFaces& pending) {
  ReleaseFaces();
  pending = PendingFaces();
  bool haveCount = false;
  uint32_t count = 0;
  for (;;) {
    const FourCC t = stream.NextChunk();
    if (!t) return FailRead("face chunk cannot be read");
    if (t == NChunkStream::kEnd) break;
    if (t == kHead) {
      std::unique_ptr<uint8_t[]> block;
      if (stream.ReadBlock(block) != 8 || !stream.EndChunk())
        return FailRead("face count block is not 8 bytes");
      count = le::Get32(block.get());
      haveCount = true;
    } else if (t == kData) {
      NChunkStream::BlockView block;
      const uint32_t n = stream.ViewBlock(block);
      if (n == 0 || !stream.EndChunk()) return FailRead("face data block is empty or unreadable");
      // The count must come before the data, and a second data block is refused with the same
      // message.
      if (!haveCount || pending.block.data) return FailRead("face data without its count");
      pending.block = std::move(block);
      pending.count = count;
    } else if (!stream.EndChunk()) {
      return FailRead("face chunk cannot be skipped");
    }
  }
  // A count of 0 without data is accepted and leaves the mesh with no faces.
  if (haveCount && count && !pending.block.data) return FailRead("face count without face data");
  return 1;
}

// Unlike faces, vertices are parsed at once, as they depend on nothing else. Releasing the old
// array first takes any direct faces back to indices.
int NMeshObject::ReadVertices(NChunkStream& stream) {
  ReleaseVertices();
  bool haveCount = false, haveData = false;
  uint32_t count = 0;
  for (;;) {
    const FourCC t = stream.NextChunk();
    if (!t) return FailRead("vertex chunk cannot be read");
    if (t == NChunkStream::kEnd) break;
    if (t == kHead) {
      std::unique_ptr<uint8_t[]> block;
      if (stream.ReadBlock(block) != 8 || !stream.EndChunk())
        return FailRead("vertex count block is not 8 bytes");
      count = le::Get32(block.get());
      haveCount = true;
    } else if (t == kData) {
      NChunkStream::BlockView block;
      const uint32_t n = stream.ViewBlock(block);
      if (n == 0 || !stream.EndChunk()) return FailRead("vertex data block is empty or unreadable");
      // Refusing a second data block also keeps the array parsed from the first from being
      // overwritten without being freed.
      if (!haveCount || haveData) return FailRead("vertex data without its count");
      const char* why = "";
      // The count is checked against the block before anything is allocated from it.
      vertexArray = ParseVertexBlock(block.data, n, count, &why);
      if (!vertexArray) return FailRead(why);
      haveData = true;
    } else if (!stream.EndChunk()) {
      return FailRead("vertex chunk cannot be skipped");
    }
  }
  if (haveCount && count && !haveData) return FailRead("vertex count without vertex data");
  return 1;
}
