/*
 * Builds two constant tables of type-erased kernel pointers, one of reference kernels and one with
 * SSE2 forms laid over it, and serves callers from a third, atomic table. The constant tables are
 * built on first use and never change. Installing copies pointers from them into the atomic table,
 * slot by slot, and lookups read only that table. No install has to come first, because the atomic
 * table fills itself with reference kernels when first touched.
 */
#include "color/kernels/ZelvKernelTable.h"

#include <array>
#include <mutex>

#include "color/kernels/ZelvKernels.h"
#include "color/kernels/ZelvKernelsSSE2.h"
#include "raw/simd/wz_cpu.h"

namespace {

template <typename Kernel>
ZelvAnyKernel Erase(Kernel k) {
  // The erased type is for storage only: a kernel must be cast back to its exact signature before
  // it is called, as ZelvSlot does.
  return reinterpret_cast<ZelvAnyKernel>(k);
}

using Table = std::array<ZelvAnyKernel, kZelvKernelSlotCount>;

Table BuildReference() {
  // Starts with null in every slot, so a slot added to the table stays null until it is assigned
  // below.
  Table t{};
  t[0] = Erase(&ZelvFillBytes);
  t[1] = Erase(&ZelvCopyBytes);
  t[2] = Erase(&ZelvComplementBytes);
  t[3] = Erase(&ZelvMatrixOffsetUnclamped);
  t[4] = Erase(&ZelvMatrixOffsetClamped);
  t[5] = Erase(&ZelvMatrixClamped);
  t[6] = Erase(&ZelvScaleClamped);
  t[7] = Erase(&ZelvSpreadClamped);
  t[8] = Erase(&ZelvWeightedSumClamped);
  t[9] = Erase(&ZelvXYZToOpponent);
  t[10] = Erase(&ZelvOpponentToXYZ);
  t[11] = Erase(&ZelvCurve2048);
  t[12] = Erase(&ZelvSignedGamma);
  t[13] = Erase(&ZelvSignedSqrt);
  t[14] = Erase(&ZelvParametricPower);
  t[15] = Erase(&ZelvParametricToe);
  t[16] = Erase(&ZelvCurve2048Tail);
  t[17] = Erase(&ZelvCurveK);
  t[18] = Erase(&ZelvCurveKTail);
  t[19] = t[20] = Erase(&ZelvGridTrilinear);
  t[21] = Erase(&ZelvGridTrilinear4);
  t[22] = t[23] = Erase(&ZelvGridTetrahedral);
  t[24] = t[25] = Erase(&ZelvGridQuadrilinear);
  t[26] = Erase(&ZelvGridSimplex);
  t[27] = Erase(&ZelvClampAndApplyGridTable);
  t[28] = Erase(&ZelvApplyGridTable);
  t[29] = Erase(&ZelvReplicateChannel0);
  t[30] = Erase(&ZelvSegmentedCurve);
  t[31] = Erase(&ZelvQxPMatrix);
  t[32] = Erase(&ZelvApplyFloatOp);
  for (unsigned s = 33; s <= 74; ++s) t[s] = Erase(ZelvUnpackKernelFor(s));
  t[75] = Erase(&ZelvUnpackForSteps);
  for (unsigned s = 76; s <= 99; ++s) t[s] = Erase(ZelvPackKernelFor(s));
  t[100] = Erase(&ZelvPackFromSteps);
  t[101] = Erase(&ZelvCompressRuns);
  t[102] = Erase(&ZelvExpandRuns);
  t[103] = Erase(&ZelvRunEngineSteps);
  for (unsigned s = 104; s <= 143; ++s) t[s] = Erase(ZelvLayoutKernelFor(s));
  t[144] = Erase(&ZelvConvertPixels);
  t[145] = Erase(&ZelvGatherPlanes);
  t[146] = Erase(&ZelvScatterPlanes);
  t[147] = Erase(&ZelvXYZToMatrixRGB);
  t[148] = Erase(&ZelvMatrixRGBToXYZ);
  t[149] = Erase(&ZelvMatrixRGBToRGB);
  for (unsigned s = 150; s <= 175; ++s) t[s] = ZelvGridTransformKernelFor(s);
  // Must follow the loop above, which also writes slot 164 and would otherwise replace this
  // kernel.
  t[164] = Erase(&ZelvStandardLabToXYZ);
  t[176] = Erase(&ZelvBlendMask);
  t[177] = Erase(&ZelvBlendWideMask);
  t[178] = Erase(&ZelvBlendColorTable);
  t[179] = Erase(&ZelvPaintThroughCoverage);
  t[180] = Erase(&ZelvBlendChecker);
  return t;
}

const Table& Reference() {
  static const Table table = BuildReference();
  return table;
}

// The fast overlay: the SSE2 form of each slot that has one, the reference
// kernel elsewhere. Built on first use, in this file, from functions.
const Table& FastOverlay() {
  static const Table table = [] {
    Table t = Reference();
    for (unsigned s = 0; s < kZelvKernelSlotCount; ++s)
      if (ZelvAnyKernel k = ZelvSSE2Kernel(s)) t[s] = k;
    return t;
  }();
  return table;
}

// Decides which slots may leave the reference set. Slot 17 yields false, so it keeps its reference
// kernel even if the overlay table holds another one; slot 166 yields true.
constexpr bool OverlayWrites(unsigned s) {
  return (s >= 3 && s <= 16) || (s >= 19 && s <= 26) || s == 48 || s == 49 || s == 50 || s == 51 || s == 52 ||
         (s >= 53 && s <= 67) || s == 69 || (s >= 71 && s <= 74) || (s >= 76 && s <= 99) || s == 101 || s == 102 ||
         s == 105 || s == 111 || s == 113 || (s >= 138 && s <= 143) || (s >= 147 && s <= 149) || s == 166;
}

struct Working {
  std::array<std::atomic<ZelvAnyKernel>, kZelvKernelSlotCount> entries;
  Working() {
    const Table& ref = Reference();
    // Relaxed order is enough here, since the initialisation of the function-local static
    // publishes the finished object to other threads.
    for (unsigned s = 0; s < kZelvKernelSlotCount; ++s) entries[s].store(ref[s], std::memory_order_relaxed);
  }
};

Working& WorkingTable() {
  static Working table;
  return table;
}

}  // namespace

