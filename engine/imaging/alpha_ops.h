// Tables behind NAlphaBuffer's bindings: span operation sets per depth, comparison codes and
// stencil-operation codes. Internal to imaging.
#pragma once

#include <cstdint>

#include "imaging/alpha_buffer.h"

extern const NAlphaSpanOps kAlphaSpanOpsNone;
extern const NAlphaSpanOps kAlphaSpanOps8;
extern const NAlphaSpanOps kAlphaSpanOps16;
extern const NAlphaSpanOps kAlphaSpanOps32;

// The comparison of a code 1..8, or null for any other code.
const NAlphaComparison* AlphaComparisonFor(int32_t code);
// The stencil operation of a code 1..8, or null for any other code.
const NStencilOperation* StencilOperationFor(int32_t code);
