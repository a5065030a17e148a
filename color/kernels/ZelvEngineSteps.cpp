// The engine-step runner: unpack a chunk, merge runs of equal pixels, apply
// the chain of float operations in place, expand and pack.
#include <cstring>

#include "color/kernels/ZelvKernelTable.h"
#include "color/kernels/ZelvKernels.h"

// Compacts in place: each entry of runs holds the repeats after a kept pixel, so A A A B leaves A
// B with runs 2, 0. The 255 cap fits the byte; a longer run starts a new entry. When nothing can
// be merged up front, runs stays unwritten.
uint32_t ZelvCompressRuns(float* chunk, uint8_t* runs, uint32_t count, uint32_t stride) {
  if (count <= 1 || stride != 4) return count;
  uint32_t out = 0;
  uint32_t current[4];
  std::memcpy(current, chunk, 16);
  uint32_t r = 0;
  for (uint32_t i = 1; i < count; ++i) {
    uint32_t px[4];
    std::memcpy(px, chunk + 4 * i, 16);
    if (r < 255 && std::memcmp(px, current, 16) == 0) {
      ++r;
      continue;
    }
    std::memcpy(chunk + 4 * out, current, 16);
    runs[out++] = uint8_t(r);
    std::memcpy(current, px, 16);
    r = 0;
  }
  std::memcpy(chunk + 4 * out, current, 16);
  runs[out++] = uint8_t(r);
  return out;
}

// Works backwards so that no kept pixel is overwritten before it is copied. With runs 2, 0 and
// four pixels, B goes to 3, then A to 2 and 1. Equal counts return before runs is read.
void ZelvExpandRuns(float* chunk, const uint8_t* runs, uint32_t merged, uint32_t unmerged, uint32_t stride) {
  if (merged == unmerged) return;
  uint32_t pos = unmerged;
  for (uint32_t k = merged; k-- > 0;) {
    for (uint32_t r = 0; r <= runs[k] && pos > 0; ++r) {
      --pos;
      if (pos != k) std::memmove(chunk + pos * stride, chunk + k * stride, stride * sizeof(float));
    }
  }
}

void ZelvRunEngineSteps(const void* src, void* dst, uint32_t count, uint32_t channels, uint32_t srcBits,
                        uint32_t dstBits, const ZelvUnpackRecord* unpack, const ZelvOpNode* first,
                        const ZelvPackRecord* pack, uint8_t compress) {
  if (count == 0 || channels == 0 || channels > 16) return;
  const uint32_t stride = (channels + 3) & ~3u;
  // Three channels give stride 4 and 256 pixels a chunk; five give stride 8 and 512, the most that
  // runs can index.
  const uint32_t bytes = channels < 5 ? 4096 : 16384;
  uint32_t chunkLength = (bytes / (stride * 4)) & ~31u;
  if (chunkLength > count) chunkLength = count;
  alignas(32) float chunk[16384 / sizeof(float)];
  uint8_t runs[512];
  const uint8_t* s = static_cast<const uint8_t*>(src);
  uint8_t* d = static_cast<uint8_t*>(dst);
  const ZelvUnpackKernel unpackSlot = ZelvUnpackSlot(75);
  const ZelvFloatOpKernel opSlot = ZelvFloatOpSlot(32);
  const ZelvPackKernel packSlot = ZelvPackSlot(100);
  for (uint32_t left = count; left > 0;) {
    const uint32_t n = left < chunkLength ? left : chunkLength;
    unpackSlot(s, chunk, n, stride, unpack);
    uint32_t m = n;
    if (compress) m = ZelvSlot<ZelvCompressKernel>(101)(chunk, runs, n, stride);
    for (const ZelvOpNode* node = first; node; node = node->next) opSlot(chunk, m, stride, node);
    if (compress) ZelvSlot<ZelvExpandKernel>(102)(chunk, runs, m, n, stride);
    packSlot(d, chunk, n, stride, pack);
    // Chunks before the last hold a multiple of 32 pixels, so even sub-byte pixels end on a byte
    // boundary here.
    s += (uint64_t(n) * srcBits) >> 3;
    d += (uint64_t(n) * dstBits) >> 3;
    left -= n;
  }
}
