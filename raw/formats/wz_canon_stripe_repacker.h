// Canon's lossless JPEG codes the raw image as vertical slices of fixed width
// (the last one takes the rest), each from top to bottom, and some small raws
// interleave slice units in pairs of groups. CanonStripeRepacker stands in for
// the raw image while the decoder writes its rows as if into a plain image,
// and puts every run of pixels where it belongs in the real one.
#pragma once

#include "dng/foundation/dng_image.h"

class CanonStripeRepacker : public dng_image {
 public:
  // The target is borrowed and must outlive the repacker. Bad format (100006)
  // for slices wider in all than the target, or of no width.
  CanonStripeRepacker(dng_image& target, uint32 sliceWidth, uint32 sliceCount, uint32 interleave);

 protected:
  // Nothing can be read back: program error (100000).
  void DoGet(dng_pixel_buffer& buffer) const override;
  void DoPut(const dng_pixel_buffer& buffer) override;

 private:
  dng_image& fTarget;
  uint32 fSliceWidth;
  uint32 fSliceCount;
  uint32 fInterleave;  // 0: none
};
