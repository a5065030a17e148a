// The raw engine's shared blurs: Gaussian kernels in 14-bit fixed point (and
// their float form), separable blurs of one plane of a pixel buffer, and a
// pipe stage that blurs up to three planes with a width each.
#pragma once

#include <vector>

#include "dng/foundation/dng_pixel_buffer.h"
#include "dng/foundation/dng_rect.h"
#include "raw/pipe/wz_pipe_stage.h"

class wz_pipe;

// The largest radius a blur stage's kernels reach.
inline constexpr uint32 kWZMaxBlurRadius = 256;

// Fills count + 1 taps (taps[0] the centre, taps[k] the weight at distance k
// on each side) of a Gaussian exp(-(d / width)^2) integrated over each pixel,
// in units of 1/16384 summing to exactly 16384 over both sides; returns the
// index of the last non-zero tap. A width of 0 (or less, or NaN) gives the
// identity.
uint32 MakeGaussianKernel16(int16* taps, uint32 count, real64 width);
// The same taps times 2^-14.
uint32 MakeGaussianKernel32(real32* taps, uint32 count, real64 width);

// Separable blurs of `area` of one plane into dst's plane: rows area.t -
// radius .. area.b + radius of src (which must hold radius columns on each
// side) into temp, then down the columns of temp into dst. temp must cover
// those rows over the area's columns; src and dst may be the same plane.
// The 16-bit form works on signed samples.
void BlurPlane16(const dng_pixel_buffer& src, uint32 srcPlane, dng_pixel_buffer& temp, uint32 tempPlane,
                 dng_pixel_buffer& dst, uint32 dstPlane, const dng_int_rect& area, uint32 radius, const int16* taps);
void BlurPlane32(const dng_pixel_buffer& src, uint32 srcPlane, dng_pixel_buffer& temp, uint32 tempPlane,
                 dng_pixel_buffer& dst, uint32 dstPlane, const dng_int_rect& area, uint32 radius, const real32* taps);

// Blurs planes 0 .. count - 1 of 16-bit tiles in place, each with its own
// Gaussian width; planes of width 0 pass untouched.
class wz_stage_blur : public wz_pipe_stage {
 public:
  // count 1 to 3; others are a program error.
  wz_stage_blur(uint32 count, const real64* widths);

  uint32 Radius(uint32 plane) const { return fRadius[plane]; }
  uint32 MaxRadius() const { return fMaxRadius; }

  dng_int_rect SrcArea(const dng_int_rect& dstArea) override;
  void Prepare(wz_pipe& pipe, uint32 threadCount, uint32 bufferKind, const dng_int_point& tileSize,
               const dng_int_rect& area, dng_memory_allocator& allocator, dng_abort_sniffer* sniffer) override;
  void Process_16(wz_pipe& pipe, uint32 threadIndex, wz_pipe_buffer_16& buffer, const dng_int_rect& dstArea) override;

 private:
  uint32 fRadius[3] = {};
  int16 fTaps[3][kWZMaxBlurRadius + 1] = {};
  uint32 fMaxRadius = 0;
  std::vector<int16> fScratch[8];
};

void AppendStage_Blur(wz_pipe& pipe, uint32 count, const real64* widths);
