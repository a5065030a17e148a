// Image pyramids (each level half the size of the one before) and the
// edge-aware local Laplacian filter built on them: an image's detail is
// remapped around a range of intensity levels and reassembled, so that
// contrast can change at one scale without halos at edges. Level images are
// float or 16-bit, like the image they start from; pyramid pipes run on
// float tiles.
#pragma once

#include <memory>

#include "dng/foundation/dng_image.h"
#include "raw/pipe/wz_pipe_stage.h"

class dng_host;

// Separable Gaussian resampling (exp(-2 x^2), two taps of reach, widened by
// the reduction when shrinking) of the source area onto the destination
// area: the area's pixel centres map onto each other.
class wz_stage_gaussian_resample : public wz_pipe_stage {
 public:
  wz_stage_gaussian_resample(const dng_int_rect& srcArea, const dng_int_rect& dstArea, uint32 planes);
  dng_int_rect SrcArea(const dng_int_rect& dstArea) override;
  void Process_32_SrcDst(wz_pipe& pipe, uint32 threadIndex, wz_pipe_buffer_32& src, wz_pipe_buffer_32& dst) override;

 private:
  // Source position of a destination row or column, and the kernel's scale.
  real64 SourceRow(int32 row) const;
  real64 SourceCol(int32 col) const;

  dng_int_rect fFrom, fTo;
  real64 fScaleV, fScaleH;
};

// Adds the image to the tile, or with subtract gives image - tile.
class wz_stage_add_subtract : public wz_pipe_stage {
 public:
  wz_stage_add_subtract(const dng_image& image, bool subtract);
  void Process_32(wz_pipe& pipe, uint32 threadIndex, wz_pipe_buffer_32& buffer, const dng_int_rect& dstArea) override;

 private:
  const dng_image& fImage;
  bool fSubtract;
};

struct wz_laplacian_filter_params {
  virtual ~wz_laplacian_filter_params() = default;
  real64 fAlpha = 1.0;  // detail power
  real64 fBeta = 1.0;   // edge slope
  real64 fSigma = 0.1;  // range
};

// Each sample remapped around the reference level g: detail within sigma
// raised to the power alpha, edges beyond it scaled by beta.
class wz_stage_remap : public wz_pipe_stage {
 public:
  wz_stage_remap(const wz_laplacian_filter_params& params, real32 g, uint32 planes);
  void Process_32(wz_pipe& pipe, uint32 threadIndex, wz_pipe_buffer_32& buffer, const dng_int_rect& dstArea) override;

 private:
  wz_laplacian_filter_params fParams;
  real32 fG;
};

// With the tile holding up(down(R)): adds the remapped detail R - tile to
// Lo where the guide Gi lies in this intensity level's band (a, b, c).
class wz_stage_update_pyramid : public wz_pipe_stage {
 public:
  wz_stage_update_pyramid(real32 a, real32 b, real32 c, bool first, bool last, const dng_image& remapped,
                          const dng_image& guide, dng_image& output);
  void Process_32(wz_pipe& pipe, uint32 threadIndex, wz_pipe_buffer_32& buffer, const dng_int_rect& dstArea) override;

 private:
  real32 fA, fB, fC;
  bool fFirst, fLast;
  const dng_image& fR;
  const dng_image& fGuide;
  dng_image& fOut;
};

// Work done on each level's image while a pyramid is collapsed (statistics
// of one level, for instance).
class wz_pyramid_job {
 public:
  virtual ~wz_pyramid_job() = default;
  virtual void Run(dng_host& host, const dng_image& image, uint32 level) = 0;
};

class wz_base_pyramid {
 public:
  static constexpr uint32 kMaxLevels = 16;
  virtual ~wz_base_pyramid() = default;

  uint32 LevelCount() const;
  // Program error for a level not computed, or for an empty pyramid.
  const dng_image& Level(uint32 level) const;
  dng_image& Level(uint32 level);
  dng_int_rect LevelBounds(uint32 level) const { return Level(level).Bounds(); }
  const dng_image& LastLevel() const;
  // The deepest level down to which every level has a longer side of at
  // least 128 pixels.
  virtual uint32 StatsLevel() const;
  void Clear();
  // Adds the levels back up from the last, running the job on each level
  // made; a single level comes back as a copy.
  std::unique_ptr<dng_image> Collapse(dng_host& host, wz_pyramid_job* job = nullptr) const;

 protected:
  std::unique_ptr<dng_image> fLevels[kMaxLevels];
};

class wz_gaussian_pyramid : public wz_base_pyramid {
 public:
  // Up to levelLimit (at most 16) levels, each the previous one blurred and
  // halved (rounding up) until a level is under 2 pixels both ways.
  void Build(dng_host& host, const dng_image& image, uint32 levelLimit);
};

class wz_laplacian_pyramid : public wz_base_pyramid {
 public:
  // Level i = G_i - up(G_i+1); the last level is G's last.
  void BuildFromGaussian(dng_host& host, const wz_gaussian_pyramid& g);
  // Levels like G's; the last a copy of G's when copyLast.
  void MakeEmptyLike(dng_host& host, const wz_gaussian_pyramid& g, bool copyLast);
};

// The intensity levels span [max(low, centre - 20), min(high, centre + 20)]
// in the image's sample units.
void LocalLaplacianFilter(dng_host& host, const wz_gaussian_pyramid& g, wz_laplacian_pyramid& l, real64 low,
                          real64 high, real64 centre, const wz_laplacian_filter_params& params);

// The filtered image: plain collapse when alpha and beta are both 1.
std::unique_ptr<dng_image> LaplacianPyramidFilter(dng_host& host, const dng_image& image, real64 low, real64 high,
                                                  real64 centre, const wz_laplacian_filter_params& params);
