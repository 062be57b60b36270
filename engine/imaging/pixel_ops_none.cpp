// The no-op operation set of an image without a usable depth: readers and CopyRect give 0,
// writers do nothing.
#include "imaging/raster_image.h"

namespace {

int CopyRectNone(NRasterImage*, const NRasterImage*, NPoint32, NRect32) { return 0; }
uint32_t GetPixelNone(const NRasterImage*, int32_t, int32_t) { return 0; }
void SetPixelNone(NRasterImage*, int32_t, int32_t, uint32_t) {}
void ReadSpanNone(const NRasterImage*, int32_t, int32_t, void*, int32_t) {}
void WriteSpanNone(NRasterImage*, int32_t, int32_t, const void*, int32_t) {}
void FillSpanNone(NRasterImage*, int32_t, int32_t, uint32_t, int32_t) {}

}  // namespace

const NPixelOps kPixelOpsNone = {CopyRectNone, GetPixelNone, SetPixelNone,  GetPixelNone,
                                 SetPixelNone, ReadSpanNone, WriteSpanNone, FillSpanNone};
