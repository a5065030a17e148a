/*
 * Handles the two forms a buffer descriptor can take: packed, with a nonzero layout code and one
 * base pointer, and planar, with layout 0 and a base and steps for each plane. Alignment checks
 * and sub-block addressing branch on that code, and planar loops stop at 64 planes whatever the
 * channel count says. Failures leave as engine exceptions.
 */
#include "color/engine/transforms/ZelvBufferLayout.h"

#include "color/engine/interface/ZelvStatus.h"

using namespace zelv_status;

namespace {
// Address arithmetic that also holds for the null base of a 'null' source.
void* Advance(void* base, ptrdiff_t bytes) {
  // A negative offset wraps as an unsigned value and so still steps backwards.
  return reinterpret_cast<void*>(reinterpret_cast<uintptr_t>(base) + uintptr_t(bytes));
}
}  // namespace

bool ZelvLayoutIsAligned(uint32_t layout, const void* pointer) { return ZelvLayoutPointerAligned(layout, pointer); }

void ZelvCheckBufferAlignment(const ZelvBufferDescriptor& d) {
  if (d.layout != 0 || d.bytesPerSample < 2) return;
  // Planes have no layout code of their own, so a packed code chosen by sample size stands in for
  // the alignment test.
  const uint32_t as = d.bytesPerSample == 2   ? ZelvFourCC("G15K")
                      : d.bytesPerSample == 4 ? ZelvFourCC("cmyk")
                                              : ZelvFourCC("CMYK");
  const uint32_t n = d.channels < 64 ? d.channels : 64;
  for (uint32_t i = 0; i < n; ++i)
    if (!ZelvLayoutIsAligned(as, d.planes[i].base)) ThrowZelvException(kAlign);
}

uint32_t ZelvPackedLayout(const ZelvBufferDescriptor& d) {
  try {
    return ZelvDescriptorLayout(d);
  } catch (const ZelvKernelException& e) {
    // Kernel code throws its own exception type. It is turned into the engine's with the same
    // status, so callers need to catch only one kind.
    ThrowZelvException(e.status);
  }
}

void ZelvSubBlock(ZelvBufferDescriptor& block, const ZelvBufferDescriptor& whole, int32_t row, int32_t column,
                  uint32_t columns) {
  block.layout = whole.layout;
  block.position[0] = whole.position[0] + row;
  block.position[1] = whole.position[1] + column;
  if (whole.layout) {
    const int32_t size = ZelvLayoutPixelSize(whole.layout);
    // Packed rows follow each other without gaps. With 4-byte pixels and 100 columns, row 2,
    // column 3 starts at 4 * (3 + 200) = 812 bytes. A pixel size of zero or less leaves the base
    // unmoved.
    const ptrdiff_t step = size > 0 ? size : 0;
    block.planes[0] = whole.planes[0];
    block.planes[0].base =
        Advance(whole.planes[0].base, step * (ptrdiff_t(column) + ptrdiff_t(row) * ptrdiff_t(columns)));
    return;
  }
  block.colorSpace = whole.colorSpace;
  block.channels = whole.channels;
  block.bytesPerSample = whole.bytesPerSample;
  block.flags = whole.flags;
  const uint32_t n = whole.channels < 64 ? whole.channels : 64;
  for (uint32_t i = 0; i < n; ++i) {
    block.planes[i] = whole.planes[i];
    // Each plane moves by its own steps: with a row step of 300 and a column step of 3, row 2,
    // column 5 is 615 bytes in. Widening row and column first keeps large products from
    // overflowing 32 bits.
    block.planes[i].base = Advance(whole.planes[i].base, ptrdiff_t(row) * whole.planes[i].rowStep +
                                                             ptrdiff_t(column) * whole.planes[i].columnStep);
  }
}
