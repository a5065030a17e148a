// Slot 8: a direction code per mosaic pixel, read by slot 9's blend (codes
// of 5 favour its first, horizontal estimate, 3 its second, vertical one).
#pragma once

#include <cstdint>

// The window of a row: window[0..8] are the mosaic rows -4..+4 around it,
// window[9..17] the same rows of an interpolated green plane, each readable
// at columns -4 .. count + 3. Per pixel x, with M the mosaic and G the green
// rows (subscript the row offset):
//   H = sum over c = -4..3 of |G0[x+c] - G0[x+c+1]|
//     + sum over c = -4..2 of |M0[x+c] - M0[x+c+2]|   (same colour)
//   V = the same sums down column x over rows -4..+4
//   D1 = sum over k = -4..3 of |Gk[x+k] - Gk+1[x+k+1]|, D2 the same along
//   the other diagonal, |Gk[x-k] - Gk+1[x-k-1]|
// and the code table:
//   4, or 5 when H < V (the row is smoother than the column);
//   down to 3 when V < H;
//   back to 4 when 2 min(D1, D2) < min(H, V): an edge along a diagonal, or
//   noise, favours neither (D1 and D2 sum half as many differences).
void RefClassifyEdgeDirectionRow16(const uint16_t* const* window, uint16_t* codes, uint32_t count);
