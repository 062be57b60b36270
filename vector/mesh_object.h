// NMeshObject: the drawable object of a world. It adds to NVectorObject a vertex array and a
// face array (records in mesh_records.h), a vertex box (min x, y, z, max x, y, z of the vertex
// positions, valid with "VERTEX_BOX") and a chunk box (the vertex box united with the mesh
// children's chunk boxes, valid with "CHUNK_BOX" after InitBoundingBox), and the viewer's mesh
// commands. "VERTEX_INDEX" / "VERTEX_ADDRESS" say which reference form the faces have; the
// pipeline and InitNormals need direct references, files hold indices.
//
// Chunk layout (a "SUBS" container under the given tag):
//   "HEAD"  172 bytes: the 124-byte common part, then the vertex box as six doubles
//   "FACE"  container: "HEAD" ("NONE", int32 face count, int32 0), "DATA" the records in file
//           form, 24 + 2n bytes each (mesh_blocks.h)
//   "VERT"  container: "HEAD" ("NONE", int32 vertex count, int32 0), "DATA" 56 bytes a vertex
// Empty arrays are not written: a "DATA" chunk must not be empty, so an array of count 0
// would give a file that no reader accepts.
//
// Read refuses (returns 0) a mesh whose counts, record lengths or indices disagree with its
// blocks; the faces are then left in index form, which the pipeline passes over.
#pragma once

#include <cstddef>
#include <cstdint>

#include "scene/mesh_records.h"
#include "vector/vector_object.h"

class NMeshObject : public NVectorObject {
 public:
  static constexpr int kHeadSize = 172;

  double vertexBox[6];
  double chunkBox[6];
  NVertexArray* vertexArray = nullptr;
  NFaceArray* faceArray = nullptr;

  NMeshObject(Knot* parent, FourCC tag);
  NMeshObject(const char* name, FourCC tag);
  NMeshObject(std::nullptr_t, FourCC tag) : NMeshObject(static_cast<Knot*>(nullptr), tag) {}
  ~NMeshObject() override;
  NMeshObject(const NMeshObject&) = delete;
  NMeshObject& operator=(const NMeshObject&) = delete;

  char* DefaultName() override;
  int Write(NChunkStream& stream, FourCC chunkTag) override;
  int Read(NChunkStream& stream) override;

  // Replace an array by a zero-filled one; null (and no array) when allocation fails.
  // SetTriangleCount gives records of 3 references each and puts the mesh in index form.
  NVertexArray* SetVertexCount(uint32_t count);
  NFaceArray* SetTriangleCount(uint32_t count);
  void ReleaseVertices();  // direct references are turned back into indices first
  void ReleaseFaces();
  void ReleaseAll();  // both, and clears the reference-form flags

  // Index form to direct references. 1 when done or nothing to do (already direct, or an
  // array missing); 0 when some index is not below the vertex count (nothing changed).
  int ToDirectReferences();
  int InitNormals();      // "Init normals": 0 for a mesh in index form
  int MakeTriangles();    // "Make triangles": 0 when the new array cannot be allocated
  int InitBoundingBox();  // "Init bounding box"

  void SetModeOfAllFaces(uint8_t mode);
  void SetColourOfAllFaces(uint16_t value);  // low 14 bits; bits 14 and 15 are kept

  // Of the first face; 0 without faces.
  int FirstFaceMode() const;
  int FirstFaceColour() const;   // low 8 bits of the colour word
  int FirstFaceTexture() const;  // low 14 bits
  int FirstFacePhong() const;

  NVertex* Vertices() { return vertexArray ? vertexArray->Vertices() : nullptr; }
  NFace* FirstFace() { return faceArray ? faceArray->First() : nullptr; }
  uint32_t OwnVertexCount() const { return vertexArray ? vertexArray->count : 0; }
  uint32_t OwnFaceCount() const { return faceArray ? faceArray->count : 0; }

  // Own counts of an object that is exactly an NMeshObject (0 for others); deep adds every
  // descendant's, whatever its class.
  uint64_t VertexCount(bool deep) { return VertexCount(this, deep); }
  uint64_t FaceCount(bool deep) { return FaceCount(this, deep); }
  static uint64_t VertexCount(Knot* object, bool deep);
  static uint64_t FaceCount(Knot* object, bool deep);

  // Exactly this class (not a subclass): what the pipeline draws and the counts count.
  static NMeshObject* Exactly(Knot* object);

  // Why the last Read failed ("" after success).
  const char* ReadError() const { return readError_; }

 private:
  struct PendingFaces;
  int ReadFaces(NChunkStream& stream, PendingFaces& pending);
  int ReadVertices(NChunkStream& stream);
  int FailRead(const char* why);
  void FacesToIndexForm();
  const char* readError_ = "";
};
