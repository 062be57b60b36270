// The comparison and stencil-operation codes of NAlphaBuffer, each as a scalar function and a
// pass over a whole span, so that a span costs one tight loop per test.
#include <algorithm>

#include "imaging/alpha_ops.h"

namespace {

// The comparison is a template parameter, so the span loops contain it directly and do not call
// through a pointer for each pixel.
template <typename Compare>
struct ComparisonOf {
  static bool Test(uint32_t r, uint32_t s) { return Compare{}(r, s); }

  // A failure replaces the whole flag value, including a preset depth bit. With the depth test off
  // the preset is 8: a pass gives 12, a failure gives exactly 1, which DepthPass and the
  // stencil-fail operation look for.
  static void StencilPass(const NAlphaEntry* e, const uint16_t* ref, uint32_t step, uint8_t* flags,
                          int32_t n) {
    for (int32_t i = 0; i < n; ++i)
      flags[i] = Compare{}(uint32_t{ref[i * step]}, uint32_t{e[i].stencil})
                     ? static_cast<uint8_t>(flags[i] | NAlphaBuffer::kStencilPassed)
                     : static_cast<uint8_t>(NAlphaBuffer::kStencilFailed);
  }

  static void DepthPass(NAlphaEntry* e, const uint32_t* z, uint32_t step, int32_t write,
                        uint8_t* flags, int32_t n) {
    for (int32_t i = 0; i < n; ++i) {
      if (flags[i] == NAlphaBuffer::kStencilFailed) continue;
      // A step of 0 reads the same z for the whole span; a step of 1 reads one per pixel.
      const uint32_t zi = z[i * step];
      if (Compare{}(zi, e[i].depth)) {
        flags[i] |= NAlphaBuffer::kDepthPassed;
        // With write at 0 the verdict is still recorded, but the stored depth stays as it was.
        if (write) e[i].depth = zi;
      } else {
        flags[i] |= NAlphaBuffer::kDepthFailed;
      }
    }
  }

  static constexpr NAlphaComparison kBound{Test, StencilPass, DepthPass};
};

struct Always {
  bool operator()(uint32_t, uint32_t) const { return true; }
};
struct Never {
  bool operator()(uint32_t, uint32_t) const { return false; }
};
struct Equal {
  bool operator()(uint32_t r, uint32_t s) const { return r == s; }
};
struct NotEqual {
  bool operator()(uint32_t r, uint32_t s) const { return r != s; }
};
struct Greater {
  bool operator()(uint32_t r, uint32_t s) const { return r > s; }
};
struct Less {
  bool operator()(uint32_t r, uint32_t s) const { return r < s; }
};
struct GreaterEqual {
  bool operator()(uint32_t r, uint32_t s) const { return r >= s; }
};
struct LessEqual {
  bool operator()(uint32_t r, uint32_t s) const { return r <= s; }
};

// Indexed by code minus 1, so the order must follow the comparison enum of NAlphaBuffer: code 5,
// kGreater, takes element 4.
const NAlphaComparison* const kComparisons[8] = {
    &ComparisonOf<Always>::kBound,       &ComparisonOf<Never>::kBound,
    &ComparisonOf<Equal>::kBound,        &ComparisonOf<NotEqual>::kBound,
    &ComparisonOf<Greater>::kBound,      &ComparisonOf<Less>::kBound,
    &ComparisonOf<GreaterEqual>::kBound, &ComparisonOf<LessEqual>::kBound,
};

// Same scheme as ComparisonOf: the operation is built into the span loop, and Apply serves single
// pixels.
template <typename Operation>
struct StencilOperationOf {
  static uint16_t Apply(uint16_t s, uint16_t r) { return Operation{}(s, r); }

  static void Pass(NAlphaEntry* e, const uint16_t* ref, uint32_t step, const uint8_t* flags,
                   uint8_t want, int32_t n) {
    // The stencil-fail outcome is the flag value 1 exactly; the others are pairs of bits.
    const bool exact = want == NAlphaBuffer::kStencilFailed;
    // Take flags 6, stencil passed and depth failed. A want of 12 leaves the entry alone since 6 &
    // 12 is 4, while a want of 6 matches and applies the operation.
    for (int32_t i = 0; i < n; ++i)
      if (exact ? flags[i] == want : (flags[i] & want) == want)
        e[i].stencil = Operation{}(e[i].stencil, ref[i * step]);
  }

  static constexpr NStencilOperation kBound{Apply, Pass};
};

struct Keep {
  uint16_t operator()(uint16_t s, uint16_t) const { return s; }
};
struct Zero {
  uint16_t operator()(uint16_t, uint16_t) const { return 0; }
};
struct Replace {
  uint16_t operator()(uint16_t, uint16_t r) const { return r; }
};
// Saturates: 0xFFFF stays, where a plain addition would wrap to 0 and make the highest count look
// like the lowest.
struct Increment {
  uint16_t operator()(uint16_t s, uint16_t) const {
    return s == 0xFFFF ? s : static_cast<uint16_t>(s + 1);
  }
};
// Stops at 0 and does not wrap to 0xFFFF.
struct Decrement {
  uint16_t operator()(uint16_t s, uint16_t) const {
    return s == 0 ? s : static_cast<uint16_t>(s - 1);
  }
};
// The operand is promoted to int before the complement, so the cast drops the extra high bits:
// 0x00FF becomes 0xFF00.
struct Invert {
  uint16_t operator()(uint16_t s, uint16_t) const { return static_cast<uint16_t>(~s); }
};
struct Max {
  uint16_t operator()(uint16_t s, uint16_t r) const { return std::max(s, r); }
};
struct Min {
  uint16_t operator()(uint16_t s, uint16_t r) const { return std::min(s, r); }
};

// "Keep" changes nothing, so its pass is left out altogether.
constexpr NStencilOperation kKeepBound{StencilOperationOf<Keep>::Apply, nullptr};

// Also indexed by code minus 1, in the order of the stencil operation enum. The first element has
// a null Pass, so RunPipeline checks that pointer before calling it.
const NStencilOperation* const kOperations[8] = {
    &kKeepBound,
    &StencilOperationOf<Zero>::kBound,
    &StencilOperationOf<Replace>::kBound,
    &StencilOperationOf<Increment>::kBound,
    &StencilOperationOf<Decrement>::kBound,
    &StencilOperationOf<Invert>::kBound,
    &StencilOperationOf<Max>::kBound,
    &StencilOperationOf<Min>::kBound,
};

}  // namespace

// The range check guards the table index. Null is how SelectAlphaOps learns that a stored code is
// unknown and needs its fallback.
const NAlphaComparison* AlphaComparisonFor(int32_t code) {
  return code >= 1 && code <= 8 ? kComparisons[code - 1] : nullptr;
}

const NStencilOperation* StencilOperationFor(int32_t code) {
  return code >= 1 && code <= 8 ? kOperations[code - 1] : nullptr;
}
