// NAlphaBuffer: a raster image with a depth, stencil and blend entry per pixel, and a small
// rasteriser pipeline that writes pixels only where a stencil test and a depth test pass.
//
// Contract
// - depthBuffer holds width x height entries in row order (entry of (x, y) at y * width + x).
//   Create allocates it uninitialised; ClearAll or the single-field clears give it values.
// - The tests are switched on by option bits: kStencilEnabled (bit 4) and kDepthEnabled
//   (bit 5). The codes (stencilFunc, depthFunc, the three stencil operations, depthWrite)
//   are bound to functions by SelectAlphaOps, which Create calls: change a code, then call
//   SelectAlphaOps again. Codes outside 1..8 bind "always" (comparisons, and the stored code
//   becomes 1) or "keep" (operations).
// - Span operations run the pipeline over n pixels of row y from x (the span inside the
//   image). Each pass handles the whole span with one comparison kind. A span longer than the
//   2048 result bytes is processed in pieces of 2048, with the same result as one pass.
// - A pixel whose stencil test fails is not depth-tested: it keeps its stored depth (and
//   takes stencilFailOp), exactly as in PlotTested.
// - Span operations are bound per depth like the pixel operations (8; 15 and 16; 32 and frames
//   at 24); an image without a usable depth, or not created, has the no-op set.
#pragma once

#include <cstdint>

#include "imaging/raster_image.h"

// One entry of the depth buffer: 8 bytes.
struct NAlphaEntry {
  uint32_t depth;
  uint16_t stencil;
  uint16_t blend;
};
static_assert(sizeof(NAlphaEntry) == 8, "depth-buffer entries are 8 bytes");

// One fragment of WriteFragments and ReadFragments: 12 bytes.
struct NFragment {
  uint32_t z;
  uint16_t reference;  // stencil reference (ReadFragments: the stored stencil)
  uint16_t blend;
  uint32_t colour;  // pixel value; 8- and 16-bit images use its low byte or word
};
static_assert(sizeof(NFragment) == 12, "fragment records are 12 bytes");

class NAlphaBuffer;

// The four span operations bound per depth.
struct NAlphaSpanOps {
  // colours: n pixel values of the image's pixel size.
  void (*WriteSpanTested)(NAlphaBuffer* self, int32_t x, int32_t y, uint16_t reference, uint32_t z,
                          const void* colours, int32_t n);
  void (*FillSpanTested)(NAlphaBuffer* self, int32_t x, int32_t y, uint16_t reference, uint32_t z,
                         uint32_t colour, int32_t n);
  void (*WriteFragments)(NAlphaBuffer* self, int32_t x, int32_t y, const NFragment* fragments,
                         int32_t n);
  void (*ReadFragments)(const NAlphaBuffer* self, int32_t x, int32_t y, NFragment* fragments,
                        int32_t n);
};

// A comparison code bound to functions: one value pair, or a whole span.
struct NAlphaComparison {
  bool (*Test)(uint32_t r, uint32_t s);
  // Stencil pass: flags[i] |= 4 when ref[i * step] passes against the stored stencil, else
  // flags[i] = 1.
  void (*StencilPass)(const NAlphaEntry* entries, const uint16_t* ref, uint32_t step,
                      uint8_t* flags, int32_t n);
  // Depth pass over the pixels not failed by the stencil (flags[i] != 1): flags[i] |= 8 when
  // z[i * step] passes against the stored depth (then stored when write is set), else |= 2.
  void (*DepthPass)(NAlphaEntry* entries, const uint32_t* z, uint32_t step, int32_t write,
                    uint8_t* flags, int32_t n);
};

// A stencil operation code bound to functions.
struct NStencilOperation {
  uint16_t (*Apply)(uint16_t s, uint16_t r);
  // Applies the operation to every entry whose flags hold all bits of `want` (exactly 1 for
  // the stencil-fail case); null for "keep".
  void (*Pass)(NAlphaEntry* entries, const uint16_t* ref, uint32_t step, const uint8_t* flags,
               uint8_t want, int32_t n);
};

class NAlphaBuffer : public NRasterImage {
 public:
  // Option bits of `flags`.
  static constexpr uint32_t kDepthBuffer = 1u << 0;
  static constexpr uint32_t kStencilBuffer = 1u << 1;
  static constexpr uint32_t kBlendBuffer = 1u << 2;  // no effect on any operation
  static constexpr uint32_t kPalette = 1u << 3;      // pixel values are palette indices (frames)
  static constexpr uint32_t kStencilEnabled = 1u << 4;
  static constexpr uint32_t kDepthEnabled = 1u << 5;
  static constexpr uint32_t kBlendEnabled = 1u << 6;  // no effect on any operation

