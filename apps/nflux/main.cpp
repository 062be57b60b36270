// NFlux's program entry: the common entry sequence, then one NFlux application.
#include "nflux.h"
#include "platform/program_entry.h"

#include <cstring>

#include "nerix_version.h"

namespace {

int Body(int, char**) {
  nflux::NFlux flux;
  flux.Run(0);
  return 1;
}

}  // namespace

// The entry reports 1 for a demo that ran; the shell expects 0 for that.
int main(int argc, char** argv) {
  if (argc > 1 && !std::strcmp(argv[1], "--version")) return NPrintVersion("NFlux");
  return NProgramEntry(argc, argv, Body, NProgramKind::Demo) == 1 ? 0 : 1;
}
