// The vertex and face records of a mesh, shared by the 3D engine (which builds, stores and
// transforms them), the raster engine (which reads them to draw) and the 3DS importer.
//
// Vertex array: one owned block, an 8-byte header (32-bit count, 32 bits reserved) followed by
// `count` NVertex records. Face array: one owned block, the same 8-byte header followed by
// `count` face records of varying length, each starting with its own `size`; walk them with
// NextFace. Both blocks come zero-filled from their allocators, so every field starts at 0.
//
// A face refers to its vertices either by index into the vertex array ("VERTEX_INDEX") or
// directly by address ("VERTEX_ADDRESS"); the mesh's flags say which form all faces have.
// A direct reference is an address, so a reference slot is as wide as a pointer (8 bytes here):
// a face record takes FaceRecordSize(n) = 24 + 8n bytes in memory. Files always hold 16-bit
// indices (24 + 2n bytes per record), see mesh_object.h.
#pragma once

#include <cstddef>
#include <cstdint>

#include "scene/vector3.h"

struct NVertex {
  NVector3 position;      // object space; stored in files
  NVector3 normal;        // object space, unit length after InitNormals; stored in files
  NVector3 camera;        // camera-space position, written by the pipeline every frame
  int32_t screenX;        // 16.16 fixed point, written when camera.z > 0
  int32_t screenY;        // whole pixels
  NVector3 cameraNormal;  // written for meshes with TRANSFORM_NORMALS
  int32_t intensity;      // 2^28 * (1 + cosine), written for meshes with VERTEX_SHADING
  int32_t depth;          // nothing in the 3D engine writes it; the vertices mode reads it
  int32_t chromeU;        // chrome-map coordinates, written with TRANSFORM_NORMALS
  int32_t chromeV;
  int32_t textureU;  // 16.16 texels; stored in files
  int32_t textureV;
};

union NVertexRef {
  uint32_t index;   // index form
  NVertex* vertex;  // direct form
};

struct NFace {
  uint16_t size;        // whole record in bytes: FaceRecordSize(vertexCount)
  uint8_t mode;         // render mode code 0..50
  uint8_t vertexCount;  // number of references, at most 255
  uint8_t reserved;     // stored and saved, never interpreted
  uint8_t phong;
  uint16_t colourWord;  // low 8 bits: colour; low 14 bits: texture; bits 14, 15 from 3DS flags
  int32_t normalX;      // face normal * 16384
  int32_t normalY;
  int32_t normalZ;
  int32_t plane;          // -(first vertex . normal) * 2^28
  NVertexRef vertices[];  // vertexCount references (a trailing array, GNU C++)

  uint8_t Colour() const { return static_cast<uint8_t>(colourWord & 0xFF); }
  uint16_t Texture() const { return static_cast<uint16_t>(colourWord & 0x3FFF); }
};

static_assert(offsetof(NFace, vertices) == 24, "face header is 24 bytes");

constexpr size_t kFaceHeaderSize = 24;
constexpr size_t FaceRecordSize(unsigned vertexCount) {
  return kFaceHeaderSize + sizeof(NVertexRef) * vertexCount;
}

inline NFace* NextFace(NFace* face) {
  return reinterpret_cast<NFace*>(reinterpret_cast<char*>(face) + face->size);
}
inline const NFace* NextFace(const NFace* face) {
  return reinterpret_cast<const NFace*>(reinterpret_cast<const char*>(face) + face->size);
}

struct alignas(8) NVertexArray {
  uint32_t count;
  uint32_t reserved;
  NVertex* Vertices() { return reinterpret_cast<NVertex*>(this + 1); }
  const NVertex* Vertices() const { return reinterpret_cast<const NVertex*>(this + 1); }
};

struct alignas(8) NFaceArray {
  uint32_t count;
  uint32_t reserved;
  NFace* First() { return reinterpret_cast<NFace*>(this + 1); }
  const NFace* First() const { return reinterpret_cast<const NFace*>(this + 1); }
};

static_assert(sizeof(NVertexArray) == 8 && sizeof(NFaceArray) == 8, "8-byte array headers");
