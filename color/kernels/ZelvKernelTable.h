// The colour kernel table: 181 numbered entry points through which every
// pixel operation of the colour engine runs. Entries are atomic and start out
// holding the reference kernels, so a reader never sees an empty or torn
// entry, also while the set is switched on another thread.
#pragma once

#include <atomic>
#include <cstdint>

#include "color/kernels/ZelvKernelTypes.h"

constexpr unsigned kZelvKernelSlotCount = 181;

// The reference kernel of a slot.
ZelvAnyKernel ZelvReferenceKernel(unsigned slot);

// The kernel the fast overlay puts into a slot: the SSE2 form where the slot
// has one, else the reference kernel.
ZelvAnyKernel ZelvFastKernel(unsigned slot);

// Copies the reference set into the working table and then, when `useFast`
// is set and the processor has SSE2, the SSE2 overlay.
void ZelvInstallKernels(bool useFast);

// Rewrites one slot with its reference kernel or, when `useFast` is set and
// the processor has SSE2, its overlay kernel; for tests that run one fast
// kernel among reference ones.
void ZelvInstallSingleKernel(unsigned slot, bool useFast);

// The first call in the process installs the fast set; later calls do nothing.
void ZelvGlobalSetUpOnce();

// The working entry of a slot; `slot` is limited to the table.
ZelvAnyKernel ZelvKernelEntry(unsigned slot);

template <typename Kernel>
inline Kernel ZelvSlot(unsigned slot) {
  return reinterpret_cast<Kernel>(ZelvKernelEntry(slot));
}

inline ZelvFillKernel ZelvFillSlot(unsigned s) { return ZelvSlot<ZelvFillKernel>(s); }
inline ZelvCopyKernel ZelvCopySlot(unsigned s) { return ZelvSlot<ZelvCopyKernel>(s); }
inline ZelvFloatOpKernel ZelvFloatOpSlot(unsigned s) { return ZelvSlot<ZelvFloatOpKernel>(s); }
inline ZelvUnpackKernel ZelvUnpackSlot(unsigned s) { return ZelvSlot<ZelvUnpackKernel>(s); }
inline ZelvPackKernel ZelvPackSlot(unsigned s) { return ZelvSlot<ZelvPackKernel>(s); }
inline ZelvLayoutKernel ZelvLayoutSlot(unsigned s) { return ZelvSlot<ZelvLayoutKernel>(s); }
