// What a PNG header says, and the table of the whole image and the seven
// Adam7 passes derived from it.
#pragma once

#include <cstdint>

namespace Tarvo {

class CPNGFormat {
 public:
  struct Pass {
    std::uint32_t columns, rows;
    std::uint32_t rowBytes;   // with the filter-type byte
    std::uint32_t passBytes;  // rowBytes x rows
    std::uint32_t xStart, yStart, xStep, yStep;
  };

  CPNGFormat() { CPNGFormat::Reset(); }
  virtual ~CPNGFormat() = default;
  virtual void Reset();

  // Fills the pass table and the total from the header fields. The caller
  // has bounded the size, so that every count fits 32 bits.
  void ComputePasses();
  static std::uint8_t ChannelsOf(std::uint8_t colorType);

  std::uint32_t fWidth;
  std::uint32_t fHeight;
  std::uint8_t fBitDepth;
  std::uint8_t fColorType;
  std::uint8_t fCompression;
  std::uint8_t fFilter;
  std::uint8_t fInterlace;
  std::uint8_t fChannels;
  Pass fPasses[8];
  std::uint64_t fTotalBytes;
  std::uint8_t fRed[256];
  std::uint8_t fGreen[256];
  std::uint8_t fBlue[256];
  std::uint32_t fTransparencyCount;
  std::uint8_t fAlpha[256];
  std::uint16_t fTransparent[3];
};

}  // namespace Tarvo
