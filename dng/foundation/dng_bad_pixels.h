// Repair of defective sensor pixels in single-plane 16-bit Bayer images
// from pixels of their own colour.
#pragma once

#include "dng/foundation/dng_opcodes.h"

// Green when row + column + phase + (phase >> 1) is even.
inline bool dng_bad_pixel_is_green(int32 row, int32 col, uint32 bayerPhase) {
  return ((uint32(row) + uint32(col) + bayerPhase + (bayerPhase >> 1)) & 1) == 0;
}

// Every pixel holding the marker value becomes the mean of its same-colour
// neighbours that do not hold it.
class dng_opcode_FixBadPixelsConstant : public dng_filter_opcode {
 public:
  dng_opcode_FixBadPixelsConstant(uint32 constant, uint32 bayerPhase);
  explicit dng_opcode_FixBadPixelsConstant(dng_stream& stream);

  void PutData(dng_stream& stream) const override;
  dng_int_point SrcRepeat() override { return dng_int_point(2, 2); }
  dng_int_rect SrcArea(const dng_int_rect& dstArea, const dng_int_rect& imageBounds) override;
  void Prepare(dng_negative& negative, uint32 threadCount, const dng_int_point& tileSize,
               const dng_int_rect& imageBounds, uint32 imagePlanes, uint32 bufferPixelType,
               dng_memory_allocator& allocator) override;
  void ProcessArea(dng_negative& negative, uint32 threadIndex, dng_pixel_buffer& srcBuffer,
                   dng_pixel_buffer& dstBuffer, const dng_int_rect& dstArea, const dng_int_rect& imageBounds) override;

  uint32 Constant() const { return fConstant; }
  uint32 BayerPhase() const { return fBayerPhase; }

 private:
  uint32 fConstant;
  uint32 fBayerPhase;
};
