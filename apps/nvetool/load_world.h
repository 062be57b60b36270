// Loading a file into a world for nvetool's commands (`info`, `render`): world files here,
// further formats as branches beside them.
#pragma once

#include <string>

class NVectorWorld;

// True when the file was read into the world; otherwise false and a reason in error (the
// world is then partly read: Clear and NewWorld rebuild it).
bool LoadWorldFile(const char* path, NVectorWorld& world, std::string& error);

// True when the path names a world file: extension ".nve" (any case) or the "VECTFILE"
// signature.
bool IsWorldFile(const char* path);
