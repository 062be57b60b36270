// Framing: places a camera so that the meshes of a world, or of one object's subtree, fit the
// frame with a margin. The camera keeps its rotation (its view direction) and eye distances; it
// moves along its view axis and, when the model is small against the eye distance, raises its
// zoom, so that the whole model lies in front of the camera plane (nothing is cut at the near
// side) and its bounding sphere shows inside the frame on both axes.
//
// Results: 1 when the camera was placed, 0 when there is nothing to frame (no camera, no shown
// mesh with vertices, a box that is not finite) and the camera is left as it was.
#pragma once

#include "scene/vector3.h"
#include "vector/vector_object.h"

class NCameraObject;
class NVectorWorld;

// An axis-aligned box in world space; empty until a point is added.
struct NBounds3 {
  NVector3 min{0, 0, 0}, max{0, 0, 0};
  bool empty = true;

  void Add(const NVector3& p);
  NVector3 Centre() const;
  double Radius() const;  // half the diagonal
};

// The world-space box of every vertex of the shown meshes in the subtree of `top` (top
// included), with world matrices brought up to date first.
NBounds3 MeshBounds(NVectorObject* top);

// Frames `box` for a frame of width x height pixels with the given aspect (the frame's, 1.0 for
// square pixels); `margin` is the share of the frame kept free on each side (0.1: a tenth).
int FrameBounds(NCameraObject* camera, const NBounds3& box, int width, int height,
                double aspect = 1.0, double margin = 0.1);

// The world's active camera framed on the whole world, or on `object`'s subtree.
int FrameWorld(NVectorWorld& world, int width, int height, double aspect = 1.0);
int FrameObject(NVectorWorld& world, NVectorObject* object, int width, int height,
                double aspect = 1.0);