  // Comparison codes.
  enum : int32_t {
    kAlways = 1,
    kNever,
    kEqual,
    kNotEqual,
    kGreater,
    kLess,
    kGreaterEqual,
    kLessEqual
  };
  // Stencil operation codes.
  enum : int32_t { kKeep = 1, kZero, kReplace, kIncrement, kDecrement, kInvert, kMax, kMin };
  // Result flag bits per span pixel.
  enum : uint8_t { kStencilFailed = 1, kDepthFailed = 2, kStencilPassed = 4, kDepthPassed = 8 };
  static constexpr int32_t kMaxSpan = 2048;

  uint8_t resultFlags[kMaxSpan];
  NAlphaEntry* depthBuffer = nullptr;
  int32_t stencilFunc = kAlways;
  int32_t stencilFailOp = kKeep;
  int32_t stencilPassOp = kReplace;
  int32_t depthFailOp = kKeep;
  int32_t depthFunc = kAlways;
  int32_t depthWrite = 1;
  const NAlphaComparison* stencilCompare;
  const NAlphaComparison* depthCompare;
  const NStencilOperation* stencilFailOperation;
  const NStencilOperation* stencilPassOperation;
  const NStencilOperation* depthFailOperation;
  NAlphaSpanOps spanOps;

  explicit NAlphaBuffer(const char* name = nullptr, FourCC tag = MakeFourCC("EMTY"));
  ~NAlphaBuffer() override;  // frees the depth buffer

  char* DefaultName() override;               // "alpha buffer"
  char* OptionString(char* buffer) override;  // keywords of the option bits

  // NRasterImage::Create, then the depth buffer (8 bytes per pixel), "DEPTHBUFFER" and
  // "STENCILBUFFER", and SelectAlphaOps. Returns 1/0.
  int Create(int32_t width, int32_t height, int32_t depth);
  // Frees the depth buffer and the pixels, zeroes the size fields and clears the option
  // bits. Returns 1.
  int Destroy();

  // Each sets one field of every entry (ClearAll: all three); 0 without a buffer, else 1.
  int ClearDepth(uint32_t value);
  int ClearStencil(uint16_t value);
  int ClearBlend(uint16_t value);
  int ClearAll(uint32_t depthValue, uint16_t stencilValue, uint16_t blendValue);

  // One pixel through the pipeline, clipped to `clip`. Stores z whenever the depth test
  // passes (depthWrite governs the spans only).
  void PlotTested(int32_t x, int32_t y, uint16_t reference, uint32_t z, uint32_t colour);

  // Binds the span operations for the depth and the comparison and stencil-operation codes.
  void SelectAlphaOps();

  void WriteSpanTested(int32_t x, int32_t y, uint16_t reference, uint32_t z, const void* colours,
                       int32_t n) {
    spanOps.WriteSpanTested(this, x, y, reference, z, colours, n);
  }
  void FillSpanTested(int32_t x, int32_t y, uint16_t reference, uint32_t z, uint32_t colour,
                      int32_t n) {
    spanOps.FillSpanTested(this, x, y, reference, z, colour, n);
  }
  void WriteFragments(int32_t x, int32_t y, const NFragment* fragments, int32_t n) {
    spanOps.WriteFragments(this, x, y, fragments, n);
  }
  void ReadFragments(int32_t x, int32_t y, NFragment* fragments, int32_t n) const {
    spanOps.ReadFragments(this, x, y, fragments, n);
  }

  // The tests and stencil updates of the pipeline (steps 1-4) for at most kMaxSpan pixels
  // at (x, y): leaves each pixel's outcome in resultFlags. ref and z are read at i * step.
  void RunPipeline(int32_t x, int32_t y, const uint16_t* ref, uint32_t refStep, const uint32_t* z,
                   uint32_t zStep, int32_t n);

  NAlphaEntry* Entries(int32_t x, int32_t y) const {
    return depthBuffer + static_cast<int64_t>(y) * width + x;
  }

 protected:
  // Allocates width x height entries (uninitialised), replacing any held; 0 on overflow or
  // failed allocation.
  int AllocateDepthBuffer();
  void FreeDepthBuffer();
};
