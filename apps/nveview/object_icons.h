// The six 16 x 16 icons of the object tree, drawn by the program itself:
// 0 camera ("CAM "), 1 object ("OBJ "), 2 light ("LIGH", "AMBT", "PONT", "SPOT"),
// 3 container ("CONT"), 4 root ("ROOT"), 5 mesh ("MESH").
#pragma once

#include <QIcon>

#include "core/fourcc.h"

constexpr int kObjectIconCount = 6;

// A newly drawn icon (the object list keeps its six, like an image list).
QIcon ObjectIcon(int image);
// The image of a tag, or -1 for a tag that has none of its own.
int ObjectImageOfTag(FourCC tag);
