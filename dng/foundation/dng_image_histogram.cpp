/*
 * Borrows each tile of the clipped area read-only and counts one plane's samples straight from the
 * lent memory into the caller's bins.
 */
#include "dng/foundation/dng_image_histogram.h"

#include <algorithm>

#include "dng/foundation/dng_area_task.h"
#include "dng/foundation/dng_exception.h"
#include "dng/foundation/dng_image.h"
#include "dng/foundation/dng_tag_types.h"

void dng_image_histogram(const dng_image& image, const dng_int_rect& area, uint32* counts, uint32 maxValue,
                         uint32 plane) {
  if (image.PixelType() != ttShort || plane >= image.Planes() || maxValue > 65535 || counts == nullptr) {
    dng_throw_program_error("dng_image_histogram: needs a 16-bit plane and at most 65536 bins");
  }
  // The bins are cleared here, so counts from an earlier call do not accumulate.
  std::fill_n(counts, std::size_t(maxValue) + 1, 0u);
  dng_tile_walker walker(image, area);
  dng_int_rect tile;
  while (walker.NextTile(tile)) {
    dng_const_tile_buffer buffer(image, tile);
    const uint32 cols = tile.Width();
    for (int32 row = tile.t; row < tile.b; ++row) {
      const uint16* sample = buffer.ConstPixel_T<uint16>(row, tile.l, plane);
      // At 65535 every uint16 value has a bin, so the loop needs no range test; with maxValue 1023
      // a sample of 1024 must be skipped.
      if (maxValue == 65535) {
        for (uint32 col = 0; col < cols; ++col, sample += buffer.fColStep) ++counts[*sample];
      } else {
        for (uint32 col = 0; col < cols; ++col, sample += buffer.fColStep) {
          if (*sample <= maxValue) ++counts[*sample];
        }
      }
    }
  }
}
