// NFlux's program entry: the common entry sequence, then one NFlux application.
#include <cstring>

#include "apps/nflux/nflux.h"
#include "nerix_version.h"
#include "platform/program_entry.h"

// The entry reports 1 for a demo that ran; the shell expects 0 for that.
int main(int argc, char** argv) {
  if (argc > 1 && !std::strcmp(argv[1], "--version")) return NPrintVersion("NFlux");
  return NProgramEntry(argc, argv, nflux::FluxMain, NProgramKind::Demo) == 1 ? 0 : 1;
}
