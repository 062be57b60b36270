// The 3DS chunk ids the importer knows: the name each one prints in the trace and what the
// walker does with it. Ids not in the table are skipped and traced as unlisted chunks.
#pragma once

#include <cstdint>

enum class N3DSHandling : uint8_t {
  Skip,         // passed over
  Descend,      // the body is a sequence of sub-chunks
  RgbFloat,     // three floats, traced only
  RgbByte,      // three bytes, traced only
  ObjectBlock,  // object name, then sub-chunks
  TriMesh,      // new mesh, then sub-chunks
  VertexList,
  FaceList,
  FaceMaterial,  // read over
  MappingsList,
  Smoothings,  // read over
  Matrix,      // read over
  Light,       // new light, then sub-chunks
  Spotlight,   // read over
  Camera,      // new camera
  // Material library: in classic mode these behave as Skip or Descend did (their comment says
  // which); the full import also keeps what they hold.
  Material,        // Descend: a new material
  MaterialName,    // Skip
  MaterialColour,  // Descend: ambient, diffuse or specular colour
  MapBlock,        // Descend: texture or bump map
  MapName,         // Skip
  // Known to the full import only (classic mode traces them as unlisted chunks).
  RgbByteGamma,
  RgbFloatGamma,
  PercentInt,
  PercentFloat,
  MaterialPercent,  // shininess or transparency: a percentage sub-chunk
};

struct N3DSChunkInfo {
  uint16_t id;
  const char* traceName;
  N3DSHandling handling;
};

// The entry of a known id, or null for an id not in the table.
const N3DSChunkInfo* Find3DSChunk(uint16_t id);
// The entries the full import adds to the table above; null for others.
const N3DSChunkInfo* FindFull3DSChunk(uint16_t id);
