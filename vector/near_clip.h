// Near-plane clipping: a face whose corners lie on both sides of the plane z = kNearZ in camera
// space is cut there, so that no corner behind the camera (whose screen position the pipeline
// never computed) is ever drawn. The part in front becomes one or two triangles whose new
// corners are interpolated along the cut edges: camera position and normal, object-space
// position and normal, intensity, texture, chrome coordinates and depth; then projected as
// the pipeline projects vertices.
//
// The clipper owns the new faces and vertices; they stay valid until the next Reset (the
// pipeline resets once per frame, before the faces are ordered and after they are drawn).
// Blocks are kept between frames, so a steady scene allocates nothing after its first frame.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "scene/mesh_records.h"

// The pipeline's per-frame projection constants (see NVectorSystem).
struct NClipProjection {
  int64_t centreX;  // 16.16
  int64_t centreY;  // pixels
  double scaleX, scaleY;
  double distanceX, distanceY;
};

class NNearClipper {
 public:
  // The near plane. Faces wholly at or beyond it always pass the pipeline's depth-sum test
  // (sum >= 3), so they draw exactly as they would without clipping.
  static constexpr double kNearZ = 1.0;

  NNearClipper();
  ~NNearClipper();

  void Reset();

  // Cuts the triangle of the face's first three corners (the ones the raster engine draws) at
  // the near plane and writes up to two new faces to out. Returns how many: 0 when the face
  // lies wholly behind the plane, a corner's depth is not finite, or memory runs out.
  int Clip(const NFace* face, const NClipProjection& projection, NFace* out[2]);

  // Screen position of a camera-space point, exactly as the pipeline computes it.
  static void Project(NVertex& v, const NClipProjection& projection);

 private:
  struct VertexBlock;
  struct FaceBlock;
  template <class B>
  static B* Slot(std::vector<std::unique_ptr<B>>& blocks, size_t used);
  NVertex* NewVertex();
  NFace* NewFace();
  std::vector<std::unique_ptr<VertexBlock>> vertexBlocks_;
  std::vector<std::unique_ptr<FaceBlock>> faceBlocks_;
  size_t vertexUsed_ = 0, faceUsed_ = 0;
};
