// NWater's program entry.
#include "apps/nwater/nwater.h"
#include "platform/program_entry.h"

int main(int argc, char** argv) {
  return NProgramEntry(argc, argv, NWaterBody, NProgramKind::Demo) == 1 ? 0 : 1;
}
