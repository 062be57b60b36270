// NMatrix4: a row-major affine 4x4 matrix of doubles, m[4 * row + column]. Rows 0-2 hold the
// linear part in columns 0-2 and the translation in column 3; row 3 is always (0, 0, 0, 1).
// Points and directions are column vectors (p' = M * p).
//
// Rotations are stored in half-turns (radians = value * pi) and applied in the order Z * X * Y:
// a vertex is turned about y, then x, then z, then moved. World files hold rotations in this
// unit and order, so both are part of the data's meaning, not a free choice.
//
// Everything here is a plain value computed on the stack: the per-frame pipeline applies these
// to every vertex, so nothing may allocate.
#pragma once

#include "scene/vector3.h"

struct NMatrix4 {
  double m[16];

  static NMatrix4 Identity();
  // Local matrix of an object: Rz(rotation.z) * Rx(rotation.x) * Ry(rotation.y), then the
  // translation by position. Angles in half-turns.
  static NMatrix4 Local(const NVector3& rotation, const NVector3& position);
  // parent * local for two affine matrices; row 3 of the result is set, not computed.
  static NMatrix4 Compose(const NMatrix4& parent, const NMatrix4& local);
  // Rigid inverse of the camera matrix times the object matrix: the object's view matrix.
  // Exact inverse only while the camera's linear part is orthonormal, which holds for every
  // matrix built by Local and Compose.
  static NMatrix4 CameraRelative(const NMatrix4& camera, const NMatrix4& object);

  // M * p with the translation.
  NVector3 TransformPoint(const NVector3& p) const {
    return NVector3(m[0] * p.x + m[1] * p.y + m[2] * p.z + m[3],
                    m[4] * p.x + m[5] * p.y + m[6] * p.z + m[7],
                    m[8] * p.x + m[9] * p.y + m[10] * p.z + m[11]);
  }
  // Linear part only: directions and normals.
  NVector3 RotateDirection(const NVector3& d) const {
    return NVector3(m[0] * d.x + m[1] * d.y + m[2] * d.z, m[4] * d.x + m[5] * d.y + m[6] * d.z,
                    m[8] * d.x + m[9] * d.y + m[10] * d.z);
  }
  // Transpose of the linear part: for an orthonormal matrix this carries a world direction
  // into the object's own axes.
  NVector3 RotateTransposed(const NVector3& d) const {
    return NVector3(m[0] * d.x + m[4] * d.y + m[8] * d.z, m[1] * d.x + m[5] * d.y + m[9] * d.z,
                    m[2] * d.x + m[6] * d.y + m[10] * d.z);
  }

  double operator()(int row, int column) const { return m[4 * row + column]; }
};

inline NMatrix4 operator*(const NMatrix4& parent, const NMatrix4& local) {
  return NMatrix4::Compose(parent, local);
}
