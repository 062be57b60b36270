/*
 * Pairs a raster image with per-pixel test entries and decides which pixels may be drawn. Create
 * makes the pixels, then the entries, and SelectAlphaOps turns the option codes and the pixel
 * depth into the function pointers that drawing goes through. PlotTested handles a single pixel
 * directly, while spans go from the bound span operation into RunPipeline, whose verdicts in
 * resultFlags tell that operation what to write. That array belongs to the object, so a later
 * RunPipeline call overwrites the verdicts of an earlier one.
 */
#include "imaging/alpha_buffer.h"

#include <cstdlib>
#include <cstring>

#include "imaging/alpha_ops.h"

// The bindings match the members' default codes, so PlotTested has functions to call before
// SelectAlphaOps has run. Spans do nothing until Create binds a set.
NAlphaBuffer::NAlphaBuffer(const char* name, FourCC tag)
    : NRasterImage(name, tag),
      stencilCompare(AlphaComparisonFor(kAlways)),
      depthCompare(AlphaComparisonFor(kAlways)),
      stencilFailOperation(StencilOperationFor(kKeep)),
      stencilPassOperation(StencilOperationFor(kReplace)),
      depthFailOperation(StencilOperationFor(kKeep)),
      spanOps(kAlphaSpanOpsNone) {
  flags &= ~(kStencilEnabled | kDepthEnabled);
}

NAlphaBuffer::~NAlphaBuffer() { FreeDepthBuffer(); }

char* NAlphaBuffer::DefaultName() {
  SetName("alpha buffer");
  return this->name;
}

// Each keyword carries its own trailing space, so the pieces join without separators. With all
// seven bits set the text takes 88 bytes including the terminator, which the caller's buffer must
// hold.
char* NAlphaBuffer::OptionString(char* buffer) {
  static const struct {
    uint32_t bit;
    const char* keyword;
  } kKeywords[] = {
      {kDepthBuffer, "DEPTHBUFFER "},
      {kStencilBuffer, "STENCILBUFFER "},
      {kBlendBuffer, "BLENDBUFFER "},
      {kDepthEnabled, "DEPTHENABLED "},
      {kStencilEnabled, "STENCILENABLED "},
      {kBlendEnabled, "BLENDENABLED "},
      {kPalette, "PALETTE "},
  };
  buffer[0] = 0;
  for (const auto& k : kKeywords)
    if (flags & k.bit) std::strcat(buffer, k.keyword);
  return buffer;
}

int NAlphaBuffer::AllocateDepthBuffer() {
  // The old entries go first, so any failure below leaves depthBuffer null, not sized for another
  // image.
  FreeDepthBuffer();
  if (width < 0 || height < 0) return 0;
  const uint64_t count = static_cast<uint64_t>(width) * static_cast<uint64_t>(height);
  // Dividing the limit avoids the overflow that multiplying count by the 8-byte entry size could
  // cause.
  if (count > PTRDIFF_MAX / sizeof(NAlphaEntry)) return 0;
  // An empty image still gets one byte, so a null depthBuffer means "no buffer" and never "no
  // pixels".
  void* memory = std::malloc(count ? static_cast<size_t>(count) * sizeof(NAlphaEntry) : 1);
  if (!memory) return 0;
  depthBuffer = static_cast<NAlphaEntry*>(memory);
  return 1;
}

void NAlphaBuffer::FreeDepthBuffer() {
  std::free(depthBuffer);
  // Nulling the pointer makes a second call harmless, as when the destructor follows Destroy.
  depthBuffer = nullptr;
}

int NAlphaBuffer::Create(int32_t newWidth, int32_t newHeight, int32_t newDepth) {
  // Buffer, span set and option bits are withdrawn before anything can fail, so a failed Create
  // leaves an object that reports no buffers and ignores span calls.
  FreeDepthBuffer();
  spanOps = kAlphaSpanOpsNone;
  flags &= ~(kDepthBuffer | kStencilBuffer);
  if (!NRasterImage::Create(newWidth, newHeight, newDepth)) return 0;
  if (!AllocateDepthBuffer()) return 0;
  flags |= kDepthBuffer | kStencilBuffer;
  // Comes last because the choice depends on the entries, pixels, depth and pitch that the steps
  // above set up.
  SelectAlphaOps();
  return 1;
}

int NAlphaBuffer::Destroy() {
  FreeDepthBuffer();
  NRasterImage::Destroy();
  spanOps = kAlphaSpanOpsNone;
  // Every option bit goes; the ownership bit of the object's data block is not an option.
  flags &= kOwnsData;
  return 1;
}

