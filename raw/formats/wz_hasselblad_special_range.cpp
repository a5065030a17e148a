/*
 * Maps 16-bit samples of plane 0 through a range test, one row at a time. The order of the tests
 * matters, because each one relies on the one before it: 0x7FFF stays, 0x9FFF becomes 0xFFFF and
 * 0xA000 falls through to 0.
 */
#include "raw/formats/wz_hasselblad_special_range.h"

#include "dng/foundation/dng_pixel_buffer.h"

dng_opcode_HasselbladSignedSpecialRange::dng_opcode_HasselbladSignedSpecialRange()
    : dng_filter_opcode(dngOpcode_Private, dngVersion_1_4_0_0, 0) {}

uint16 wz_hasselblad_special_range_value(uint16 sample) {
  if (sample < 0x8000) return sample;
  if (sample < 0xA000) return 0xFFFF;
  return 0;
}

void dng_opcode_HasselbladSignedSpecialRange::ProcessArea(dng_negative&, uint32, dng_pixel_buffer& srcBuffer,
                                                          dng_pixel_buffer& dstBuffer, const dng_int_rect& dstArea,
                                                          const dng_int_rect&) {
  for (int32 r = dstArea.t; r < dstArea.b; ++r) {
    const uint16* src = srcBuffer.ConstPixel_T<uint16>(r, dstArea.l, 0);
    uint16* dst = dstBuffer.DirtyPixel_T<uint16>(r, dstArea.l, 0);
    // Each buffer is walked by its own column step, so the two layouts may differ.
    const int32 from = srcBuffer.fColStep, to = dstBuffer.fColStep;
    for (uint32 c = 0; c < dstArea.Width(); ++c) dst[c * to] = wz_hasselblad_special_range_value(src[c * from]);
  }
}
