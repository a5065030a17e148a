// The raw engine's WarpRectilinear opcode: the DNG opcode in data, validity
// and stored form, but radial-only parameters are applied through a render
// pipe with the radial warp stage instead of the DNG library's general warp.
#pragma once

#include "dng/foundation/dng_warp.h"

class wz_opcode_WarpRectilinear : public dng_opcode_WarpRectilinear {
 public:
  // Bad format (100006) for parameters that are not valid.
  wz_opcode_WarpRectilinear(const dng_warp_params_rectilinear& params, uint32 flags)
      : dng_opcode_WarpRectilinear(params, flags) {}
  explicit wz_opcode_WarpRectilinear(dng_stream& stream) : dng_opcode_WarpRectilinear(stream) {}

  // Tangential terms in any plane take the DNG library's warp. The image is
  // replaced only once the whole warp has run: on any failure the caller
  // keeps the old one.
  void Apply(dng_host& host, dng_negative& negative, std::unique_ptr<dng_image>& image) override;
};
