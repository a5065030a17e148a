// The SSE2 forms of the colour kernel table, one lookup per source file.
// Each form takes its slot's arguments and computes the reference kernel's
// function; the few places where results may differ are documented beside
// each kernel. None of them reads or writes outside the pixels it is given.
#pragma once

#include "color/kernels/ZelvKernelTypes.h"

ZelvAnyKernel ZelvFloatOpSSE2(unsigned slot);     // 3 to 13, 16
ZelvAnyKernel ZelvGridSSE2(unsigned slot);        // 19 to 21, 24, 25
ZelvAnyKernel ZelvUnpackPackSSE2(unsigned slot);  // 48 to 102
ZelvAnyKernel ZelvLayoutSSE2(unsigned slot);      // 105 to 143
ZelvAnyKernel ZelvOptimizedSSE2(unsigned slot);   // 147 to 149, 166

// The SSE2 form of a slot, or null when the slot has none.
inline ZelvAnyKernel ZelvSSE2Kernel(unsigned slot) {
  if (ZelvAnyKernel k = ZelvFloatOpSSE2(slot)) return k;
  if (ZelvAnyKernel k = ZelvGridSSE2(slot)) return k;
  if (ZelvAnyKernel k = ZelvUnpackPackSSE2(slot)) return k;
  if (ZelvAnyKernel k = ZelvLayoutSSE2(slot)) return k;
  return ZelvOptimizedSSE2(slot);
}
