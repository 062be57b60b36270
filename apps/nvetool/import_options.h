// What nvetool's commands hand the 3DS importer: the Qt picture reader for texture maps other
// than PCX and the frame the model is framed for; and how they print what the import could not
// use.
#pragma once

#include <cstdio>

#include "import3ds/import_world.h"

N3DSImportOptions ToolImportOptions(int frameWidth = 640, int frameHeight = 480);

// One line per message of the full import (missing texture maps, undefined materials).
void PrintImportMessages(const NImport3DSState& state, const char* prefix, std::FILE* out);
