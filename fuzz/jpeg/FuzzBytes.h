// The decoder's reader callbacks over one fuzz input held in memory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <algorithm>
#include <cstring>

namespace jpeg_fuzz {

struct Bytes {
  const uint8_t* data;
  size_t size;
  size_t position;
};

inline uint8_t SkipBytes(void* context, uint32_t n) {
  auto* b = static_cast<Bytes*>(context);
  if (b->position + n > b->size) return 0;
  b->position += n;
  return 1;
}

inline uint8_t ReadBytes(void* context, void* buffer, uint32_t n, uint32_t* got) {
  auto* b = static_cast<Bytes*>(context);
  size_t k = std::min<size_t>(n, b->size - b->position);
  if (k) std::memcpy(buffer, b->data + b->position, k);
  b->position += k;
  if (got) *got = static_cast<uint32_t>(k);
  return k > 0;
}

}  // namespace jpeg_fuzz
