// Data-movement primitives over pixel-buffer descriptors (copy, swap, fill,
// invert, frames, edge replication, fan-out, packing into and out of
// interleaved 32-bit pixels, byte reversal) and their pixmap drivers.
// Primitives take the destination first; its width, height and plane count
// govern the loops, and each descriptor steps by its own row bytes.
#pragma once

#include <cstdint>

#include "framework/core/drawing/CBlendTable.h"
#include "framework/core/drawing/CPixelBuffer.h"
#include "framework/draw/CPixmap.h"

namespace Tarvo {

void PixCopy8(const CPixelBuffer& dst, const CPixelBuffer& src);
void PixCopy16(const CPixelBuffer& dst, const CPixelBuffer& src);
void PixCopy32(const CPixelBuffer& dst, const CPixelBuffer& src);
void PixSwap8(const CPixelBuffer& a, const CPixelBuffer& b);
void PixSwap16(const CPixelBuffer& a, const CPixelBuffer& b);
void PixSwap32(const CPixelBuffer& a, const CPixelBuffer& b);
// One value per plane; null fills with 0.
void PixFill8(const CPixelBuffer& dst, const std::uint8_t* values);
void PixFill16(const CPixelBuffer& dst, const std::uint16_t* values);
void PixFill32(const CPixelBuffer& dst, const std::uint32_t* values);
void PixInvert8(const CPixelBuffer& dst);
void PixInvert16(const CPixelBuffer& dst);
void PixInvert32(const CPixelBuffer& dst);
void PixInvertCopy8(const CPixelBuffer& dst, const CPixelBuffer& src);
// The descriptor addresses the outer rectangle's top-left; the frame
// between outer and inner (inside it) is written.
void PixFillOutside8(const CPixelBuffer& buffer, const CRectL& outer, const CRectL& inner, const std::uint8_t* values);
void PixFillOutside16(const CPixelBuffer& buffer, const CRectL& outer, const CRectL& inner,
                      const std::uint16_t* values);
void PixFillOutside32(const CPixelBuffer& buffer, const CRectL& outer, const CRectL& inner,
                      const std::uint32_t* values);
void PixExtendEdges8(const CPixelBuffer& buffer, const CRectL& outer, const CRectL& inner);
void PixExtendEdges16(const CPixelBuffer& buffer, const CRectL& outer, const CRectL& inner);
void PixExtendEdges32(const CPixelBuffer& buffer, const CRectL& outer, const CRectL& inner);
void PixFanOut2(const CPixelBuffer& dst, const CPixelBuffer& src);
void PixFanOut3(const CPixelBuffer& dst, const CPixelBuffer& src);
void PixFanOut4(const CPixelBuffer& dst, const CPixelBuffer& src);

// Interleaved 32-bit pixels hold the bytes blue, green, red, alpha.
void PixPackRGB(const CPixelBuffer& dst, const CPixelBuffer& src);
void PixPackGray(const CPixelBuffer& dst, const CPixelBuffer& src);
void PixPackRGBA(const CPixelBuffer& dst, const CPixelBuffer& src);
void PixPackRGBOpaque(const CPixelBuffer& dst, const CPixelBuffer& src);
void PixPackGrayAlpha(const CPixelBuffer& dst, const CPixelBuffer& src);
void PixPackGrayOpaque(const CPixelBuffer& dst, const CPixelBuffer& src);
void PixUnpackRGBMask(const CPixelBuffer& dst, const CPixelBuffer& pixels, const CPixelBuffer& mask);
void PixUnpackRGBMaskPremultiplied(const CPixelBuffer& dst, const CPixelBuffer& pixels, const CPixelBuffer& mask,
                                   const CBlendTable& table);
void PixUnpackGrayInvertedMask(const CPixelBuffer& dst, const CPixelBuffer& grey, const CPixelBuffer& mask);
void PixUnpackGrayInvertedMaskPremultiplied(const CPixelBuffer& dst, const CPixelBuffer& grey, const CPixelBuffer& mask,
                                            const CBlendTable& table);
void PixPremultiplyGray(const CPixelBuffer& buffer, const CBlendTable& table);
void PixReverse32(const CPixelBuffer& buffer);

// Pixmap drivers: a count of -1 takes all planes from the first. Depths
// other than 8, 16 and 32 leave copy, swap, fill and invert untouched.
void PixmapCopy(CPixmap& dst, CPixmap& src, std::int32_t dstFirst, std::int32_t dstCount, std::int32_t srcFirst,
                std::int32_t srcCount);
void PixmapCopyArea(CPixmap& dst, CPixmap& src, const CRectL& dstArea, const CRectL& srcArea, std::int32_t dstFirst,
                    std::int32_t dstCount, std::int32_t srcFirst, std::int32_t srcCount);
void PixmapSwap(CPixmap& a, CPixmap& b);
void PixmapSwapArea(CPixmap& a, CPixmap& b, const CRectL& areaA, const CRectL& areaB, std::int32_t firstA,
                    std::int32_t countA, std::int32_t firstB, std::int32_t countB);
// `values` holds one sample of the pixmap's depth per selected plane.
void PixmapFill(CPixmap& pixmap, const void* values, std::int32_t first, std::int32_t count);
void PixmapFillArea(CPixmap& pixmap, const CRectL& area, const void* values, std::int32_t first, std::int32_t count);
void PixmapInvert(CPixmap& pixmap);
void PixmapInvertArea(CPixmap& pixmap, const CRectL& area, std::int32_t first, std::int32_t count);
void PixmapPack(CPixmap& dst, CPixmap& src);
void PixmapPackArea(CPixmap& dst, CPixmap& src, const CRectL& dstArea, const CRectL& srcArea);
void PixmapPackOpaque(CPixmap& dst, CPixmap& src);
void PixmapPackOpaqueArea(CPixmap& dst, CPixmap& src, const CRectL& dstArea, const CRectL& srcArea);
void PixmapReverse(CPixmap& pixmap);
void PixmapReverseArea(CPixmap& pixmap, const CRectL& area);

}  // namespace Tarvo
