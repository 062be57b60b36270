// The per-frame vertex transform of a mesh: camera-space position, and where the mesh asks for
// them the camera-space normal with its chrome-map coordinates and the vertex intensity, and
// for vertices in front of the camera (camera z > 0) the screen position. Vertices behind the
// camera keep their old screen fields: nothing may read them.
//
// Two forms give bit-identical vertices: a plain scalar one, and one that takes eight vertices
// at a time in 64-bit vector lanes (AVX-512 F and DQ, chosen at run time; the build targets the
// baseline x86-64 instruction set). Both do the same IEEE double operations in the same order,
// none fused, and the same saturating conversions (vector/saturate.h), so NaN, infinities and
// huge values come out alike.
#pragma once

#include <cstdint>

#include "scene/mesh_records.h"
#include "vector/matrix4.h"

// What the transform of one mesh needs for one frame.
struct NVertexTransform {
  NMatrix4 view;    // object space to camera space
  NVector3 light;   // light direction in the object's own axes, for the intensity
  int64_t centreX;  // 16.16
  int64_t centreY;  // pixels
  double scaleX, scaleY;
  double distanceX, distanceY;
  const int32_t* chromeTable;  // 1025 entries, read only with normals
  bool normals;                // camera normal and chrome coordinates (TRANSFORM_NORMALS)
  bool shading;                // intensity (VERTEX_SHADING)
};

// Transforms vertices [begin, end) of the array, in the vector form where the processor has
// it, else in the scalar one.
void TransformVertices(NVertex* vertices, uint32_t begin, uint32_t end, const NVertexTransform& t);

// The scalar form: the plain statement of the transform that the vector form is held to.
void TransformVerticesScalar(NVertex* vertices, uint32_t begin, uint32_t end,
                             const NVertexTransform& t);

// True when the processor has the vector form's instructions (false where not compiled in).
bool VertexTransformHasLanes();

// The vector form; only where VertexTransformHasLanes.
void TransformVerticesLanes(NVertex* vertices, uint32_t begin, uint32_t end,
                            const NVertexTransform& t);
