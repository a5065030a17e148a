// The 8-bit encoding of proxy raw data: a gamma curve between each plane's
// black and white, dithered, undone on reading by a polynomial map.
#pragma once

#include <memory>

#include "dng/foundation/dng_1d_function.h"
#include "dng/foundation/dng_area_task.h"
#include "dng/foundation/dng_memory.h"

class dng_host;
class dng_image;

// The inverse on 0..1 of a = y/16 + 15 y^2/16 (or 15 y^3/16 when cubic)
// over the black-to-white range.
class dng_gamma_encode_proxy : public dng_1d_function {
 public:
  dng_gamma_encode_proxy(real64 black, real64 white, bool isCubic);
  real64 Evaluate(real64 x) const override;

 private:
  real64 fBlack;
  [[maybe_unused]] real64 fWhite;
  bool fIsCubic;
  real64 fScale;
  real64 fK;
};

class dng_encode_proxy_task : public dng_area_task {
 public:
  dng_encode_proxy_task(dng_host& host, const dng_image& srcImage, dng_image& dstImage, const real64* black,
                        const real64* white, bool isCubic);

  dng_int_rect RepeatingTile1() const override;
  dng_int_rect RepeatingTile2() const override;
  void Process(uint32 threadIndex, const dng_int_rect& tile, dng_abort_sniffer* sniffer) override;

  static constexpr uint32 kMaxPlanes = 4;

 private:
  const dng_image& fSrcImage;
  dng_image& fDstImage;
  std::unique_ptr<dng_memory_block> fTable16[kMaxPlanes];
};
