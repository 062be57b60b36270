// Allocation of vertex and face arrays and the geometry operations on them that NMeshObject
// offers ("Init normals", "Make triangles", the vertex box, the change of reference form).
// Arrays are single malloc blocks released with FreeMeshArray; allocators return null when the
// size overflows or memory runs out, never throw.
#pragma once

#include <cstddef>
#include <cstdint>

#include "scene/mesh_records.h"

NVertexArray* NewVertexArray(uint32_t count);
// A zero-filled face array of `count` records taking `recordBytes` bytes in all; the caller
// writes the records.
NFaceArray* NewFaceArray(uint32_t count, size_t recordBytes);
// `count` triangle records, zero-filled except for size and vertexCount (the importer fills the
// rest).
NFaceArray* NewTriangleArray(uint32_t count);
// The same without clearing, for a reader that writes every byte of every record (and the
// count) itself: fresh memory is written once instead of twice.
NVertexArray* NewUnfilledVertexArray(uint32_t count);
NFaceArray* NewUnfilledFaceArray(uint32_t count, size_t recordBytes);
void FreeMeshArray(void* array);

// Checks that every index is below the vertex count, then replaces each index by the address of
// its vertex. Returns 0 (nothing changed) when an index is out of range or vertices are missing
// while faces refer to some.
int FacesToDirect(NFaceArray* faces, NVertexArray* vertices);
// Index of a reference in either form.
inline uint32_t RefIndex(NVertexRef ref, bool direct, const NVertexArray* vertices) {
  return direct ? static_cast<uint32_t>(ref.vertex - vertices->Vertices()) : ref.index;
}

// Face normals, plane constants and averaged vertex normals; faces must be in direct form.
void InitFaceAndVertexNormals(NFaceArray* faces, NVertexArray* vertices);
// A new array with every face of n >= 3 references split into a fan of n - 2 triangles around
// its first vertex; faces with fewer references are dropped. Null when it cannot be allocated.
NFaceArray* TriangulateFaces(const NFaceArray* faces);
// Per-axis minimum and maximum (min x, y, z, max x, y, z) of the vertex positions; false and a
// zero box when there are no vertices.
bool VertexBox(const NVertexArray* vertices, double box[6]);

// Double to int32 toward zero. Values outside the int32 range saturate and a NaN gives 0, so
// that a degenerate face or a plane far from the origin never reaches an undefined conversion.
int32_t TruncToInt32(double value);
