// NScope's program entry: the common entry sequence, then one Oscilloscope application.
#include <cstring>

#include "apps/nscope/nscope.h"
#include "nerix_version.h"
#include "platform/program_entry.h"

// The entry reports 1 for a demo that ran; the shell expects 0 for that.
int main(int argc, char** argv) {
  if (argc > 1 && !std::strcmp(argv[1], "--version")) return NPrintVersion("NScope");
  return NProgramEntry(argc, argv, nscope::ScopeMain, NProgramKind::Demo) == 1 ? 0 : 1;
}
