// The raw engine's shared blurs: Gaussian kernels in 14-bit fixed point (and
// their float form), separable blurs of one plane of a pixel buffer, and a
// pipe stage that blurs up to three planes with a width each.
#pragma once

#include <vector>

#include "dng/foundation/dng_pixel_buffer.h"
#include "dng/foundation/dng_rect.h"
#include "raw/pipe/wz_pipe_stage.h"

class wz_pipe;

// The rectangle grown by n on every side.
inline dng_int_rect GrowRect(const dng_int_rect& r, uint32 n) {
  const int32 k = int32(n);
  return dng_int_rect(r.t - k, r.l - k, r.b + k, r.r + k);
}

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

// The local minimum and maximum over the (2 radius + 1)-square window of
// each pixel of the area (horizontal, then vertical) into dst's two planes;
// the same sources and scratch rules as the blurs. Signed samples.
void MinMaxPlane16(const dng_pixel_buffer& src, uint32 srcPlane, dng_pixel_buffer& temp, uint32 tempPlane,
                   dng_pixel_buffer& dst, uint32 minPlane, uint32 maxPlane, const dng_int_rect& area, uint32 radius);
void MaxPlane16(const dng_pixel_buffer& src, uint32 srcPlane, dng_pixel_buffer& temp, uint32 tempPlane,
                dng_pixel_buffer& dst, uint32 dstPlane, const dng_int_rect& area, uint32 radius);

// Per pixel max(src, floor) on float planes.
void FloorPlane32(const dng_pixel_buffer& src, uint32 srcPlane, dng_pixel_buffer& dst, uint32 dstPlane,
                  const dng_int_rect& area, real32 floor);
// Per pixel the smaller of two signed 16-bit samples.
void MinOfPlanes16(const dng_pixel_buffer& a, uint32 aPlane, const dng_pixel_buffer& b, uint32 bPlane,
                   dng_pixel_buffer& dst, uint32 dstPlane, const dng_int_rect& area);

// The moving average of 2 radius + 1 samples, rows then columns, in 14-bit
// fixed point (the reciprocal rounded once), pinned to the signed range.
// Radius 0 copies the plane.
void BoxBlurPlane16(const dng_pixel_buffer& src, uint32 srcPlane, dng_pixel_buffer& temp, uint32 tempPlane,
                    dng_pixel_buffer& dst, uint32 dstPlane, const dng_int_rect& area, uint32 radius);
// Three consecutive float planes box-blurred together (mean of 2 radius + 1).
void BoxBlur3Planes32(const dng_pixel_buffer& src, uint32 srcPlane, dng_pixel_buffer& temp, uint32 tempPlane,
                      dng_pixel_buffer& dst, uint32 dstPlane, const dng_int_rect& area, uint32 radius);

// A three-tap float filter (k[0], k[1], k[2]) along the rows or down the
// columns of the area.
void Filter3Rows32(const dng_pixel_buffer& src, uint32 srcPlane, dng_pixel_buffer& dst, uint32 dstPlane,
                   const dng_int_rect& area, const real32 kernel[3]);
void Filter3Columns32(const dng_pixel_buffer& src, uint32 srcPlane, dng_pixel_buffer& dst, uint32 dstPlane,
                      const dng_int_rect& area, const real32 kernel[3]);

// Gradients for measuring lateral colour shifts: the central difference
// (-0.5, 0, 0.5) along x smoothed by (0.25, 0.5, 0.25) along y, or the
// other way round. src must hold one pixel around the area; temp covers the
// area grown by a row above and below.
void StudyGradientX(const dng_pixel_buffer& src, uint32 srcPlane, dng_pixel_buffer& temp, uint32 tempPlane,
                    dng_pixel_buffer& dst, uint32 dstPlane, const dng_int_rect& area);
void StudyGradientY(const dng_pixel_buffer& src, uint32 srcPlane, dng_pixel_buffer& temp, uint32 tempPlane,
                    dng_pixel_buffer& dst, uint32 dstPlane, const dng_int_rect& area);
