/*
 * Sets up a camera with default values and converts its own fields to and from fixed byte offsets
 * in a chunk payload, passing the payload size to inherited read and write helpers.
 */
#include "vector/camera_object.h"

#include "bytes/le_bytes.h"

NCameraObject::NCameraObject(Knot* parentKnot, FourCC objectTag)
    : NVectorObject(parentKnot, objectTag),
      zoom(1.0),
      spare{0.0, 0.0},
      centreOffset{0, 0},
      distance{100.0, 100.0} {}

NCameraObject::NCameraObject(const char* objectName, FourCC objectTag)
    : NVectorObject(objectName, objectTag),
      zoom(1.0),
      spare{0.0, 0.0},
      centreOffset{0, 0},
      distance{100.0, 100.0} {}

char* NCameraObject::DefaultName() {
  SetName("camera object");
  return name;
}

int NCameraObject::Write(NChunkStream& stream, FourCC chunkTag) {
  return WritePayload(stream, chunkTag, kPayloadSize);
}

int NCameraObject::Read(NChunkStream& stream) { return ReadPayload(stream, kPayloadSize); }

// Offsets here must match ReadFields exactly; a field moved in only one of them would load as
// another's bytes.
void NCameraObject::WriteFields(uint8_t* p) const {
  le::PutDouble(p + 124, zoom);
  le::PutDouble(p + 132, distance.x);
  le::PutDouble(p + 140, distance.y);
  le::PutDouble(p + 148, spare[0]);
  le::PutDouble(p + 156, spare[1]);
  // The cast keeps the bit pattern of a negative offset: -1 is stored as 0xFFFFFFFF and ReadFields
  // casts it back to -1.
  le::Put32(p + 164, static_cast<uint32_t>(centreOffset.x));
  // The last field ends at 168 + 4 = 172, which is kPayloadSize.
  le::Put32(p + 168, static_cast<uint32_t>(centreOffset.y));
}

void NCameraObject::ReadFields(const uint8_t* p) {
  zoom = le::GetDouble(p + 124);
  distance.x = le::GetDouble(p + 132);
  distance.y = le::GetDouble(p + 140);
  spare[0] = le::GetDouble(p + 148);
  spare[1] = le::GetDouble(p + 156);
  centreOffset.x = static_cast<int32_t>(le::Get32(p + 164));
  centreOffset.y = static_cast<int32_t>(le::Get32(p + 168));
}
