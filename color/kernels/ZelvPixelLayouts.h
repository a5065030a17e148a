// The colour engine's pixel layouts: sizes, native forms, alignment, and the
// layout of a buffer descriptor.
#pragma once

#include <cstdint>

#include "color/kernels/ZelvKernelTypes.h"

// Bytes of one pixel, or -1 for a code that names no layout.
int32_t ZelvLayoutPixelSize(uint32_t layout);
// The native layout through which a code is converted (the code itself when none).
uint32_t ZelvLayoutIsGenericPlanar(uint32_t layout);
bool ZelvLayoutPointerAligned(uint32_t layout, const void* p);
// The layout of a descriptor; throws ZelvKernelException{'uPac'} when none fits.
uint32_t ZelvDescriptorLayout(const ZelvBufferDescriptor& desc);
// Channel count named by an 'nclr' / 'nCLR' code's first character, or 0.
unsigned ZelvLayoutChannelDigit(uint32_t layout);
// Raises 'stkF' when the context asks for the check and less than `reserve`
// bytes (0: 13396) of stack are left.
void ZelvCheckKernelStack(const ZelvKernelContext* context, uint32_t reserve);
