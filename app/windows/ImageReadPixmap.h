#pragma once

// The pixels the preview and the strip show of a read image, developed by
// the engine: a raw or DNG negative from its camera data, a rendered file
// (a JPEG or an integer TIFF) from its pixels in the profile it embeds.

#include <cstdint>
#include <memory>

#include "framework/core/drawing/CRect.h"

class dng_abort_sniffer;
class wz_negative;

namespace Tarvo {
class CMemoryPixmap;
}

namespace kst {

// `area` of the whole image (its default crop) scaled to imageWidth x
// imageHeight, developed from pyramid `level`. A cancel throws 100003; an
// empty area or image bad format (100006).
std::unique_ptr<Tarvo::CMemoryPixmap> RenderReadImage(wz_negative& negative, const Tarvo::CRectL& area,
                                                      int32_t imageWidth, int32_t imageHeight, uint32_t level,
                                                      dng_abort_sniffer* sniffer);

}  // namespace kst
