// The engine's side of pixel layouts and buffer descriptors: alignment
// checks, the packed layout of a planar buffer, and sub-blocks of a buffer.
#pragma once

#include <cstdint>

#include "color/kernels/ZelvKernelTypes.h"
#include "color/kernels/ZelvPixelLayouts.h"

bool ZelvLayoutIsAligned(uint32_t layout, const void* pointer);
// 'alig' for the first misaligned plane of a planar descriptor of depth 2 or
// more; packed descriptors and depth 1 are exempt.
void ZelvCheckBufferAlignment(const ZelvBufferDescriptor& descriptor);
// The layout a descriptor's pixels are gathered into; 'uPac' when none fits.
uint32_t ZelvPackedLayout(const ZelvBufferDescriptor& descriptor);
// The block of `whole` that starts at (row, column), where `columns` is the
// column count of the whole apply call.
void ZelvSubBlock(ZelvBufferDescriptor& block, const ZelvBufferDescriptor& whole, int32_t row, int32_t column,
                  uint32_t columns);
