#include "view_navigation.h"

#include <algorithm>
#include <cmath>

#include "vector/camera_object.h"

namespace viewer {

namespace {

bool Finite(const NVector3& v) {
  return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

NVector3 EyeOf(NCameraObject* camera) {
  camera->Update(true);
  const NMatrix4& m = camera->worldMatrix;
  return NVector3(m.m[3], m.m[7], m.m[11]);
}

NVector3 Axis(NCameraObject* camera, const NVector3& local) {
  return camera->worldMatrix.RotateDirection(local).Normalized();
}

// Places the camera's eye at `eye` (world space), taking the parent's transform out.
void PlaceEye(NCameraObject* camera, const NVector3& eye) {
  if (!Finite(eye)) return;
  NVector3 local = eye;
  if (NVectorObject* parent = AsVectorObject(camera->parent)) {
    const NMatrix4& pm = parent->worldMatrix;
    local = pm.RotateTransposed(NVector3(eye.x - pm.m[3], eye.y - pm.m[7], eye.z - pm.m[11]));
  }
  camera->SetPosition(local);
  camera->Update(true);
}

double Length(const NVector3& v) { return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z); }

}  // namespace

void Orbit(NCameraObject* camera, const NVector3& centre, double dx, double dy) {
  if (!camera || !Finite(centre)) return;
  const NVector3 eye = EyeOf(camera);
  const NVector3 toCentre(centre.x - eye.x, centre.y - eye.y, centre.z - eye.z);
  double distance = Length(toCentre);
  if (!(distance > 1e-9) || !std::isfinite(distance)) distance = 100.0;
  // Half-turns per pixel.
  const double step = kOrbitDegreesPerPixel / 180.0;
  NVector3 r = camera->Rotation();
  r.y += dx * step;
  // Tilting past straight up or down would turn the picture upside down.
  r.x = std::clamp(r.x + dy * step, -0.49, 0.49);
  camera->SetRotation(r);
  camera->Update(true);
  const NVector3 axis = Axis(camera, NVector3(0, 0, 1));
  if (!Finite(axis)) return;
  PlaceEye(camera, NVector3(centre.x - axis.x * distance, centre.y - axis.y * distance,
                            centre.z - axis.z * distance));
}

void Pan(NCameraObject* camera, NVector3& centre, double dx, double dy, int frameHeight) {
  if (!camera || !Finite(centre)) return;
  const NVector3 eye = EyeOf(camera);
  const NVector3 toCentre(centre.x - eye.x, centre.y - eye.y, centre.z - eye.z);
  double distance = Length(toCentre);
  if (!(distance > 1e-9) || !std::isfinite(distance)) distance = 100.0;
  // What a pixel spans at the centre's depth: the model follows the mouse there.
  const double zoom = camera->zoom > 0 && std::isfinite(camera->zoom) ? camera->zoom : 1.0;
  const double perPixel = 2.0 * distance / (std::max(frameHeight, 1) * zoom);
  const NVector3 right = Axis(camera, NVector3(1, 0, 0));
  const NVector3 up = Axis(camera, NVector3(0, 1, 0));
  if (!Finite(right) || !Finite(up)) return;
  // Screen y grows downwards, the camera's up axis upwards on the screen.
  const double sx = -dx * perPixel, sy = dy * perPixel;
  const NVector3 shift(right.x * sx + up.x * sy, right.y * sx + up.y * sy,
                       right.z * sx + up.z * sy);
  PlaceEye(camera, NVector3(eye.x + shift.x, eye.y + shift.y, eye.z + shift.z));
  centre = NVector3(centre.x + shift.x, centre.y + shift.y, centre.z + shift.z);
}

void Dolly(NCameraObject* camera, const NVector3& centre, double notches) {
  if (!camera || !Finite(centre) || !std::isfinite(notches)) return;
  const NVector3 eye = EyeOf(camera);
  const NVector3 toCentre(centre.x - eye.x, centre.y - eye.y, centre.z - eye.z);
  const double distance = Length(toCentre);
  const NVector3 axis = Axis(camera, NVector3(0, 0, 1));
  if (!Finite(axis)) return;
  // Each notch takes a share of what is left, so the camera slows near the centre and never
  // passes it; a camera at the centre itself moves by one unit.
  const double base = distance > 1e-6 ? distance : 1.0;
  double next = base * std::pow(1.0 - kDollyShare, notches);
  next = std::clamp(next, 1e-3, 1e7);
  const double move = base - next;
  PlaceEye(camera, NVector3(eye.x + axis.x * move, eye.y + axis.y * move, eye.z + axis.z * move));
}

void ZoomBy(NCameraObject* camera, double notches) {
  if (!camera || !std::isfinite(notches)) return;
  const double zoom = camera->zoom > 0 && std::isfinite(camera->zoom) ? camera->zoom : 1.0;
  camera->SetZoom(std::clamp(zoom * std::pow(kZoomStep, notches), 1e-3, 1e4));
}

}  // namespace viewer
