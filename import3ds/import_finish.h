// The full import's last step (outside classic mode): what the chunk walk gathered becomes how
// the model looks. Faces take their material's colour (entries of the world palette) and a
// render mode chosen by Choose3DSFaceMode, vertices are split along smoothing-group borders and
// get normals, textures found beside the file join the world's texture list, the file's
// cameras and lights take their target, bank, lens and colour, and the world's camera either
// is the file's first camera or is placed to frame the model.
#pragma once

#include <string>

#include "import3ds/import3ds.h"
#include "import3ds/map_files.h"
#include "scene/vector3.h"

class NVectorWorld;
class NCameraObject;

struct N3DSImportOptions {
  N3DSPictureLoader pictures;  // non-PCX texture maps; none: such maps are reported missing
  int frameWidth = 640;        // the frame the model is framed for
  int frameHeight = 480;
  double aspect = 1.0;
};

// `container` is the imported subtree, already a child of the world's root; `path` the 3DS
// file (maps are looked up beside it).
void Finish3DSImport(NVectorWorld& world, NVectorObject* container, NImport3DSState& state,
                     const char* path, const N3DSImportOptions& options);

// Half-turn rotation angles (the Z * X * Y order of NMatrix4::Local) of the orthonormal basis
// whose columns are x, y, z.
NVector3 RotationFromAxes(const NVector3& x, const NVector3& y, const NVector3& z);

// Turns the camera to look from `eye` at `target`, 3DS z up, rolled by `bankDegrees`.
void AimCamera(NCameraObject* camera, const NVector3& eye, const NVector3& target,
               double bankDegrees);
