// Byte fill, copy and complement: the engine's byte primitives.
#include <cstring>

#include "color/kernels/ZelvKernels.h"

void ZelvFillBytes(void* dst, uint32_t count, uint32_t value) {
  if (count) std::memset(dst, int(value & 0xFF), count);
}

void ZelvCopyBytes(const void* src, void* dst, uint32_t count) {
  // Equal ranges are allowed and need no copy.
  if (count && src != dst) std::memmove(dst, src, count);
}

void ZelvComplementBytes(const void* src, void* dst, uint32_t count) {
  const uint8_t* s = static_cast<const uint8_t*>(src);
  uint8_t* d = static_cast<uint8_t*>(dst);
  for (uint32_t i = 0; i < count; ++i) d[i] = uint8_t(~s[i]);
}
