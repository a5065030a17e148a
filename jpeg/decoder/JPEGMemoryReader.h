// Reader callbacks over a whole JPEG held in the caller's memory.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace NXJPEG {

struct MemoryBytes {
  const uint8_t* data;
  size_t size;
  size_t position;

  static uint8_t Skip(void* context, uint32_t n) {
    auto* b = static_cast<MemoryBytes*>(context);
    if (n > b->size - b->position) return 0;
    b->position += n;
    return 1;
  }
  static uint8_t Read(void* context, void* buffer, uint32_t n, uint32_t* got) {
    auto* b = static_cast<MemoryBytes*>(context);
    const size_t k = std::min<size_t>(n, b->size - b->position);
    if (k) std::memcpy(buffer, b->data + b->position, k);
    b->position += k;
    if (got) *got = uint32_t(k);
    return k > 0;
  }
};

}  // namespace NXJPEG
