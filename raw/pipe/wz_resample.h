// The engine's resampling kernels, the bicubic chosen for a scale factor,
// and whole-image resampling with an optional box-pyramid reduction first.
#pragma once

#include <memory>
#include <vector>

#include "dng/foundation/dng_point.h"
#include "dng/foundation/dng_resample.h"
#include "raw/pipe/wz_pipe_stage.h"

class dng_1d_function;
class dng_host;
class dng_image;
class wz_pipe;

// Windowed sinc with four lobes.
class dng_resample_lanczos : public dng_resample_function {
 public:
  real64 Extent() const override { return 4.0; }
  real64 Evaluate(real64 x) const override;
  static const dng_resample_function& Get();
};

// The two-parameter cubic family; B + 2C = 1 keeps it interpolating
// linear ramps exactly.
class dng_resample_bicubic_general : public dng_resample_function {
 public:
  dng_resample_bicubic_general(real64 b, real64 c) : fB(b), fC(c) {}
  real64 Extent() const override { return 2.0; }
  real64 Evaluate(real64 x) const override;
  real64 B() const { return fB; }
  real64 C() const { return fC; }

 private:
  real64 fB;
  real64 fC;
};

// exp(-2 x^2) cut at the extent. The cut tests x itself, as the pyramid
// stages that use it have always done.
class dng_resample_gaussian : public dng_resample_function {
 public:
  real64 Extent() const override { return 2.0; }
  real64 Evaluate(real64 x) const override;
};

// Sharp (B 0, C 0.5) up to a reduction of 2, growing smoother towards
// B 0.5, C 0.25 at a reduction of 8.
std::unique_ptr<dng_resample_bicubic_general> MakeResampleFunction(real64 scale);

// Taps along one axis: for each destination index the first source index
// and the normalised weights of the kernel, widened by the reduction, at the
// exact distance of every source centre from the destination centre
// (the two ranges' outer edges aligned).
class wz_resample_axis {
 public:
  wz_resample_axis(int32 srcOrigin, uint32 srcCount, int32 dstOrigin, uint32 dstCount,
                   const dng_resample_function& kernel);

  uint32 Width() const { return fWidth; }
  int32 First(int32 dst) const { return fFirst[size_t(dst - fDstOrigin)]; }
  const real32* Weights(int32 dst) const { return &fWeights[size_t(dst - fDstOrigin) * fWidth]; }

 private:
  int32 fDstOrigin;
  uint32 fWidth = 0;
  std::vector<int32> fFirst;
  std::vector<real32> fWeights;
};

// What resampling a source size to a destination size does: a box
// reduction by whole factors (1 when none) to the reduced size, then a
// kernel resampling when the reduced size still differs.
struct wz_area_resample_plan {
  int32 fRowFactor = 1;
  int32 fColFactor = 1;
  dng_int_point fReduced;
  bool fPyramid = false;
  bool fResample = false;
};

// Sizes as (rows, columns); both must be positive (program error).
wz_area_resample_plan wz_plan_area_resample(const dng_int_point& srcSize, const dng_int_point& dstSize, bool quality,
                                            bool reduce);

// Resamples the source's bounds onto the destination's with the kernel
// through a temporary pipe, in the domain of the function's inverse when
// one is given (samples beyond the source repeat its edges).
void wz_resample_image_with(dng_host& host, const dng_image& src, dng_image& dst, const dng_resample_function& kernel,
                            const dng_1d_function* function = nullptr);

// The host's image resampling: the stages of wz_append_area_resample in a
// temporary pipe, on float tiles for float images and 16-bit otherwise. Plane counts must agree and
// samples be 16-bit or float (program error otherwise).
void wz_resample_image(dng_host& host, const dng_image& src, dng_image& dst, bool quality, bool reduce,
                       const dng_1d_function* function = nullptr);

// Pipe stages of the same resampling: float tiles from a source area to a
// destination area (a kernel's separable taps), and box means over whole
// factors. Samples beyond the source come from the stages before, which
// repeat edges.
class wz_stage_resample : public wz_pipe_stage {
 public:
  wz_stage_resample(const dng_int_rect& srcArea, const dng_int_rect& dstArea, uint32 planes,
                    const dng_resample_function& kernel);

  dng_int_rect SrcArea(const dng_int_rect& dstArea) override;
  dng_int_rect DstArea(const dng_int_rect& srcArea) override;
  dng_int_point SrcTileSize(const dng_int_point& tileSize, const dng_int_rect& dstArea) override;
  void Process_32_SrcDst(wz_pipe& pipe, uint32 threadIndex, wz_pipe_buffer_32& src, wz_pipe_buffer_32& dst) override;

 private:
  dng_int_rect fSrcArea;
  dng_int_rect fDstArea;
  wz_resample_axis fRows;
  wz_resample_axis fCols;
};

class wz_stage_pyramid : public wz_pipe_stage {
 public:
  wz_stage_pyramid(int32 rowFactor, int32 colFactor, uint32 planes);

  dng_int_rect SrcArea(const dng_int_rect& dstArea) override;
  dng_int_rect DstArea(const dng_int_rect& srcArea) override;
  void Process_32_SrcDst(wz_pipe& pipe, uint32 threadIndex, wz_pipe_buffer_32& src, wz_pipe_buffer_32& dst) override;

 private:
  int32 fRowFactor;
  int32 fColFactor;
};

// Appends (owned) what resampling an image of the source size (rows,
// columns, at the origin) to the destination size takes: the box pyramid
// when both flags allow it, then the kernel the quality flag chooses.
// Equal sizes append nothing.
void wz_append_area_resample(wz_pipe& pipe, const dng_int_point& srcSize, const dng_int_point& dstSize, uint32 planes,
                             bool quality, bool reduce);
// Maps the source area onto the destination area with the Gaussian kernel.
void wz_append_gaussian_resample(wz_pipe& pipe, const dng_int_rect& srcArea, const dng_int_rect& dstArea,
                                 uint32 planes);
