// The engine's resampling kernels, the bicubic chosen for a scale factor,
// and whole-image resampling with an optional box-pyramid reduction first.
#pragma once

#include <memory>
#include <vector>

#include "dng/foundation/dng_point.h"
#include "dng/foundation/dng_resample.h"

class dng_1d_function;
class dng_host;
class dng_image;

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

// Box means over factor-sized blocks; the last row and column of blocks
// repeat the source's edge samples where they reach beyond it.
void wz_pyramid_reduce(dng_host& host, const dng_image& src, dng_image& dst, int32 rowFactor, int32 colFactor);

// Resamples the source's bounds onto the destination's with the kernel,
// in the domain of the function's inverse when one is given.
void wz_resample_image_with(dng_host& host, const dng_image& src, dng_image& dst, const dng_resample_function& kernel,
                            const dng_1d_function* function = nullptr);

// The host's image resampling: without the quality flag a tent kernel,
// with it the bicubic chosen for the remaining reduction; the reduce flag
// (with quality) allows the box pyramid first. Plane counts must agree and
// samples be 16-bit or float (program error otherwise).
void wz_resample_image(dng_host& host, const dng_image& src, dng_image& dst, bool quality, bool reduce,
                       const dng_1d_function* function = nullptr);
