// Runs the installed engine's program entry with a body that makes an empty world: the
// platform library, its Qt dependencies and the 3D library link and start together.
#include <cstdio>

#include "platform/program_entry.h"
#include "vector/vector_world.h"

namespace {
int Body(int, char**) {
  NVectorWorld world;
  std::puts("entry ran");
  return 0;
}
}  // namespace

int main(int argc, char** argv) { return NProgramEntry(argc, argv, Body, NProgramKind::Program); }
