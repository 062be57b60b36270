// Mouse navigation of a camera around a centre point, as model viewers do it: orbit (turn the
// camera about the centre, keeping its distance), pan (move camera and centre across the view)
// and dolly (move the camera towards or away from the centre, never through it). Plain C++ on
// the camera's own position and rotation, so that the control panels show the result.
//
// The camera's position is taken relative to its parent, whose transform is taken out, as the
// framing does. Rotations are in half-turns, as the objects store them.
#pragma once

#include "scene/vector3.h"

class NCameraObject;

namespace viewer {

// Degrees of turn per pixel dragged.
constexpr double kOrbitDegreesPerPixel = 0.4;
// Share of the distance to the centre moved per wheel notch.
constexpr double kDollyShare = 0.1;
// Zoom factor per wheel notch with Ctrl.
constexpr double kZoomStep = 1.1;

// Turns the camera by dx, dy pixels of drag about `centre`.
void Orbit(NCameraObject* camera, const NVector3& centre, double dx, double dy);
// Moves camera and centre by dx, dy pixels of drag across the view; `centre` follows.
void Pan(NCameraObject* camera, NVector3& centre, double dx, double dy, int frameHeight);
// Moves the camera towards the centre by `notches` wheel notches (negative: away).
void Dolly(NCameraObject* camera, const NVector3& centre, double notches);
// Changes the zoom factor by `notches` wheel notches.
void ZoomBy(NCameraObject* camera, double notches);

}  // namespace viewer
