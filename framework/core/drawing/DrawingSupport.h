// Colour values, drawing-mode tables and font duplication shared by the
// drawing layers.
#pragma once

#include <cstdint>

#include "framework/core/data/CStream.h"
#include "platform/Windows.h"

namespace Tarvo {

// A framework colour 0xAARRGGBB from a COLORREF 0x00BBGGRR, opaque.
std::uint32_t color_from_colorref(COLORREF color);
// A palette-relative COLORREF from a framework colour; alpha is dropped.
COLORREF color_to_palette_colorref(std::uint32_t color);
COLORREF PaletteRGB(std::int32_t r, std::int32_t g, std::int32_t b);

// The mix mode and background mode of a framework drawing mode.
void GetRasterOperation(std::int32_t mode, std::int32_t& rasterOperation, std::int32_t& backgroundMode);
std::int32_t GetBackgroundMode(std::int32_t fillKind);

// A new font from the record of `font`; a failed read throws the last
// error, a failed creation the out-of-memory error.
HFONT DuplicateFont(HFONT font);

// The process's answer (0 without a process): 1 makes the draw tools build
// the UI fonts from the configured face and minimum size.
int UsesFrameworkUIFont();

// A colour value travels through a stream as one 32-bit value.
CStream& ReadColor(CStream& stream, std::uint32_t& color);
CStream& WriteColor(CStream& stream, std::uint32_t color);

}  // namespace Tarvo
