// Point operations on 8-bit planes: lookup tables, arithmetic between
// planes, RGB and HSV, pseudo-random fills, noise and dissolves, and
// compositing through an 8-bit mask with the blend table. Destination
// first; its width, height and plane count govern the loops, and sources
// are at least as large. None of them fails or allocates.
#pragma once

#include <cstdint>

#include "framework/core/drawing/CBlendTable.h"
#include "framework/core/drawing/CPixelBuffer.h"

namespace Tarvo {

// Lookup tables: 256 bytes, rows of 256 bytes, or 256 offsets.
void PixMap8(const CPixelBuffer& dst, const std::uint8_t* table);
void PixMapCopy8(const CPixelBuffer& dst, const CPixelBuffer& src, const std::uint8_t* table);
void PixMapRows8(const CPixelBuffer& dst, const std::uint8_t* table, std::int32_t row);

void PixAdd8(const CPixelBuffer& dst, const CPixelBuffer& src);
void PixAddCopy8(const CPixelBuffer& dst, const CPixelBuffer& a, const CPixelBuffer& b);
void PixAddSaturate8(const CPixelBuffer& dst, const CPixelBuffer& src);
void PixAddSaturateCopy8(const CPixelBuffer& dst, const CPixelBuffer& a, const CPixelBuffer& b);
void PixAddOffset8(const CPixelBuffer& dst, const CPixelBuffer& src, const std::int32_t* offsets);
void PixAddOffsetCopy8(const CPixelBuffer& dst, const CPixelBuffer& a, const CPixelBuffer& b,
                       const std::int32_t* offsets);
void PixSubtract8(const CPixelBuffer& dst, const CPixelBuffer& src);
void PixSubtractCopy8(const CPixelBuffer& dst, const CPixelBuffer& a, const CPixelBuffer& b);
void PixSubtractSaturate8(const CPixelBuffer& dst, const CPixelBuffer& src);
void PixSubtractSaturateCopy8(const CPixelBuffer& dst, const CPixelBuffer& a, const CPixelBuffer& b);
void PixAverage8(const CPixelBuffer& dst, const CPixelBuffer& src);
// These write the destination's first plane from the source's planes.
void PixMeanOf2Planes8(const CPixelBuffer& dst, const CPixelBuffer& src);
void PixMeanOf3Planes8(const CPixelBuffer& dst, const CPixelBuffer& src);
void PixMeanOf4Planes8(const CPixelBuffer& dst, const CPixelBuffer& src);
void PixMaxOf3Planes8(const CPixelBuffer& dst, const CPixelBuffer& src);

// Hue in six sectors of 43 (the last 41 wide), saturation and value 0..255.
void PixRGBToHSV(std::uint8_t* r, std::uint8_t* g, std::uint8_t* b);
void PixHSVToRGB(std::uint8_t* h, std::uint8_t* s, std::uint8_t* v);
void PixPlanesRGBToHSV(const CPixelBuffer& dst);
void PixPlanesRGBToHSVCopy(const CPixelBuffer& dst, const CPixelBuffer& src);
void PixPlanesHSVToRGB(const CPixelBuffer& dst);
void PixPlanesHSVToRGBCopy(const CPixelBuffer& dst, const CPixelBuffer& src);

// The random forms draw planes last to first, rows bottom up and pixels
// right to left, so a seed fixes which pixel gets which value. The unseeded
// forms advance the process-wide generator; the seeded ones the caller's.
void PixRandomFill8(const CPixelBuffer& dst);
std::uint32_t PixRandomFillSeeded8(const CPixelBuffer& dst, std::uint32_t* seed);
// Adds about amount times a unit normal variate (twelve draws a sample).
void PixAddNoise8(const CPixelBuffer& dst, std::int32_t amount);
void PixAddNoiseCopy8(const CPixelBuffer& dst, const CPixelBuffer& src, std::int32_t amount);
void PixAddNoiseSeeded8(const CPixelBuffer& dst, std::int32_t amount, std::uint32_t* seed);
void PixAddNoiseSeededCopy8(const CPixelBuffer& dst, const CPixelBuffer& src, std::int32_t amount, std::uint32_t* seed);
// One draw a pixel; a draw below the threshold (0 never, 32768 always)
// takes the colour. The single-plane forms write the first plane only.
void PixDissolve8(const CPixelBuffer& dst, const std::uint8_t* colour, std::int32_t threshold);
void PixDissolveCopy8(const CPixelBuffer& dst, const CPixelBuffer& src, const std::uint8_t* colour,
                      std::int32_t threshold);
void PixDissolveSeeded8(const CPixelBuffer& dst, const std::uint8_t* colour, std::int32_t threshold,
                        std::uint32_t* seed);
void PixDissolveSeededCopy8(const CPixelBuffer& dst, const CPixelBuffer& src, const std::uint8_t* colour,
                            std::int32_t threshold, std::uint32_t* seed);
void PixDither2Seeded8(const CPixelBuffer& dst, const std::uint8_t* a, const std::uint8_t* b, std::int32_t threshold,
                       std::uint32_t* seed);
void PixDissolveRGB(const CPixelBuffer& dst, const std::uint8_t* colour, std::int32_t threshold);
void PixDissolveRGBCopy(const CPixelBuffer& dst, const CPixelBuffer& src, const std::uint8_t* colour,
                        std::int32_t threshold);
void PixDissolveRGBSeeded(const CPixelBuffer& dst, const std::uint8_t* colour, std::int32_t threshold,
                          std::uint32_t* seed);
void PixDissolveRGBSeededCopy(const CPixelBuffer& dst, const CPixelBuffer& src, const std::uint8_t* colour,
                              std::int32_t threshold, std::uint32_t* seed);

// Compositing through the first plane of a mask, for 1 to 4 planes. A mask
// sample m weights the source (or b, or colour a) by m/255.
void PixMaskBlend1(const CPixelBuffer& dst, const CPixelBuffer& src, const CPixelBuffer& mask, const CBlendTable& t);
void PixMaskBlend2(const CPixelBuffer& dst, const CPixelBuffer& src, const CPixelBuffer& mask, const CBlendTable& t);
void PixMaskBlend3(const CPixelBuffer& dst, const CPixelBuffer& src, const CPixelBuffer& mask, const CBlendTable& t);
void PixMaskBlend4(const CPixelBuffer& dst, const CPixelBuffer& src, const CPixelBuffer& mask, const CBlendTable& t);
void PixMaskMix1(const CPixelBuffer& dst, const CPixelBuffer& a, const CPixelBuffer& b, const CPixelBuffer& mask,
                 const CBlendTable& t);
void PixMaskMix2(const CPixelBuffer& dst, const CPixelBuffer& a, const CPixelBuffer& b, const CPixelBuffer& mask,
                 const CBlendTable& t);
void PixMaskMix3(const CPixelBuffer& dst, const CPixelBuffer& a, const CPixelBuffer& b, const CPixelBuffer& mask,
                 const CBlendTable& t);
void PixMaskMix4(const CPixelBuffer& dst, const CPixelBuffer& a, const CPixelBuffer& b, const CPixelBuffer& mask,
                 const CBlendTable& t);
// A non-zero invert uses 255 - m.
void PixMaskOverColor1(const CPixelBuffer& dst, const CPixelBuffer& src, const CPixelBuffer& mask,
                       const std::uint8_t* colour, const CBlendTable& t, std::int32_t invert);
void PixMaskOverColor2(const CPixelBuffer& dst, const CPixelBuffer& src, const CPixelBuffer& mask,
                       const std::uint8_t* colour, const CBlendTable& t, std::int32_t invert);
void PixMaskOverColor3(const CPixelBuffer& dst, const CPixelBuffer& src, const CPixelBuffer& mask,
                       const std::uint8_t* colour, const CBlendTable& t, std::int32_t invert);
void PixMaskOverColor4(const CPixelBuffer& dst, const CPixelBuffer& src, const CPixelBuffer& mask,
                       const std::uint8_t* colour, const CBlendTable& t, std::int32_t invert);
void PixMaskColors1(const CPixelBuffer& dst, const CPixelBuffer& mask, const std::uint8_t* a, const std::uint8_t* b,
                    const CBlendTable& t);
void PixMaskColors2(const CPixelBuffer& dst, const CPixelBuffer& mask, const std::uint8_t* a, const std::uint8_t* b,
                    const CBlendTable& t);
void PixMaskColors3(const CPixelBuffer& dst, const CPixelBuffer& mask, const std::uint8_t* a, const std::uint8_t* b,
                    const CBlendTable& t);
void PixMaskColors4(const CPixelBuffer& dst, const CPixelBuffer& mask, const std::uint8_t* a, const std::uint8_t* b,
                    const CBlendTable& t);

}  // namespace Tarvo
