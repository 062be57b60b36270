// Printing of a world for `nvetool info`: as text, or as JSON for scripts. Shared by the
// world-file and 3DS branches of `info`, which load into an NVectorWorld first.
#pragma once

#include <QJsonObject>
#include <cstdio>

class NVectorWorld;

// The arguments of `nvetool info`: FILE [--json] [--geometry], in any order.
struct InfoArgs {
  const char* path = nullptr;
  bool json = false;
  bool geometry = false;
};

// False for an option or a second file this parser does not know: another `info` handler may.
bool ParseInfoArgs(int argc, char** argv, InfoArgs& args);

// The report of a world (see report.h): name, flags, options, the selections' ids (null when
// none), "objects" in pre-order and "textures"; with geometry, each mesh's "vertex_list" and
// "face_list". Names are carried as report.h describes.
QJsonObject WorldReport(NVectorWorld& world, bool geometry);

// Writes the world's name, flags and option text, the selections' ids, every object in
// pre-order (depth, class, tag, name, id, position, rotation, options, own face and vertex
// counts) and the texture list; with geometry, each mesh's vertex and face lists too.
// Text prints doubles with 17 significant digits and JSON with the shortest digits, both
// reading back exactly; a non-finite value (the normal of a vertex no face uses) is null in
// JSON. Names and strings are escaped (report.h). Returns 0, or 1 when out cannot be written.
int PrintWorldInfo(NVectorWorld& world, bool json, bool geometry, FILE* out = stdout);
