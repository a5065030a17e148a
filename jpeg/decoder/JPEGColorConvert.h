// Upsampling of subsampled components and conversion of 11-bit samples into
// the caller's 8-bit output channels.
#pragma once

#include <cstddef>
#include <cstdint>

namespace NXJPEG::Impl {

// Channels delivered for an output colour-space code, or 0 for a code the
// decoder does not accept.
int OutputChannels(int32_t code, int components);

// Horizontal upsampling of one row by ratio 1 to 4 (method applies to 2).
// Both ends of the row count as row ends.
void UpsampleRow(const int16_t* source, int count, int16_t* destination, int ratio, int32_t method);

struct ConvertTarget {
  uint8_t* planes[4];
  std::ptrdiff_t columnStep;
};

// Converts count samples of each component row into the target's channels.
// noTransform: three components are RGB rather than YCbCr, four are CMYK
// rather than YCCK. simd: the 16-lane YCbCr path may run (it rounds
// differently from the scalar one).
void ConvertRow(int32_t code, int components, bool noTransform, const int16_t* const rows[4], int count,
                const ConvertTarget& target, bool simd, bool simdYCCK);

// Whether the target's three channels lie three bytes a pixel, red first
// (R G B) or blue first (B G R: planes[0] two bytes after planes[2]). The
// interleaved SIMD paths store either order at full speed.
enum class Interleave { kNone, kRGB, kBGR };
Interleave InterleaveOf(const ConvertTarget& target);

// YCbCr with both chroma components halved horizontally and upsampled by
// repetition (method 0), converted to interleaved pixels without an
// upsampled row: what UpsampleRow and ConvertRow's 16-lane path give. The
// chroma terms of a chroma row are made once (MakeHalfChromaTerms, count a
// multiple of 8, into three runs of count) and serve each luma row that
// repeats it. HalfChromaToRGB: whether this path serves the target.
// pixels: the row's first byte, of red or, for bgr, of blue.
bool HalfChromaToRGB(bool simd, const ConvertTarget& target);
void MakeHalfChromaTerms(const int16_t* cb, const int16_t* cr, int count, int16_t* const terms[3]);
void ConvertHalfChromaRow(const int16_t* y, const int16_t* cb, const int16_t* cr, const int16_t* const terms[3],
                          int count, uint8_t* pixels, bool bgr);

}  // namespace NXJPEG::Impl
