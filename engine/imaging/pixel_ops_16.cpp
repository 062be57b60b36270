// 16-bit operation set, for depth 15 (5-5-5) and 16 (5-6-5): one word per pixel.
#include "imaging/pixel_ops_template.h"

namespace {

// Words from a 15- or 16-bit source are moved as they are, with no conversion between 5-5-5 and
// 5-6-5; 8-bit indices go through a table.
int CopyRect16(NRasterImage* self, const NRasterImage* source, NPoint32 from, NRect32 to) {
  if (!source || !source->pixels) return 0;
  if (source->depth == 15 || source->depth == 16) {
    NPixelOpsOf<uint16_t>::CopyRows(self, source, from, to);
    return 1;
  }
  if (source->depth != 8) return 0;
  // One set serves both depths, so this image's own depth picks the table's format.
  const uint32_t* table = source->PixelValueTable(self->depth == 15 ? 15 : 16);
  if (!table) return 0;
  NPixelOpsOf<uint16_t>::CopyRowsThrough(self, source, from, to, table);
  return 1;
}

}  // namespace

const NPixelOps kPixelOps16 = MakePixelOps<uint16_t>(CopyRect16);
const NPixelOps kPixelOps16Wide = WithFillSpan(MakePixelOps<uint16_t>(CopyRect16), FillSpan16Wide);
