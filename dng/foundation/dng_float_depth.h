// 16-bit (half) and 24-bit floating-point samples, and the task that rounds
// a float image to what such storage keeps.
#pragma once

#include "dng/foundation/dng_area_task.h"
#include "dng/foundation/dng_types.h"

class dng_host;
class dng_image;

uint32 dng_half_to_float(uint16 halfValue);
uint16 dng_float_to_half(uint32 floatBits);
uint32 dng_fp24_to_float(const uint8* input);
void dng_float_to_fp24(uint32 floatBits, uint8* output);

class dng_limit_float_depth_task : public dng_area_task {
 public:
  dng_limit_float_depth_task(const dng_image& srcImage, dng_image& dstImage, uint32 bitDepth, real32 scale);

  dng_int_rect RepeatingTile1() const override;
  dng_int_rect RepeatingTile2() const override;
  void Process(uint32 threadIndex, const dng_int_rect& tile, dng_abort_sniffer* sniffer) override;

 private:
  const dng_image& fSrcImage;
  dng_image& fDstImage;
  uint32 fBitDepth;
  real32 fScale;
};

// Depths other than 16 and 24 only scale.
void dng_limit_float_depth(dng_host& host, const dng_image& srcImage, dng_image& dstImage, uint32 bitDepth,
                           real32 scale);
