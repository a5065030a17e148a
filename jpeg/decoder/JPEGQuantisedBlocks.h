// A JPEG's quantised coefficients as its entropy-coded data holds them, each
// component's beside its quantiser table: for measurements of the coding
// itself, which the decoded pixels (rounded, clipped and upsampled) no
// longer give exactly. Entropy decoding only, sequential or progressive.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace NXJPEG {

struct QuantisedComponent {
  // Sampling factors and the blocks stored, across and down: whole MCUs,
  // so the last column and row may reach beyond the image.
  int h = 0, v = 0;
  uint32_t blocksAcross = 0, blocksDown = 0;
  // The quantiser steps, natural order.
  std::array<uint16_t, 64> steps{};
  // Row-major blocks of 64 indices each in natural order; empty for a
  // component not asked for.
  std::vector<int16_t> blocks;

  const int16_t* Block(uint32_t across, uint32_t down) const {
    return blocks.data() + (size_t(down) * blocksAcross + across) * 64;
  }
};

struct QuantisedImage {
  uint16_t width = 0, height = 0;
  std::vector<QuantisedComponent> components;
};

// Reads the JPEG in `data` keeping the blocks of the components whose bit
// is set in `wanted` (bit c for component c). Damaged data is refused, not
// passed over. 0 or the decoder's error code (kNXJPEG_OutOfMemory beyond
// `memoryLimit`); `out` is left empty on failure.
int32_t ReadQuantisedBlocks(const uint8_t* data, size_t size, uint32_t wanted, uint64_t memoryLimit,
                            QuantisedImage& out);

}  // namespace NXJPEG
