// NAlphaBuffer's span operations, written once on the pixel type and instantiated per depth.
// The tests run in RunPipeline; what is left here is the colour pass and the fragment copies.
#include <algorithm>
#include <cstddef>

#include "imaging/alpha_ops.h"

namespace {

// Equals 12. Both bits are required, and a test that is switched off has its bit preset by
// RunPipeline.
constexpr uint8_t kWritten = NAlphaBuffer::kStencilPassed | NAlphaBuffer::kDepthPassed;

// Pixel fixes the storage size, so the same loops serve 1-, 2- and 4-byte pixels. None of these
// functions clips; the caller keeps the span inside the image.
template <typename Pixel>
struct AlphaSpanOpsOf {
  // The pitch counts bytes, so the row offset is added before the cast to Pixel.
  static Pixel* Row(const NAlphaBuffer* self, int32_t y) {
    return reinterpret_cast<Pixel*>(self->pixels + static_cast<ptrdiff_t>(y) * self->pitch);
  }

  static void WriteSpanTested(NAlphaBuffer* self, int32_t x, int32_t y, uint16_t reference,
                              uint32_t z, const void* colours, int32_t n) {
    const Pixel* in = static_cast<const Pixel*>(colours);
    // A span of 5000 pixels runs as pieces of 2048, 2048 and 904. A zero or negative n never
    // enters the loop.
    for (int32_t done = 0; done < n; done += NAlphaBuffer::kMaxSpan) {
      const int32_t m = std::min(n - done, NAlphaBuffer::kMaxSpan);
      // Steps of 0 let one reference and one z serve every pixel of the piece.
      self->RunPipeline(x + done, y, &reference, 0, &z, 0, m);
      // Row pointer and source index both move on by done, whereas resultFlags restarts at 0 for
      // each piece.
      Pixel* out = Row(self, y) + x + done;
      for (int32_t i = 0; i < m; ++i)
        if ((self->resultFlags[i] & kWritten) == kWritten) out[i] = in[done + i];
    }
  }

  static void FillSpanTested(NAlphaBuffer* self, int32_t x, int32_t y, uint16_t reference,
                             uint32_t z, uint32_t colour, int32_t n) {
    // Narrowed once before the loop; an 8-bit image keeps the low byte, so 0x1234 writes 0x34.
    const Pixel value = static_cast<Pixel>(colour);
    for (int32_t done = 0; done < n; done += NAlphaBuffer::kMaxSpan) {
      const int32_t m = std::min(n - done, NAlphaBuffer::kMaxSpan);
      self->RunPipeline(x + done, y, &reference, 0, &z, 0, m);
      Pixel* out = Row(self, y) + x + done;
      for (int32_t i = 0; i < m; ++i)
        if ((self->resultFlags[i] & kWritten) == kWritten) out[i] = value;
    }
  }

  // The blend field of the fragments is not read, and the stored blend is left unchanged.
  static void WriteFragments(NAlphaBuffer* self, int32_t x, int32_t y, const NFragment* fragments,
                             int32_t n) {
    // References and depths gathered into arrays, so the test passes read them with a stride.
    uint16_t refs[NAlphaBuffer::kMaxSpan];
    // Together with refs this takes 12288 bytes of stack, a fixed amount because longer spans
    // reuse both arrays piece by piece.
    uint32_t zs[NAlphaBuffer::kMaxSpan];
    for (int32_t done = 0; done < n; done += NAlphaBuffer::kMaxSpan) {
      const int32_t m = std::min(n - done, NAlphaBuffer::kMaxSpan);
      const NFragment* f = fragments + done;
      for (int32_t i = 0; i < m; ++i) {
        refs[i] = f[i].reference;
        zs[i] = f[i].z;
      }
      self->RunPipeline(x + done, y, refs, 1, zs, 1, m);
      Pixel* out = Row(self, y) + x + done;
      for (int32_t i = 0; i < m; ++i)
        if ((self->resultFlags[i] & kWritten) == kWritten) out[i] = static_cast<Pixel>(f[i].colour);
    }
  }

  // Copies without running a test, so it needs neither resultFlags nor pieces. Every fragment is
  // filled, whatever the enabled bits say.
  static void ReadFragments(const NAlphaBuffer* self, int32_t x, int32_t y, NFragment* fragments,
                            int32_t n) {
    const NAlphaEntry* e = self->Entries(x, y);
    const Pixel* in = Row(self, y) + x;
    for (int32_t i = 0; i < n; ++i)
      fragments[i] = NFragment{e[i].depth, e[i].stencil, e[i].blend, static_cast<uint32_t>(in[i])};
  }

  static constexpr NAlphaSpanOps kSet{WriteSpanTested, FillSpanTested, WriteFragments,
                                      ReadFragments};
};

// Empty functions stand in for null pointers, so the members of NAlphaBuffer can call through
// spanOps unconditionally. ReadFragmentsNone leaves the caller's array as it was.
void WriteSpanTestedNone(NAlphaBuffer*, int32_t, int32_t, uint16_t, uint32_t, const void*,
                         int32_t) {}
void FillSpanTestedNone(NAlphaBuffer*, int32_t, int32_t, uint16_t, uint32_t, uint32_t, int32_t) {}
void WriteFragmentsNone(NAlphaBuffer*, int32_t, int32_t, const NFragment*, int32_t) {}
void ReadFragmentsNone(const NAlphaBuffer*, int32_t, int32_t, NFragment*, int32_t) {}

}  // namespace

const NAlphaSpanOps kAlphaSpanOpsNone{WriteSpanTestedNone, FillSpanTestedNone, WriteFragmentsNone,
                                      ReadFragmentsNone};
// A const at namespace scope is normally private to its file; the extern declarations in
// alpha_ops.h make these sets visible to SelectAlphaOps.
const NAlphaSpanOps kAlphaSpanOps8 = AlphaSpanOpsOf<uint8_t>::kSet;
const NAlphaSpanOps kAlphaSpanOps16 = AlphaSpanOpsOf<uint16_t>::kSet;
const NAlphaSpanOps kAlphaSpanOps32 = AlphaSpanOpsOf<uint32_t>::kSet;
