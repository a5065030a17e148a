// Planar gather and scatter between client planes and interleaved runs.
#include "color/kernels/ZelvKernels.h"

bool ZelvGatherPlanes(const ZelvBufferDescriptor*, void*, uint32_t, uint32_t, uint32_t) { return false; }
bool ZelvScatterPlanes(const void*, uint32_t, const ZelvBufferDescriptor*, uint32_t, uint32_t) { return false; }
