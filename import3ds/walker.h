// The importer's chunk walker and its handlers (internal to import3ds/).
//
// Walk reads the chunks between the reader's position and `end`, handles each as the chunk
// table says and moves to the next chunk's start whatever the handler read. Each chunk is
// handled through a reader limited to the chunk's own end, and a chunk's end never passes its
// parent's end (nor the file's), so no handler can read outside its chunk. A failing handler
// or sub-walk makes the whole walk fail; the reason is kept in the state.
#pragma once

#include <cstddef>

#include "bytes/byte_reader.h"
#include "import3ds/chunk_table.h"
#include "import3ds/import3ds.h"

namespace import3ds {

// Records a note; returns false so that failing handlers can `return Fail(...)`.
bool Note(NImport3DSState& s, N3DSNote note);
bool Fail(NImport3DSState& s, N3DSNote note, size_t offset);

// Walks the chunks from r's position to end (which r's limit must not be below).
bool Walk(NImport3DSState& s, le::ByteReader& r, size_t end, int depth);

// Handlers: body is limited to the chunk's end and stands at its first body byte; the state's
// chunkOffset is where the chunk's header starts (for failure reports). Each returns false
// only after recording the failure with Fail.
bool HandleRgbFloat(NImport3DSState& s, le::ByteReader& body);
bool HandleRgbByte(NImport3DSState& s, le::ByteReader& body);
bool HandleObjectBlock(NImport3DSState& s, le::ByteReader& body, int depth);
bool HandleTriMesh(NImport3DSState& s, le::ByteReader& body, int depth);
bool HandleVertexList(NImport3DSState& s, le::ByteReader& body);
bool HandleFaceList(NImport3DSState& s, le::ByteReader& body, int depth);
bool HandleFaceMaterial(NImport3DSState& s, le::ByteReader& body);
bool HandleMappingsList(NImport3DSState& s, le::ByteReader& body);
bool HandleLight(NImport3DSState& s, le::ByteReader& body, int depth);
bool HandleCamera(NImport3DSState& s, le::ByteReader& body);
bool HandleSpotlight(NImport3DSState& s, le::ByteReader& body);
bool HandleSmoothings(NImport3DSState& s, le::ByteReader& body);

// The material library (material_handlers.cpp). In classic mode each behaves as the plain
// Skip or Descend its table entry names.
bool HandleMaterial(NImport3DSState& s, le::ByteReader& body, int depth);
bool HandleMaterialName(NImport3DSState& s, le::ByteReader& body);
bool HandleMaterialColour(NImport3DSState& s, le::ByteReader& body, uint16_t id, int depth);
bool HandleMapBlock(NImport3DSState& s, le::ByteReader& body, uint16_t id, int depth);
bool HandleMapName(NImport3DSState& s, le::ByteReader& body);
bool HandleMaterialPercent(NImport3DSState& s, le::ByteReader& body, uint16_t id, int depth);
bool HandlePercent(NImport3DSState& s, le::ByteReader& body, bool isFloat);
// Stores a colour read from an RGB chunk where the enclosing chunk wants it (full import).
void StoreColour(NImport3DSState& s, float r, float g, float b, bool gamma);

// Reads a zero-terminated name into out (64 bytes), keeping at most 63 characters; a name
// that has no terminator before the reader's limit ends there. Always succeeds.
void ReadName(NImport3DSState& s, le::ByteReader& r, char out[64]);

}  // namespace import3ds