ZelvAnyKernel ZelvReferenceKernel(unsigned slot) { return slot < kZelvKernelSlotCount ? Reference()[slot] : nullptr; }

// Switches slot by slot, not as a unit: a reader on another thread can meet new kernels in low
// slots and old ones in high slots. Passing false restores the reference set and also overwrites
// single-slot installs.
void ZelvInstallKernels(bool useFast) {
  Working& w = WorkingTable();
  const Table& ref = Reference();
  const bool fast = useFast && wz_cpu_has_sse2();
  const Table& overlay = FastOverlay();
  // Each entry is written once with the kernel it ends up holding, so a
  // concurrent reader sees either the old or the new kernel of the slot.
  for (unsigned s = 0; s < kZelvKernelSlotCount; ++s) {
    ZelvAnyKernel k = (fast && OverlayWrites(s)) ? overlay[s] : ref[s];
    w.entries[s].store(k, std::memory_order_release);
  }
}

void ZelvGlobalSetUpOnce() {
  static std::once_flag once;
  // Concurrent first callers wait here until the install has finished. A later explicit install is
  // not undone by calling this again.
  std::call_once(once, [] { ZelvInstallKernels(true); });
}

// Does not test the processor, so a caller must check for SSE2 before running the result. A slot
// of 181 or more gives null.
ZelvAnyKernel ZelvFastKernel(unsigned slot) {
  return slot < kZelvKernelSlotCount && OverlayWrites(slot) ? FastOverlay()[slot] : ZelvReferenceKernel(slot);
}

void ZelvInstallSingleKernel(unsigned slot, bool useFast) {
  if (slot >= kZelvKernelSlotCount) return;
  const bool fast = useFast && wz_cpu_has_sse2() && OverlayWrites(slot);
  WorkingTable().entries[slot].store(fast ? FastOverlay()[slot] : Reference()[slot], std::memory_order_release);
}

ZelvAnyKernel ZelvKernelEntry(unsigned slot) {
  // Slot 181 or 500, for example, reads entry 180.
  if (slot >= kZelvKernelSlotCount) slot = kZelvKernelSlotCount - 1;
  return WorkingTable().entries[slot].load(std::memory_order_acquire);
}
