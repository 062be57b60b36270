// 32-bit operation set, for depth 32 and frames made at 24: 0x00RRGGBB per pixel.
#include "imaging/pixel_ops_template.h"

namespace {

int CopyRect32(NRasterImage* self, const NRasterImage* source, NPoint32 from, NRect32 to) {
  if (!source || !source->pixels) return 0;
  // Only a depth field of 32 counts as the same format; 15, 16 and 24 end at the next check with
  // 0.
  if (source->depth == 32) {
    NPixelOpsOf<uint32_t>::CopyRows(self, source, from, to);
    return 1;
  }
  if (source->depth != 8) return 0;
  const uint32_t* table = source->PixelValueTable(32);
  if (!table) return 0;
  NPixelOpsOf<uint32_t>::CopyRowsThrough(self, source, from, to, table);
  return 1;
}

}  // namespace

const NPixelOps kPixelOps32 = MakePixelOps<uint32_t>(CopyRect32);
// Differs from kPixelOps32 in FillSpan alone, which forwards to the portable fill on builds
// without wide stores.
const NPixelOps kPixelOps32Wide = WithFillSpan(MakePixelOps<uint32_t>(CopyRect32), FillSpan32Wide);
