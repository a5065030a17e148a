#pragma once

// Thumbnails and previews: a negative rendered through the raw engine's
// pipe into 16-bit RGB of a working colour space, converted to the display
// profile with the colour engine, packed into an 8-bit, 3-plane pixmap.

#include <cstdint>
#include <memory>

#include "framework/core/drawing/CRect.h"

class dng_abort_sniffer;
class wz_negative;
class ZelvTransform;

namespace Tarvo {
class CMemoryPixmap;
}

namespace kst {

// Working-space codes: 2 the maker's wide-gamut RGB, 3 ColorMatch RGB, 4
// ProPhoto RGB, 5 sRGB, 8 linear ProPhoto, 10 Gray Gamma 1.8, 11 Gray Gamma
// 2.2, 12 linear grey; any other code means sRGB.
//
// Renders `area` (of the negative's default crop at full size) at pyramid
// `level`. A cancel from the sniffer throws 100003 and makes no pixmap; an
// area too large for memory throws 100005. Without a display transform
// (no colour engine, no display profile) the working space's values are
// shown as they are.
std::unique_ptr<Tarvo::CMemoryPixmap> RenderNegativeToPixmap(wz_negative& negative, const Tarvo::CRectL& area,
                                                             const Tarvo::CRectL& destination, uint32_t level,
                                                             dng_abort_sniffer* sniffer, int32_t colorSpaceCode);
// The same with the whole image scaled to `imageWidth` x `imageHeight`:
// `area` lies in that scaled image.
std::unique_ptr<Tarvo::CMemoryPixmap> RenderNegativeAreaToPixmap(wz_negative& negative, const Tarvo::CRectL& area,
                                                                 int32_t imageWidth, int32_t imageHeight,
                                                                 uint32_t level, dng_abort_sniffer* sniffer,
                                                                 int32_t colorSpaceCode);

// The whole image at width x height, from the pyramid level the engine's
// sized render chooses for that size (thumbnails).
std::unique_ptr<Tarvo::CMemoryPixmap> RenderNegativeAtSizeToPixmap(wz_negative& negative, int32_t width, int32_t height,
                                                                   dng_abort_sniffer* sniffer, int32_t colorSpaceCode);

// From the code's working space to the display profile (intent 0, black
// point compensation, best interpolation); false when none can be made.
bool MakeDisplayTransform(int32_t colorSpaceCode, ZelvTransform*& transform);

}  // namespace kst
