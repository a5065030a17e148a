// Filters whose output sample depends on a window of source samples. The
// source descriptor addresses the top-left of the window of the
// destination's first pixel and is larger than the destination by w - 1
// columns and h - 1 rows (h - 1 more columns for a slanted box); the
// sharpening, softening and relief filters read a source larger by 2 each
// way, centred on (x + 1, y + 1). The destination governs the loops.
#pragma once

#include <cstdint>

#include "framework/core/drawing/CPixelBuffer.h"

namespace Tarvo {

// Temporary rows come from the memory layer; its out-of-memory error is the
// only failure, raised before any sample is written.
void PixMinFilter8(const CPixelBuffer& dst, const CPixelBuffer& src, std::int32_t w, std::int32_t h);
void PixMaxFilter8(const CPixelBuffer& dst, const CPixelBuffer& src, std::int32_t w, std::int32_t h);
void PixRangeFilter8(const CPixelBuffer& dst, const CPixelBuffer& src, std::int32_t w, std::int32_t h);

// Direction 0 is the upright box; a positive direction leans the box to
// the right at the top (each row one column left of the row above), a
// negative one to the left. Nearest adds half the divisor before dividing.
void PixBoxMean8(const CPixelBuffer& dst, const CPixelBuffer& src, std::int32_t w, std::int32_t h,
                 std::int32_t direction, bool nearest);
void PixBoxMean32(const CPixelBuffer& dst, const CPixelBuffer& src, std::int32_t w, std::int32_t h,
                  std::int32_t direction, bool nearest);
// The smallest v with at least `rank` window samples <= v: rank 1 is the
// minimum, w x h the maximum, (w x h + 1) / 2 the median. A rank outside
// 1..w x h is held to that range.
void PixRankFilter8(const CPixelBuffer& dst, const CPixelBuffer& src, std::int32_t w, std::int32_t h, std::int32_t rank,
                    std::int32_t direction);
// The caller's histogram has `size` counters; a sample at or above the
// size counts as size - 1.
void PixRankFilter32(const CPixelBuffer& dst, const CPixelBuffer& src, std::uint32_t* histogram, std::uint32_t size,
                     std::int32_t w, std::int32_t h, std::int32_t rank, std::int32_t direction);
// The most frequent value; of equally frequent ones the smallest.
void PixModeFilter8(const CPixelBuffer& dst, const CPixelBuffer& src, std::int32_t w, std::int32_t h,
                    std::int32_t direction);
// Each whole cell of the destination takes the mean of the same cell of the
// source (same size); columns and rows beyond the last whole cell stay.
void PixMosaic8(const CPixelBuffer& dst, const CPixelBuffer& src, std::int32_t cellWidth, std::int32_t cellHeight,
                bool nearest);
// clamp(c + T[4c] - T[n + s + e + w]); the table has 1021 entries.
void PixSharpen8(const CPixelBuffer& dst, const CPixelBuffer& src, const std::int32_t* table);
// (k c + n + s + e + w) / (k + 4); a negative k counts as 0.
void PixSoften8(const CPixelBuffer& dst, const CPixelBuffer& src, std::int32_t k);

// Relief: the 3 x 3 neighbourhood splits by direction into a side A that
// adds and a side B that subtracts, each summed (0..765) and mapped through
// the caller's 766-entry table.
void PixRelief8(const CPixelBuffer& dst, const CPixelBuffer& src, const std::int32_t* table, std::int32_t direction);
void PixReliefPlane8(const CPixelBuffer& dst, const CPixelBuffer& centre, const CPixelBuffer& neighbourhood,
                     const std::int32_t* table, std::int32_t direction);
void PixReliefRGB(const CPixelBuffer& dst, const CPixelBuffer& source, const CPixelBuffer& neighbourhood,
                  const std::int32_t* table, std::int32_t direction);
void PixReliefConstant8(const CPixelBuffer& dst, const CPixelBuffer& neighbourhood, const std::uint8_t* value,
                        const std::int32_t* table, std::int32_t direction);
void PixReliefConstantRGB(const CPixelBuffer& dst, const CPixelBuffer& neighbourhood, const std::uint8_t* colour,
                          const std::int32_t* table, std::int32_t direction);

}  // namespace Tarvo
