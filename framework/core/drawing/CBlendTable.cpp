#include "framework/core/drawing/CBlendTable.h"

namespace Tarvo {

CBlendTable::CBlendTable() : CMemoryBlock(65536) {
  std::uint8_t* table = GetData();
  for (int w = 128; w < 256; ++w)
    for (int v = 0; v < 256; ++v) table[w * 256 + v] = static_cast<std::uint8_t>((w * v + 127) / 255);
  // The lower rows mirror the upper ones, so w and 255 - w sum exactly.
  for (int w = 0; w < 128; ++w)
    for (int v = 0; v < 256; ++v) table[w * 256 + v] = static_cast<std::uint8_t>(v - table[(255 - w) * 256 + v]);
}

CServiceT<CBlendTable>& GetBlendTableService() {
  static CServiceT<CBlendTable> service;
  return service;
}

}  // namespace Tarvo
