/*
 * Packs a light's own fields into the eight payload bytes from offset 124 and unpacks them again;
 * the common bytes before them are not touched here.
 */
#include "vector/light_object.h"

#include "bytes/le_bytes.h"

NLightObject::NLightObject(Knot* parentKnot, FourCC objectTag)
    : NVectorObject(parentKnot, objectTag), NLightValues{{255, 255, 255, 0}, 255} {}

NLightObject::NLightObject(const char* objectName, FourCC objectTag)
    : NVectorObject(objectName, objectTag), NLightValues{{255, 255, 255, 0}, 255} {}

char* NLightObject::DefaultName() {
  SetName("light object");
  return name;
}

int NLightObject::Write(NChunkStream& stream, FourCC chunkTag) {
  return WritePayload(stream, chunkTag, kPayloadSize);
}

int NLightObject::Read(NChunkStream& stream) { return ReadPayload(stream, kPayloadSize); }

// The colour's fourth byte is not saved, whatever SetColour stored in it.
void NLightObject::WriteFields(uint8_t* p) const {
  p[124] = colour.red;
  p[125] = colour.green;
  p[126] = colour.blue;
  p[127] = 0;
  le::Put32(p + 128, static_cast<uint32_t>(specularity));
}

// Byte 127 is skipped, so the fourth colour byte keeps its value from before the read.
void NLightObject::ReadFields(const uint8_t* p) {
  colour.red = p[124];
  colour.green = p[125];
  colour.blue = p[126];
  specularity = static_cast<int32_t>(le::Get32(p + 128));
}
