// A summary of a one-plane image of log2 luminance: means, percentiles of
// all samples and of the kept ones (long runs of one clipped value count
// once), central moments and three histogram measures, all in stops.
#pragma once

#include <memory>
#include <vector>

#include "dng/foundation/dng_rect.h"
#include "dng/foundation/dng_types.h"

class dng_host;
class dng_image;
class dng_memory_block;
class dng_negative;
class dng_pixel_buffer;

class wz_image_stats {
 public:
  real64 fMean = 0.0;
  real64 fMeanNonPositive = 0.0;
  real64 fPerceptualMean = 0.0;

  real64 fMin = 0.0;
  real64 fAll0001 = 0.0;
  real64 fAll005 = 0.0;
  real64 fAll01 = 0.0;
  real64 fMedian = 0.0;
  real64 fAll99 = 0.0;
  real64 fAll995 = 0.0;
  real64 fAll9999 = 0.0;
  real64 fMax = 0.0;

  real64 fKeptMin = 0.0;
  real64 fP0001 = 0.0;
  real64 fP005 = 0.0;
  real64 fP01 = 0.0;
  real64 fP99 = 0.0;
  real64 fP995 = 0.0;
  real64 fP9999 = 0.0;
  real64 fKeptMax = 0.0;

  real64 fKeptMean = 0.0;
  real64 fKeptMedian = 0.0;
  real64 fStdDev = 0.0;
  real64 fVariance = 0.0;
  real64 fSkewness = 0.0;
  real64 fKurtosis = 0.0;

  real64 fDarkWeight = 0.0;
  real64 fGammaMean = 0.0;
  real64 fSpread = 0.0;
  real64 fFloor = kDefaultFloor;

  static constexpr real64 kDefaultFloor = 1.0 / 4096.0;

  void Reset() { *this = wz_image_stats(); }

  // The statistics of a one-plane float image; floor is the linear value
  // below which samples are black. Program error for other plane counts or
  // no pixels. A sample that is not a number counts as black, an infinite
  // one as 2^+-128.
  void Build(dng_host& host, const dng_image& image, real64 floor);
  // The same over samples already read; with a host, the per-sample work
  // runs on its worker threads (the figures stay those of one thread).
  void BuildFromSamples(std::vector<real32> samples, real64 floor, dng_host* host = nullptr);

  // The key the 2012 contrast curve centres on: 0.18 moved by how far the
  // mean sits from the middle of the kept range, within 4 stops.
  real64 ContrastKey() const;

  // The record moved by a number of stops: the mean, the perceptual mean and
  // every percentile of all and of the kept samples. The non-positive mean,
  // the kept mean and median, the moments and the histogram measures stay.
  void Shift(real64 offset);
};

// Bins whose neighbourhood of the radius holds more than its share of the
// total are pulled toward that share, less so near the middle of the range.
void DampHistogramSpikes(const uint32* src, uint32* dst, uint32 bins, uint32 radius);

// 2 for a float image, else 1: the depth a pipe over the image runs at.
uint32 ImagePipeDepth(const dng_image& image);
// A planar buffer over the area with the image's planes and pixel type, on
// a block from the host that the caller keeps (not filled).
std::unique_ptr<dng_memory_block> MakeBufferForImage(dng_pixel_buffer& buffer, dng_host& host, const dng_image& image,
                                                     const dng_int_rect& area);

// New images through the host's image factory: given bounds, planes and
// pixel type, or those of another image.
std::unique_ptr<dng_image> HostMakeImage(dng_host& host, const dng_int_rect& bounds, uint32 planes, uint32 pixelType);
std::unique_ptr<dng_image> MakeImageLike(dng_host& host, const dng_image& image);
// Plane 0 of a float image over the area, row after row.
std::vector<real32> ReadFloatSamples(const dng_image& image, const dng_int_rect& area);
// Whether the negative's stage-3 image exists and holds floats.
bool IsStage3Float(const dng_negative& negative);
