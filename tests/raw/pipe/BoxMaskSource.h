// Test support: a local-correction mask source with one channel's amount
// inside a rectangle and 0 everywhere else.
#pragma once

#include "dng/foundation/dng_pixel_buffer.h"
#include "dng/foundation/dng_rect.h"
#include "raw/pipe/wz_local_white_balance.h"

namespace raw_pipe_test {

// Gives tests a mask whose values are known exactly. IsUniform answers true, with amount 0, for
// another channel or an area that misses the box; otherwise RenderMask fills the plane, with the
// box's bottom and right edges excluded. RenderMask ignores its channel, so callers must ask
// IsUniform first.
class BoxMask : public wz_local_mask_source {
 public:
  BoxMask(uint32 channel, dng_int_rect box, real32 amount) : fChannel(channel), fBox(box), fAmount(amount) {}
  bool IsUniform(uint32 channel, const dng_int_rect& area, real32& amount) const override {
    amount = 0.0f;
    return channel != fChannel || dng_int_rect_intersection(area, fBox).IsEmpty();
  }
  bool RenderMask(uint32, const dng_int_rect& area, dng_pixel_buffer& plane, dng_abort_sniffer*) const override {
    for (int32 r = area.t; r < area.b; ++r)
      for (int32 c = area.l; c < area.r; ++c)
        *plane.DirtyPixel_T<real32>(r, c) = (r >= fBox.t && r < fBox.b && c >= fBox.l && c < fBox.r) ? fAmount : 0.0f;
    return true;
  }

 private:
  uint32 fChannel;
  dng_int_rect fBox;
  real32 fAmount;
};

}  // namespace raw_pipe_test
