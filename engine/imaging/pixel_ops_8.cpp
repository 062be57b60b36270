// 8-bit operation set: one palette index per byte.
#include "imaging/pixel_ops_template.h"

namespace {

int CopyRect8(NRasterImage* self, const NRasterImage* source, NPoint32 from, NRect32 to) {
  if (!source || !source->pixels || source->depth != 8) return 0;
  NPixelOpsOf<uint8_t>::CopyRows(self, source, from, to);
  return 1;
}

}  // namespace

const NPixelOps kPixelOps8 = MakePixelOps<uint8_t>(CopyRect8);
