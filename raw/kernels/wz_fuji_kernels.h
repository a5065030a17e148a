// The row kernels of the full-size two-by-four demosaic (raw slots 7 and 18
// to 26) on 16-bit rows of the staggered layout. Source row i holds greens
// at odd columns and red or blue at even ones (red when i + column / 2 is
// even); the reds and blues sit half a row below the greens, so on the
// doubled grid a sample of source (i, j) lies at row 2i (green) or 2i + 1
// (red, blue) and its four nearest neighbours are the samples at (i, j - 1),
// (i, j + 1) and, one source row down for red and blue or up for green, the
// same two columns. Rows point at the first sample worked on; `row` and
// `col` are its image coordinates; results are clipped to 0..65535. Colour
// differences are formed inside the kernels, never stored.
#pragma once

#include <cstdint>

// Slot 18: hot and dead samples against their four same-colour neighbours
// (greens: above, below and two columns either side; red and blue: one row
// and two columns away), kept when the nearest samples of the other colours
// share the outlier. rows[0..4] are source rows i - 2 .. i + 2.
void RefDemosaicFujiPassA16(const uint16_t* const* rows, uint16_t* dst, uint32_t count, int32_t row, int32_t col);
// Slot 19: greens copied into both outputs; at red and blue sites the green
// estimate along each diagonal of the doubled grid, (2 (g1 + c + g2) - c1 -
// c2 + 2) >> 2 with g1, g2 the greens beside the site and c1, c2 the
// same-colour samples beyond them.
void RefDemosaicFujiPassB16(const uint16_t* up, const uint16_t* mid, const uint16_t* down, uint16_t* outFalling,
                            uint16_t* outRising, uint32_t count, int32_t row, int32_t col);
// Slot 20: the green at red and blue sites from the two diagonal estimates.
// The falling diagonal's call (first) writes every site: greens as they are,
// otherwise the mean of the two estimates; each call then replaces the mean
// where its own diagonal's gradient sum is below the other's by more than
// threshold with its estimate smoothed along that diagonal, (2 (a + 3m + b)
// - c - d + 4) >> 3. mosaic and own are rows i - 1 .. i + 1; other is row i.
void RefDemosaicFujiPassC16(const uint16_t* const* mosaic, const uint16_t* const* own, const uint16_t* other,
                            uint16_t* dst, uint32_t count, int32_t row, int32_t col, uint32_t threshold, bool falling);
// Slot 21: red and blue at every site as green plus the colour difference:
// a site's own colour is its sample, the other colour's difference the mean
// of those at its four nearest samples of that colour; at greens each from
// the two nearest samples of that colour. mosaic and green are rows i - 1 ..
// i + 1.
void RefDemosaicFujiPassD16(const uint16_t* const* mosaic, const uint16_t* const* green, uint16_t* outRed,
                            uint16_t* outBlue, uint32_t count, int32_t row, int32_t col);
// Slot 7: the row's three planes gathered in the order the later passes read.
void RefDemosaicFujiPassE16(const uint16_t* green, const uint16_t* inRed, const uint16_t* inBlue, uint16_t* red,
                            uint16_t* outGreen, uint16_t* blue, uint32_t count);
// Slot 22: the colour differences smoothed over each site and its four
// nearest neighbours (weights 4 and 1 each, over 8); green unchanged.
// rgb[3 k + p] is plane p of rows i - 1 + k.
void RefDemosaicFujiPassF16(const uint16_t* const* rgb, uint16_t* const* out, uint32_t count, int32_t row, int32_t col);
// Slot 23: second where the activity n (the largest green step to a nearest
// neighbour) is at most 48, first from 80 on, between them second + ((first
// - second) (n - 48) + 16) >> 5. greens are rows i - 1 .. i + 1.
void RefDemosaicFujiPassG16(const uint16_t* const* greens, const uint16_t* const* first, const uint16_t* const* second,
                            uint16_t* const* out, uint32_t count, int32_t row, int32_t col);
// Slot 24: the doubled grid's two rows of one source row: samples kept, the
// empty positions between them estimated as (4 x (the four nearest) - (the
// eight at one and two steps) + 4) >> 3, clipped to 0..limit. planes[3 k +
// p] is plane p (R, G, B) of source rows i - 1 + k; outA and outB are the
// three planes of grid rows 2i and 2i + 1.
void RefDemosaicFujiPassH16(const uint16_t* const* planes, uint16_t* const* outA, uint16_t* const* outB, uint32_t count,
                            int32_t col, uint32_t limit);
// Slot 25: red and blue of one grid row with their differences from green
// blurred by the 3 x 3 binomial kernel, (sum + 8) >> 4; rows[3 k + p] is
// plane p (R, G, B) of the grid rows above, at and below.
void RefSmoothFujiRow16(const uint16_t* const* rows, uint16_t* outRed, uint16_t* outBlue, uint32_t count);
// Slot 26: green sharpened, (12 c - (up + down + left + right) + 4) >> 3
// clipped to 0..threshold (or kept when sharpen is false), and red and blue
// moved by the same amount, clipped alike.
void RefSharpenFujiRow16(const uint16_t* greenUp, const uint16_t* green, const uint16_t* greenDown,
                         const uint16_t* inRed, const uint16_t* inBlue, uint16_t* red, uint16_t* outGreen,
                         uint16_t* blue, uint32_t count, uint32_t threshold, bool sharpen);
