// The quantised blocks of one input: a read that succeeds hands out, for
// every component asked for, exactly the blocks of its whole MCUs.
#include <cstddef>
#include <cstdint>

#include "jpeg/decoder/JPEGQuantisedBlocks.h"

namespace quantised_fuzz {

// Under instrumentation each input stays within the fuzzer's time budget.
constexpr uint64_t kMemoryLimit = 16u << 20;

}  // namespace quantised_fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  NXJPEG::QuantisedImage image;
  const uint32_t wanted = data[size - 1] & 0x0F;
  if (NXJPEG::ReadQuantisedBlocks(data, size - 1, wanted, quantised_fuzz::kMemoryLimit, image) != 0) {
    if (!image.components.empty()) __builtin_trap();
    return 0;
  }
  for (size_t c = 0; c < image.components.size(); ++c) {
    const NXJPEG::QuantisedComponent& q = image.components[c];
    const size_t expected = (wanted >> c & 1) ? size_t(q.blocksAcross) * q.blocksDown * 64 : 0;
    if (q.blocks.size() != expected || q.h < 1 || q.v < 1) __builtin_trap();
  }
  return 0;
}
