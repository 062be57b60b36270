// The file forms of a mesh's face and vertex arrays (the "DATA" blocks inside "FACE" and
// "VERT"). Faces in files: 24-byte header + 16-bit vertex indices, 24 + 2n bytes per record.
// Vertices in files: 56 bytes (position, normal as doubles, textureU, textureV as int32).
//
// Parsers meet outside data: the count and every record length are checked against the block,
// and a block that disagrees with its count in any way is refused (null and a reason) rather
// than read in part. Faces with fewer than three references are dropped: they have no surface
// and no operation could draw them. Indices are checked against the vertex count later, when
// the faces are converted to direct references (FacesToDirect), because a mesh stores its faces
// before its vertices.
#pragma once

#include <cstddef>
#include <cstdint>

#include "vector/mesh_records.h"

constexpr size_t kFileFaceHeader = 24;
constexpr size_t kFileVertexSize = 56;
// Files hold 16-bit indices: a saved mesh can refer to at most this many vertices.
constexpr uint32_t kMaxFileVertices = 65536;

NFaceArray* ParseFaceBlock(const uint8_t* data, size_t length, uint32_t count, const char** error);
NVertexArray* ParseVertexBlock(const uint8_t* data, size_t length, uint32_t count,
                               const char** error);

// Bytes the file form of the faces takes.
size_t FaceBlockSize(const NFaceArray* faces);
// Writes the file form into out (FaceBlockSize bytes). References are taken as addresses into
// `vertices` when `direct`, else as indices; false when one cannot be stored as a 16-bit index.
bool EmitFaceBlock(const NFaceArray* faces, bool direct, const NVertexArray* vertices, uint8_t* out);
void EmitVertexBlock(const NVertexArray* vertices, uint8_t* out);
