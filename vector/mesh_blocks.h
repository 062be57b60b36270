// The file forms of a mesh's face and vertex arrays (the "DATA" blocks inside "FACE" and
// "VERT"). Faces in files: 24-byte header + 16-bit vertex indices, 24 + 2n bytes per record.
// Vertices in files: 56 bytes (position, normal as doubles, textureU, textureV as int32).
//
// Parsers meet outside data: the count and every record length are checked against the block,
// and a block too short for its count or holding a bad record is refused (null and a reason)
// rather than read in part. Face records must fill their block; a vertex block may be longer
// than its count's records, and the rest is ignored. Faces with fewer than three references
// are kept as they are (re-saving must not lose them); the pipeline and MakeTriangles pass
// over them. Each block is parsed in one pass straight into its final array; a large block is
// parsed in ranges on the engine's threads (LoadThreads), with the same result and the same
// refusals as one pass.
#pragma once

#include <cstddef>
#include <cstdint>

#include "scene/mesh_records.h"

class NChunkStream;

constexpr size_t kFileFaceHeader = 24;
constexpr size_t kFileVertexSize = 56;
// Files hold 16-bit indices: a saved mesh can refer to at most this many vertices.
constexpr uint32_t kMaxFileVertices = 65536;

// Threads that parse large blocks and read large world files, and that encode large blocks when
// saving: the engine pool's count, at most 8 (the work is bound by memory traffic), unless
// SetLoadThreads gave another (0 returns to the default). 1 is the plain path of one pass on the
// calling thread; more splits the work into ranges taken in turn by that many of the pool's
// threads.
void SetLoadThreads(int threads);
int LoadThreads();
// Calls task(context, i) once for every i in 0 .. count - 1 on at most LoadThreads() threads of
// the engine's pool, and returns when all calls have returned (the chunk stream's way of reading
// a large file in pieces).
void RunLoadTasks(int count, void (*task)(void* context, int i), void* context);

// With vertices, the faces come out in direct form and every index is checked against the
// vertex count; without, in index form, unchecked (FacesToDirect checks them later).
NFaceArray* ParseFaceBlock(const uint8_t* data, size_t length, uint32_t count,
                           NVertexArray* vertices, const char** error);
NVertexArray* ParseVertexBlock(const uint8_t* data, size_t length, uint32_t count,
                               const char** error);

// Bytes the file form of the faces takes.
size_t FaceBlockSize(const NFaceArray* faces);

// Writes the file form of the faces piece by piece, so a large mesh streams through a small
// buffer. References are taken as addresses into `vertices` when `direct`, else as indices; a
// reference that names no vertex, or that 16 bits cannot hold, stops the emitter (failed()).
class NFaceBlockEmitter {
 public:
  // The largest file record: a buffer of at least this many bytes always makes progress.
  static constexpr size_t kMaxRecord = kFileFaceHeader + 2 * 255;

  NFaceBlockEmitter(const NFaceArray* faces, bool direct, const NVertexArray* vertices);
  // The `count` records from `first` on (a range of the array).
  NFaceBlockEmitter(const NFace* first, uint32_t count, bool direct, const NVertexArray* vertices);
  // Whole records into out, as many as fit in capacity; returns the bytes written, 0 at the
  // end or on failure.
  size_t Fill(uint8_t* out, size_t capacity);
  bool failed() const { return failed_; }

 private:
  const NFace* next_;
  uint32_t left_;
  bool direct_;
  const NVertexArray* vertices_;
  uint32_t limit_;
  bool failed_ = false;
};

// The whole block at once (FaceBlockSize bytes); false as NFaceBlockEmitter::failed.
bool EmitFaceBlock(const NFaceArray* faces, bool direct, const NVertexArray* vertices,
                   uint8_t* out);
// Vertices first .. first + count - 1 in file form, 56 bytes each.
void EmitVertices(const NVertexArray* vertices, uint32_t first, uint32_t count, uint8_t* out);
inline void EmitVertexBlock(const NVertexArray* vertices, uint8_t* out) {
  EmitVertices(vertices, 0, vertices->count, out);
}

// The file forms of the faces and of the vertices written into the current "NONE" chunk of s,
// in large writes. On one thread (LoadThreads), one pass through a small buffer; on more, a large
// block is encoded in ranges of whole records side by side into one buffer, each into its final
// place, and written from there. The same bytes either way. 1/0; a reference that cannot be
// saved fails without a stream error, as NFaceBlockEmitter::failed, and nothing is written then
// on more threads.
int WriteFaceRecords(NChunkStream& s, const NFaceArray* faces, bool direct,
                     const NVertexArray* vertices);
int WriteVertexRecords(NChunkStream& s, const NVertexArray* vertices);
