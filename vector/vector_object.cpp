/*
 * Keeps an object's position and rotation, the matrices derived from them, and their stored form.
 * The setters only mark a value stale, so the matrices show the old placement until Update runs;
 * the constructors and ReadPayload call it themselves. Writing and reading both handle the common
 * part first and then the class's own fields through the hooks.
 */
#include "vector/vector_object.h"

#include <cstring>
#include <memory>

#include "bytes/byte_reader.h"
#include "bytes/le_bytes.h"
#include "persist/chunk_stream.h"

// A null knot gives null, so callers can pass a missing parent unchecked.
NVectorObject* AsVectorObject(NKnot<NObject>* knot) { return dynamic_cast<NVectorObject*>(knot); }

NVectorObject::NVectorObject(Knot* parentKnot, FourCC objectTag)
    : Knot(parentKnot, objectTag), rotation(0, 0, 0), position(0, 0, 0) {
  // Without these bits the forced Update would compute the world matrix from a local matrix that
  // was never built.
  flags |= kPositionStale | kRotationStale;
  Update(true);
}

NVectorObject::NVectorObject(const char* objectName, FourCC objectTag)
    : Knot(objectName, objectTag), rotation(0, 0, 0), position(0, 0, 0) {
  flags |= kPositionStale | kRotationStale;
  Update(true);
}

NVectorObject::~NVectorObject() = default;

char* NVectorObject::DefaultName() {
  SetName("vector object");
  return name;
}

// The buffer must hold 113 bytes: 112 characters when all ten words appear, plus the terminator.
char* NVectorObject::OptionString(char* buffer) {
  // Keyword order, not bit order: the text is for display and has always read this way.
  static const struct {
    uint32_t bit;
    const char* word;
  } kWords[] = {
      {kBackCulling, "BACK_CULLING "},
      {kNoSort, "NOSORT "},
      {kMesh, "MESH "},
      {kVertexIndex, "VERTEX_INDEX "},
      {kVertexAddress, "VERTEX_ADDRESS "},
      {kTransformNormals, "TRANSFORM_NORMALS "},
      {kVertexShading, "VERTEX_SHADING "},
      {kVertexBox, "VERTEX_BOX "},
      {kChunkBox, "CHUNK_BOX "},
      {kHide, "HIDE "},
  };
  buffer[0] = 0;
  for (const auto& w : kWords)
    if (flags & w.bit) std::strcat(buffer, w.word);
  return buffer;
}

NVector3 NVectorObject::SetPosition(const NVector3& v) {
  position = v;
  flags |= kPositionStale;
  return position;
}

NVector3 NVectorObject::SetRotation(const NVector3& v) {
  rotation = v;
  flags |= kRotationStale;
  return rotation;
}

void NVectorObject::Update(bool forced) {
  if (flags & (kPositionStale | kRotationStale)) {
    flags &= ~(kPositionStale | kRotationStale);
    localMatrix = NMatrix4::Local(rotation, position);
    // A new local matrix changes the world matrix of every vector object reached below, even those
    // with no stale bits of their own.
    forced = true;
  }
  if (forced) {
    NVectorObject* p = AsVectorObject(parent);
    worldMatrix = p ? p->worldMatrix * localMatrix : localMatrix;
  }
  for (Knot* child = firstChild; child; child = child->nextSibling)
    if (NVectorObject* v = AsVectorObject(child)) v->Update(forced);
}

int NVectorObject::CountObjects(bool deep) {
  if (!deep) return 1;
  int n = 1;
  for (Knot* child = firstChild; child; child = child->nextSibling) {
    NVectorObject* v = AsVectorObject(child);
    // A plain knot counts as one and its descendants are not counted.
    n += v ? v->CountObjects(true) : 1;
  }
  return n;
}

// Position starts at byte 76 and rotation at byte 100, ending at 124.
void NVectorObject::WriteCommon(uint8_t out[kPayloadSize]) const {
  WriteRecord(out);
  le::ByteWriter w(out + kRecordSize);
  w.Double(position.x);
  w.Double(position.y);
  w.Double(position.z);
  w.Double(rotation.x);
  w.Double(rotation.y);
  w.Double(rotation.z);
}

// Does not mark the matrices stale; the caller has to, as ReadPayload does.
void NVectorObject::ReadCommon(const uint8_t in[kPayloadSize]) {
  ReadRecord(in);
  le::ByteReader r(in + kRecordSize, kPayloadSize - kRecordSize);
  position.x = r.Double();
  position.y = r.Double();
  position.z = r.Double();
  rotation.x = r.Double();
  rotation.y = r.Double();
  rotation.z = r.Double();
}

int NVectorObject::WritePayload(NChunkStream& stream, FourCC chunkTag, int length) {
  // Zeroed so that bytes no class fills are written as 0. The length must not exceed these 172
  // bytes.
  uint8_t payload[172] = {};
  WriteCommon(payload);
  WriteFields(payload);
  if (!stream.BeginChunk(chunkTag, 0)) return 0;
  if (stream.WriteBlock(payload, static_cast<uint32_t>(length)) != static_cast<uint32_t>(length))
    return 0;
  return stream.EndChunk() ? 1 : 0;
}

int NVectorObject::ReadPayload(NChunkStream& stream, int length) {
  std::unique_ptr<uint8_t[]> block;
  // Length and chunk end are checked before any field is assigned, so a refused chunk changes
  // nothing here.
  if (stream.ReadBlock(block) != static_cast<uint32_t>(length) || !block) return 0;
  if (!stream.EndChunk()) return 0;
  ReadCommon(block.get());
  ReadFields(block.get());
  // Set after ReadCommon because the record it reads includes the flags. The stale bits make
  // Update rebuild the subtree even unforced.
  flags |= kPositionStale | kRotationStale;
  Update(false);
  return 1;
}

int NVectorObject::Write(NChunkStream& stream, FourCC chunkTag) {
  return WritePayload(stream, chunkTag, kPayloadSize);
}

int NVectorObject::Read(NChunkStream& stream) { return ReadPayload(stream, kPayloadSize); }
