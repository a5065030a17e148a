/*
 * Sums the nine codes around each pixel with centre-heavy weights and uses the result to pick or
 * mix two colour triples.
 */
#include "raw/kernels/wz_mask_count_kernels.h"

#include <cstddef>

void RefBlendByMaskCountRow16(const uint16_t* first0, const uint16_t* first1, const uint16_t* first2,
                              const uint16_t* second0, const uint16_t* second1, const uint16_t* second2,
                              const uint16_t* above, const uint16_t* centre, const uint16_t* below, uint16_t* out0,
                              uint16_t* out1, uint16_t* out2, uint32_t count) {
  const uint16_t* first[3] = {first0, first1, first2};
  const uint16_t* second[3] = {second0, second1, second2};
  uint16_t* out[3] = {out0, out1, out2};
  // Signed, because x - 1 is -1 at the first pixel; the code rows need one readable sample beyond
  // both ends.
  for (ptrdiff_t x = 0; x < ptrdiff_t(count); ++x) {
    // The weights total 16, so nine codes of 3 give 48 and nine of 5 give 80.
    const int64_t f = int64_t(above[x - 1]) + 2 * above[x] + above[x + 1] + 2 * centre[x - 1] + 4 * centre[x] +
                      2 * centre[x + 1] + below[x - 1] + 2 * below[x] + below[x + 1];
    for (int p = 0; p < 3; ++p) {
      const int32_t a = first[p][x], b = second[p][x];
      // With f = 64, a = 1000 and b = 200 the mix is 200 + ((800 x 16 + 16) >> 5) = 600.
      if (f >= 80)
        out[p][x] = uint16_t(a);
      else if (f <= 48)
        out[p][x] = uint16_t(b);
      else
        out[p][x] = uint16_t(b + (((a - b) * int32_t(f - 48) + 16) >> 5));
    }
  }
}