void NAlphaBuffer::SelectAlphaOps() {
  // The same storage rule as the pixel operations: 4-byte sets only for 4-byte pixels.
  if (!depthBuffer || !pixels) {
    spanOps = kAlphaSpanOpsNone;
  } else if (depth == 8) {
    spanOps = kAlphaSpanOps8;
  } else if (depth == 15 || depth == 16) {
    spanOps = kAlphaSpanOps16;
  } else if (depth == 32 || (depth == 24 && pitch >= 4 * width)) {
    // At depth 24 the pitch tells the layouts apart: 100 pixels with a pitch of 400 bind here,
    // while a pitch of 300 gets the no-op set, as 4-byte writes would spill into neighbouring
    // pixels.
    spanOps = kAlphaSpanOps32;
  } else {
    spanOps = kAlphaSpanOpsNone;
  }

  stencilCompare = AlphaComparisonFor(stencilFunc);
  if (!stencilCompare) {
    stencilFunc = kAlways;
    stencilCompare = AlphaComparisonFor(kAlways);
  }
  depthCompare = AlphaComparisonFor(depthFunc);
  if (!depthCompare) {
    depthFunc = kAlways;
    depthCompare = AlphaComparisonFor(kAlways);
  }
  const auto operation = [](int32_t code) {
    const NStencilOperation* op = StencilOperationFor(code);
    // Unlike the comparisons above, an unknown operation code falls back without the stored code
    // being changed.
    return op ? op : StencilOperationFor(kKeep);
  };
  stencilFailOperation = operation(stencilFailOp);
  stencilPassOperation = operation(stencilPassOp);
  depthFailOperation = operation(depthFailOp);
}

int NAlphaBuffer::ClearDepth(uint32_t value) {
  if (!depthBuffer) return 0;
  // Multiplied in 64 bits, since 70000 x 70000 entries is more than an int32_t can count.
  const int64_t count = static_cast<int64_t>(width) * height;
  for (int64_t i = 0; i < count; ++i) depthBuffer[i].depth = value;
  return 1;
}

int NAlphaBuffer::ClearStencil(uint16_t value) {
  if (!depthBuffer) return 0;
  const int64_t count = static_cast<int64_t>(width) * height;
  for (int64_t i = 0; i < count; ++i) depthBuffer[i].stencil = value;
  return 1;
}

int NAlphaBuffer::ClearBlend(uint16_t value) {
  if (!depthBuffer) return 0;
  const int64_t count = static_cast<int64_t>(width) * height;
  for (int64_t i = 0; i < count; ++i) depthBuffer[i].blend = value;
  return 1;
}

int NAlphaBuffer::ClearAll(uint32_t depthValue, uint16_t stencilValue, uint16_t blendValue) {
  if (!depthBuffer) return 0;
  const int64_t count = static_cast<int64_t>(width) * height;
  const NAlphaEntry entry{depthValue, stencilValue, blendValue};
  for (int64_t i = 0; i < count; ++i) depthBuffer[i] = entry;
  return 1;
}

void NAlphaBuffer::PlotTested(int32_t x, int32_t y, uint16_t reference, uint32_t z,
                              uint32_t colour) {
  // The clip test comes first because neither the entry lookup nor the code after it checks the
  // coordinates.
  if (!clip.Contains(x, y)) return;
  const bool stencilOn = flags & kStencilEnabled;
  const bool depthOn = flags & kDepthEnabled;
  if (!stencilOn && !depthOn) {
    SetPixel(x, y, colour);
    return;
  }
  if (!depthBuffer) return;  // tests asked for, but nothing to test against
  NAlphaEntry& e = *Entries(x, y);
  if (stencilOn) {
    // The reference is the left operand: with kGreater, reference 5 passes against a stored 3.
    if (!stencilCompare->Test(reference, e.stencil)) {
      e.stencil = stencilFailOperation->Apply(e.stencil, reference);
      return;
    }
    // The stencil update waits for the depth result, so one pixel gets exactly one of the three
    // stencil operations.
    if (depthOn && !depthCompare->Test(z, e.depth)) {
      e.stencil = depthFailOperation->Apply(e.stencil, reference);
      return;
    }
    e.stencil = stencilPassOperation->Apply(e.stencil, reference);
  } else if (!depthCompare->Test(z, e.depth)) {
    return;
  }
  if (depthOn) e.depth = z;
  SetPixel(x, y, colour);
}

// Does no clipping and needs depthBuffer when a test is on; n must not exceed kMaxSpan, the size
// of resultFlags.
void NAlphaBuffer::RunPipeline(int32_t x, int32_t y, const uint16_t* ref, uint32_t refStep,
                               const uint32_t* z, uint32_t zStep, int32_t n) {
  const bool stencilOn = flags & kStencilEnabled;
  const bool depthOn = flags & kDepthEnabled;
  // A test that is off counts as passed.
  const uint8_t preset =
      static_cast<uint8_t>((stencilOn ? 0 : kStencilPassed) | (depthOn ? 0 : kDepthPassed));
  // With only the depth test on, the preset is 4 and a depth pass makes it 12. With both tests off
  // it is 12 already, so the early return below leaves every pixel writable.
  std::memset(resultFlags, preset, static_cast<size_t>(n));
  if (!stencilOn && !depthOn) return;
  NAlphaEntry* e = Entries(x, y);
  // Both tests run before any stencil operation, because the operations are chosen by the finished
  // flags and change the stencils the first test reads.
  if (stencilOn) stencilCompare->StencilPass(e, ref, refStep, resultFlags, n);
  if (depthOn) depthCompare->DepthPass(e, z, zStep, depthWrite != 0, resultFlags, n);
  if (stencilOn) {
    if (stencilFailOperation->Pass)
      stencilFailOperation->Pass(e, ref, refStep, resultFlags, kStencilFailed, n);
    if (stencilPassOperation->Pass)
      stencilPassOperation->Pass(e, ref, refStep, resultFlags, kStencilPassed | kDepthPassed, n);
    if (depthFailOperation->Pass)
      depthFailOperation->Pass(e, ref, refStep, resultFlags, kStencilPassed | kDepthFailed, n);
  }
}
