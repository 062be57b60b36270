// NWater's program entry.
#include "apps/nwater/nwater.h"
#include "platform/program_entry.h"

#include <cstring>

#include "nerix_version.h"

int main(int argc, char** argv) {
  // Answered before the entry starts the toolkit, so that it works without a display.
  if (argc > 1 && !std::strcmp(argv[1], "--version")) return NPrintVersion("NWater");
  return NProgramEntry(argc, argv, NWaterBody, NProgramKind::Demo) == 1 ? 0 : 1;
}
