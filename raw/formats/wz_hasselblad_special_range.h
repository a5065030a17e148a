// Hasselblad sensors mark some raw samples with a code in the top bits of
// the 16-bit value: such samples are repaired before anything else reads
// the raw image.
#pragma once

#include "dng/foundation/dng_opcodes.h"

// A private stage-1 filter opcode: 0x0000..0x7FFF stay, 0x8000..0x9FFF
// (clipped highlights) become 65535, 0xA000..0xFFFF become 0.
class dng_opcode_HasselbladSignedSpecialRange : public dng_filter_opcode {
 public:
  dng_opcode_HasselbladSignedSpecialRange();

  uint32 BufferPixelType(uint32) override { return 3; }
  void ProcessArea(dng_negative& negative, uint32 threadIndex, dng_pixel_buffer& srcBuffer, dng_pixel_buffer& dstBuffer,
                   const dng_int_rect& dstArea, const dng_int_rect& imageBounds) override;
};

// The repaired value of one raw sample.
uint16 wz_hasselblad_special_range_value(uint16 sample);
