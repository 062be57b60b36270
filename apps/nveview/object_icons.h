// The six 16 x 16 icons of the object tree, drawn by the program itself:
// 0 camera ("CAM "), 1 object ("OBJ "), 2 light ("LIGH", "AMBT", "PONT", "SPOT"),
// 3 container ("CONT"), 4 root ("ROOT"), 5 mesh ("MESH").
// The same drawings stand for the program's icon resources: 2 camera, 3 root, 4 light,
// 5 mesh, 6 object, 7 container (the tree's images 0..5 in that resource order), and 1, the
// program's own icon, is the root's globe.
#pragma once

#include <QIcon>

#include "bytes/fourcc.h"

constexpr int kObjectIconCount = 6;

// A newly drawn icon (the object list keeps its six, like an image list).
QIcon ObjectIcon(int image);
// The image of a tag, or -1 for a tag that has none of its own.
int ObjectImageOfTag(FourCC tag);
// The icon of a resource number 1..7 (an unknown number gives the object icon).
QIcon ResourceIcon(int resource);
