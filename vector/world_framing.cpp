#include "vector/world_framing.h"

#include <algorithm>
#include <cmath>

#include "vector/camera_object.h"
#include "vector/mesh_object.h"
#include "vector/vector_world.h"

namespace {

// The pipeline's projection: a camera-space point (x, y, z) lands at
// x * H * zoom * dx * aspect / 256 / (z + dx) pixels from the centre (y likewise with dy and no
// aspect), so a sphere of radius r at depth z fits half the frame's height h2 when
// r * H * zoom * dy / 256 / (z + dy) <= h2.
constexpr double kProjectionUnit = 1.0 / 256.0;

void AddMesh(NMeshObject* mesh, NBounds3& box) {
  if (!mesh->vertexArray || (mesh->flags & NVectorObject::kHide)) return;
  const NVertex* v = mesh->vertexArray->Vertices();
  for (uint32_t i = 0, n = mesh->vertexArray->count; i < n; ++i)
    box.Add(mesh->worldMatrix.TransformPoint(v[i].position));
}

bool Finite(const NVector3& v) {
  return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

}  // namespace

void NBounds3::Add(const NVector3& p) {
  if (!Finite(p)) return;
  if (empty) {
    min = max = p;
    empty = false;
    return;
  }
  min = NVector3(std::min(min.x, p.x), std::min(min.y, p.y), std::min(min.z, p.z));
  max = NVector3(std::max(max.x, p.x), std::max(max.y, p.y), std::max(max.z, p.z));
}

NVector3 NBounds3::Centre() const {
  return NVector3((min.x + max.x) * 0.5, (min.y + max.y) * 0.5, (min.z + max.z) * 0.5);
}

double NBounds3::Radius() const {
  const NVector3 d(max.x - min.x, max.y - min.y, max.z - min.z);
  return 0.5 * d.Length();
}

NBounds3 MeshBounds(NVectorObject* top) {
  NBounds3 box;
  if (!top) return box;
  top->Update(true);
  for (NVectorObject::Knot* k = top; k; k = NextInSubtree<NObject>(k, top))
    if (k->tag == NVectorObject::kTagMesh)
      if (NMeshObject* mesh = NMeshObject::Exactly(k)) AddMesh(mesh, box);
  return box;
}

int FrameBounds(NCameraObject* camera, const NBounds3& box, int width, int height, double aspect,
                double margin) {
  if (!camera || box.empty || width < 1 || height < 1) return 0;
  const NVector3 centre = box.Centre();
  // A flat or single-point model still gets a sphere to frame.
  double radius = box.Radius();
  if (!(radius > 1e-9)) radius = 1.0;
  if (!Finite(centre) || !std::isfinite(radius)) return 0;
  if (!(aspect > 0) || !std::isfinite(aspect)) aspect = 1.0;
  margin = std::clamp(margin, 0.0, 0.45);

  camera->Update(true);
  const NVector3 axis = camera->worldMatrix.RotateDirection(NVector3(0, 0, 1)).Normalized();
  if (!Finite(axis)) return 0;

  const double dx = camera->distance.x > 0 ? camera->distance.x : 100.0;
  const double dy = camera->distance.y > 0 ? camera->distance.y : 100.0;
  double zoom = camera->zoom > 0 && std::isfinite(camera->zoom) ? camera->zoom : 1.0;
  // Half-extents the sphere may take, in pixels.
  const double halfW = width * 0.5 * (1.0 - 2.0 * margin);
  const double halfH = height * 0.5 * (1.0 - 2.0 * margin);
  // A sphere of radius r whose centre lies D in front of the eye shows as a disc of half size
  // K * r / sqrt(D^2 - r^2) pixels, K per axis (the projection above); D = z + eye distance.
  auto kx = [&](double zm) { return double(height) * zm * dx * aspect * kProjectionUnit; };
  auto ky = [&](double zm) { return double(height) * zm * dy * kProjectionUnit; };
  auto eyeDistance = [&](double k, double half) {
    const double t = half / k;  // the largest tangent that fits
    return radius * std::sqrt(1.0 + 1.0 / (t * t));
  };
  // Nearest depth that fits at the current zoom.
  double z = std::max(eyeDistance(kx(zoom), halfW) - dx, eyeDistance(ky(zoom), halfH) - dy);
  // The whole sphere must stay in front of the camera plane, with room to spare: at least one
  // unit, so that even a tiny model's faces pass the pipeline's depth-sum test (sum >= 3).
  const double nearest = std::max(radius * 1.05, radius + 1.0);
  if (z < nearest) {
    z = nearest;
    // Raise the zoom until the sphere fills the frame at that depth.
    auto fit = [&](double k1, double half, double d) {
      const double e = z + d;
      return half * std::sqrt(std::max(e * e - radius * radius, 0.0)) / (radius * k1);
    };
    zoom = std::min(fit(kx(1.0), halfW, dx), fit(ky(1.0), halfH, dy));
  }
  if (!std::isfinite(z) || !std::isfinite(zoom) || !(zoom > 0)) return 0;

  const NVector3 eye(centre.x - axis.x * z, centre.y - axis.y * z, centre.z - axis.z * z);
  // The position is relative to the parent: take the parent's transform out.
  NVector3 local = eye;
  if (NVectorObject* parent = AsVectorObject(camera->parent)) {
    const NMatrix4& pm = parent->worldMatrix;
    local = pm.RotateTransposed(NVector3(eye.x - pm.m[3], eye.y - pm.m[7], eye.z - pm.m[11]));
  }
  camera->SetPosition(local);
  camera->zoom = zoom;
  camera->Update(true);
  return 1;
}

int FrameWorld(NVectorWorld& world, int width, int height, double aspect) {
  NVectorObject* root = AsVectorObject(world.Root());
  if (!root) return 0;
  NBounds3 box;
  // Every top-level object and its subtree: the root's siblings are part of the world too.
  for (NVectorObject::Knot* k = world.Root(); k; k = k->nextSibling) {
    if (NVectorObject* top = AsVectorObject(k)) {
      const NBounds3 part = MeshBounds(top);
      if (!part.empty) {
        box.Add(part.min);
        box.Add(part.max);
      }
    }
  }
  return FrameBounds(world.Camera(), box, width, height, aspect);
}

int FrameObject(NVectorWorld& world, NVectorObject* object, int width, int height, double aspect) {
  if (!object) return 0;
  // The object's world matrix depends on its ancestors: bring the whole tree up to date.
  for (NVectorObject::Knot* k = world.Root(); k; k = k->nextSibling)
    if (NVectorObject* top = AsVectorObject(k)) top->Update(true);
  return FrameBounds(world.Camera(), MeshBounds(object), width, height, aspect);
}
