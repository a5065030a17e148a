/*
 * Maps pixels from the order in which a decoder writes them to their place in a sliced image.
 * DoPut turns the start of each row into a linear position, then cuts the row into runs that stay
 * inside one row of one slice and puts them into the target one by one. It keeps no state between
 * calls, so rows may come in any order.
 */
#include "raw/formats/wz_canon_stripe_repacker.h"

#include <algorithm>

#include "dng/foundation/dng_exception.h"

CanonStripeRepacker::CanonStripeRepacker(dng_image& target, uint32 sliceWidth, uint32 sliceCount, uint32 interleave)
    : dng_image(target.Bounds(), target.Planes(), target.PixelType()),
      fTarget(target),
      fSliceWidth(sliceWidth),
      fSliceCount(sliceCount),
      fInterleave(interleave) {
  // Slices wider than the image would leave the last one a wrapped width and
  // scramble every column after them.
  if (sliceWidth == 0 || uint64(sliceWidth) * sliceCount > target.Width()) {
    dng_throw_bad_format("Canon slices do not fit the raw image");
  }
}

void CanonStripeRepacker::DoGet(dng_pixel_buffer&) const {
  dng_throw_program_error("the slice repacker cannot be read");
}

void CanonStripeRepacker::DoPut(const dng_pixel_buffer& buffer) {
  const dng_int_rect& bounds = fTarget.Bounds();
  const uint64 width = fTarget.Width(), height = fTarget.Height();
  const uint64 S = fSliceWidth, N = fSliceCount, V = fInterleave;
  const uint64 sliceArea = S * height, fullArea = N * sliceArea, lastWidth = width - N * S;
  const dng_int_rect& area = buffer.fArea;
  for (int32 row = area.t; row < area.b; ++row) {
    // The run's place in the decoder's linear order of pixels.
    uint64 p = uint64(row - bounds.t) * width + uint64(area.l - bounds.l);
    int32 column = area.l;
    uint64 left = area.Width();
    while (left > 0) {
      uint64 at = p;
      if (V > 0) {
        // Units of S pixels are reordered in groups of 2 * V: with V = 2, stored units 0, 1, 2, 3
        // go to places 0, 2, 1, 3.
        const uint64 unit = p / S, k = unit % (2 * V), base = unit - k;
        at = (k < V ? base + 2 * k : base + 2 * (k - V) + 1) * S + p % S;
      }
      const bool inFull = at < fullArea;
      const uint64 slice = inFull ? at / sliceArea : N, sliceWidth = inFull ? S : lastWidth;
      uint64 run;
      if (sliceWidth == 0) {
        // Past full slices that fill the image exactly: surplus, dropped.
        run = V > 0 ? std::min(S - p % S, left) : left;
      } else {
        // Without interleaving, width 10, height 3, S = 4 and N = 2 put decoder row 1 at p = 10:
        // two pixels go to row 2 of slice 0, then four each to rows 0 and 1 of slice 1.
        const uint64 offset = at - slice * sliceArea;
        const uint64 within = offset % sliceWidth, targetRow = offset / sliceWidth;
        run = std::min(sliceWidth - within, left);
        // A position in a full slice is within the height by construction; past the end of the
        // last slice the run is dropped, but still counted below so that p and column stay in
        // step.
        if (targetRow < height) {
          dng_pixel_buffer piece = buffer;
          piece.fArea = dng_int_rect(0, 0, 1, int32(run)) +
                        dng_int_point(bounds.t + int32(targetRow), bounds.l + int32(slice * S + within));
          piece.fData = const_cast<void*>(buffer.ConstPixel(row, column, buffer.fPlane));
          fTarget.Put(piece);
        }
      }
      p += run;
      column += int32(run);
      left -= run;
    }
  }
}
