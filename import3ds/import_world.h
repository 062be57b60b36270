// The viewer's File > Import for tools: a 3DS file becomes the whole world. On success the world
// is cleared and rebuilt with its default scene (camera, light, ambient), the imported subtree
// is added as the last child of its root, and the subtree is returned (the world owns it). When
// the file cannot be opened, null is returned and the world is left as it was.
// Outside classic mode the import is then finished (Finish3DSImport): materials, smoothing,
// textures, the file's cameras and lights, and the world's camera on the model; the state's
// messages say what could not be used (missing texture maps, ...) and fileCamera whether the
// world now looks through the file's own camera.
#pragma once

#include "import3ds/import3ds.h"
#include "import3ds/import_finish.h"

class NVectorWorld;

NVectorObject* Import3DSWorld(NVectorWorld& world, const char* path, NImport3DSState& state,
                              int verbose, const N3DSImportOptions& options = {});

// True when the path looks like a 3DS file: the extension ".3ds" (any case), or a file whose
// first chunk id is the 3DS main chunk (0x4D4D).
bool Is3DSFile(const char* path);
