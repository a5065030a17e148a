#include "framework/core/drawing/DrawingSupport.h"

#include "framework/core/messaging/CException.h"
#include "framework/core/process/CProcess.h"

namespace Tarvo {

std::uint32_t color_from_colorref(COLORREF color) {
  return 0xFF000000u | std::uint32_t{GetRValue(color)} << 16 | std::uint32_t{GetGValue(color)} << 8 | GetBValue(color);
}

COLORREF color_to_palette_colorref(std::uint32_t color) {
  return 0x02000000u | (color & 0xFFu) << 16 | (color & 0xFF00u) | ((color >> 16) & 0xFFu);
}

COLORREF PaletteRGB(std::int32_t r, std::int32_t g, std::int32_t b) {
  return 0x02000000u | (static_cast<std::uint32_t>(r) & 0xFFu) | (static_cast<std::uint32_t>(g) & 0xFFu) << 8 |
         (static_cast<std::uint32_t>(b) & 0xFFu) << 16;
}

void GetRasterOperation(std::int32_t mode, std::int32_t& rasterOperation, std::int32_t& backgroundMode) {
  switch (mode) {
    case 1:
    case 7: rasterOperation = R2_MERGEPEN; break;
    case 2: rasterOperation = R2_NOTXORPEN; break;
    case 3:
    case 5: rasterOperation = R2_MERGENOTPEN; break;
    case 4: rasterOperation = R2_NOTCOPYPEN; break;
    case 6: rasterOperation = R2_XORPEN; break;
    default: rasterOperation = R2_COPYPEN;
  }
  backgroundMode = OPAQUE;
}

std::int32_t GetBackgroundMode(std::int32_t fillKind) { return fillKind == 1 ? OPAQUE : TRANSPARENT; }

HFONT DuplicateFont(HFONT font) {
  LOGFONTW log{};
  if (GetObjectW(font, sizeof log, &log) == 0) {
    OSThrowLast();
    OSThrow(ERROR_OUTOFMEMORY);
  }
  HFONT copy = CreateFontIndirectW(&log);
  OSThrowNull(copy);
  return copy;
}

int UsesFrameworkUIFont() {
  CProcess* process = CProcess::GetProcess();
  return process ? process->UsesFrameworkUIFont() : 0;
}

CStream& ReadColor(CStream& stream, std::uint32_t& color) { return stream.Read(color); }

CStream& WriteColor(CStream& stream, std::uint32_t color) { return stream.Write(color); }

}  // namespace Tarvo
