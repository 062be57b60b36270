// NScope's program entry: the common entry sequence, then one Oscilloscope application.
#include "nscope.h"
#include "platform/program_entry.h"

#include <cstring>

#include "nerix_version.h"

namespace {

int Body(int, char**) {
  nscope::NScope scope;
  scope.Run(0);
  return 1;
}

}  // namespace

// The entry reports 1 for a demo that ran; the shell expects 0 for that.
int main(int argc, char** argv) {
  if (argc > 1 && !std::strcmp(argv[1], "--version")) return NPrintVersion("NScope");
  return NProgramEntry(argc, argv, Body, NProgramKind::Demo) == 1 ? 0 : 1;
}
