#include "framework/draw/CPNGFormat.h"

#include <cstring>

namespace Tarvo {

namespace {
// Entry 0 is the whole image; 1 to 7 the Adam7 passes.
constexpr std::uint32_t kStarts[8][4] = {{0, 0, 1, 1}, {0, 0, 8, 8}, {4, 0, 8, 8}, {0, 4, 4, 8},
                                         {2, 0, 4, 4}, {0, 2, 2, 4}, {1, 0, 2, 2}, {0, 1, 1, 2}};
}  // namespace

void CPNGFormat::Reset() {
  fWidth = fHeight = 0;
  fBitDepth = fColorType = fCompression = fFilter = fInterlace = fChannels = 0;
  for (int i = 0; i < 8; ++i) fPasses[i] = Pass{0, 0, 0, 0, kStarts[i][0], kStarts[i][1], kStarts[i][2], kStarts[i][3]};
  fTotalBytes = 0;
  std::memset(fRed, 0, sizeof fRed);
  std::memset(fGreen, 0, sizeof fGreen);
  std::memset(fBlue, 0, sizeof fBlue);
  fTransparencyCount = 0;
  std::memset(fAlpha, 255, sizeof fAlpha);
  fTransparent[0] = fTransparent[1] = fTransparent[2] = 0;
}

std::uint8_t CPNGFormat::ChannelsOf(std::uint8_t colorType) {
  switch (colorType) {
    case 2: return 3;
    case 4: return 2;
    case 6: return 4;
    default: return 1;
  }
}

void CPNGFormat::ComputePasses() {
  const std::uint64_t w = fWidth, h = fHeight;
  fChannels = ChannelsOf(fColorType);
  fPasses[0].columns = fWidth;
  fPasses[0].rows = fHeight;
  if (fInterlace == 1) {
    const std::uint64_t columns[7] = {(w + 7) / 8, (w + 3) / 8, (w + 3) / 4, (w + 1) / 4, (w + 1) / 2, w / 2, w};
    const std::uint64_t rows[7] = {(h + 7) / 8, (h + 7) / 8, (h + 3) / 8, (h + 3) / 4, (h + 1) / 4, (h + 1) / 2, h / 2};
    for (int i = 0; i < 7; ++i) {
      fPasses[i + 1].columns = static_cast<std::uint32_t>(columns[i]);
      fPasses[i + 1].rows = static_cast<std::uint32_t>(rows[i]);
    }
  }
  for (Pass& p : fPasses) {
    if (p.columns < 1 || p.rows < 1) {
      p.columns = p.rows = p.rowBytes = p.passBytes = 0;
      continue;
    }
    const std::uint64_t rowBytes = (std::uint64_t{fChannels} * p.columns * fBitDepth + 7) / 8 + (fFilter == 0 ? 1 : 0);
    p.rowBytes = static_cast<std::uint32_t>(rowBytes);
    p.passBytes = static_cast<std::uint32_t>(rowBytes * p.rows);
  }
  fTotalBytes = 0;
  if (fInterlace == 1) {
    for (int i = 1; i < 8; ++i) fTotalBytes += fPasses[i].passBytes;
  } else {
    fTotalBytes = fPasses[0].passBytes;
  }
}

}  // namespace Tarvo
