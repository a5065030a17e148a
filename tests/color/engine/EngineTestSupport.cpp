#include "EngineTestSupport.h"

namespace zelv_test {

std::vector<uint8_t> ChecksumPatch(const std::vector<uint8_t>& prefix, uint32_t target) {
  uint32_t table[256];
  for (uint32_t i = 0; i < 256; ++i) {
    uint32_t c = i;
    for (int k = 0; k < 8; ++k) c = (c & 1) ? (c >> 1) ^ 0xEDB88320u : c >> 1;
    table[i] = c;
  }
  uint32_t index[4];
  uint32_t t = target;
  for (int i = 3; i >= 0; --i) {
    for (uint32_t k = 0; k < 256; ++k)
      if ((table[k] >> 24) == (t >> 24)) index[i] = k;
    t = (t ^ table[index[i]]) << 8;
  }
  uint32_t s = 0x1BADBABE;
  for (uint8_t b : prefix) s = (s >> 8) ^ table[(s ^ b) & 0xFF];
  std::vector<uint8_t> patch(4);
  for (int i = 0; i < 4; ++i) {
    patch[i] = uint8_t((s ^ index[i]) & 0xFF);
    s = (s >> 8) ^ table[index[i]];
  }
  return patch;
}

}  // namespace zelv_test
