// The blend table: 256 rows of 256 bytes, row w column v holding v * w / 255
// rounded so that rows w and 255 - w always add up to v.
#pragma once

#include <cstdint>

#include "framework/core/data/CBlock.h"
#include "framework/core/messaging/CService.h"

namespace Tarvo {

class CBlendTable : public CMemoryBlock {
 public:
  CBlendTable();
  // Value scaled by alpha, as the pixel primitives read it.
  std::uint8_t Scale(std::uint8_t alpha, std::uint8_t value) const {
    return GetData()[static_cast<std::size_t>(alpha) * 256 + value];
  }
};

// The process's blend table, built on the first Get(true).
CServiceT<CBlendTable>& GetBlendTableService();

}  // namespace Tarvo
