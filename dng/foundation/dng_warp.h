// Lens distortion and lateral chromatic aberration as geometric warps: the
// rectilinear and fisheye models (per colour plane), the filter task that
// resamples an image through a model, and the two opcodes that carry one.
#pragma once

#include <memory>

#include "dng/foundation/dng_filter_task.h"
#include "dng/foundation/dng_matrix.h"
#include "dng/foundation/dng_opcodes.h"
#include "dng/foundation/dng_point.h"
#include "dng/foundation/dng_resample.h"

class dng_host;
class dng_negative;

class dng_warp_params {
 public:
  dng_warp_params() = default;
  dng_warp_params(uint32 planes, const dng_point_real64& center) : fPlanes(planes), fCenter(center) {}
  virtual ~dng_warp_params() = default;

  virtual bool IsNOP() const { return IsRadNOP() && IsTanNOP(); }
  virtual bool IsNOPForPlane(uint32 plane) const { return IsRadNOPForPlane(plane) && IsTanNOPForPlane(plane); }
  virtual bool IsRadNOP() const;
  virtual bool IsRadNOPForPlane(uint32 /*plane*/) const { return false; }
  virtual bool IsTanNOP() const;
  virtual bool IsTanNOPForPlane(uint32 /*plane*/) const { return false; }
  virtual bool IsValid() const;
  // The plane count is 1 or the negative's colour channel count (0: not
  // known, any count passes).
  virtual bool IsValidForChannels(uint32 colorChannels) const;
  virtual void PropagateToAllPlanes(uint32 totalPlanes) = 0;
  virtual real64 Evaluate(uint32 plane, real64 r) const = 0;
  virtual real64 EvaluateInverse(uint32 plane, real64 y) const;
  virtual real64 EvaluateRatio(uint32 plane, real64 r2) const = 0;
  virtual dng_point_real64 EvaluateTangential(uint32 plane, real64 r2, const dng_point_real64& diff,
                                              const dng_point_real64& diff2) const = 0;
  virtual real64 MaxSrcRadiusGap(real64 maxDstGap) const = 0;
  virtual dng_point_real64 MaxSrcTanGap(const dng_point_real64& minDst, const dng_point_real64& maxDst) const = 0;
  virtual std::unique_ptr<dng_warp_params> Clone() const = 0;

  uint32 fPlanes = 1;
  dng_point_real64 fCenter{0.5, 0.5};
};

class dng_warp_params_rectilinear : public dng_warp_params {
 public:
  dng_warp_params_rectilinear();
  dng_warp_params_rectilinear(uint32 planes, const dng_vector radParams[], const dng_vector tanParams[],
                              const dng_point_real64& center);

  bool IsRadNOPForPlane(uint32 plane) const override;
  bool IsTanNOPForPlane(uint32 plane) const override;
  bool IsValid() const override;
  void PropagateToAllPlanes(uint32 totalPlanes) override;
  real64 Evaluate(uint32 plane, real64 r) const override;
  real64 EvaluateRatio(uint32 plane, real64 r2) const override;
  dng_point_real64 EvaluateTangential(uint32 plane, real64 r2, const dng_point_real64& diff,
                                      const dng_point_real64& diff2) const override;
  real64 MaxSrcRadiusGap(real64 maxDstGap) const override;
  dng_point_real64 MaxSrcTanGap(const dng_point_real64& minDst, const dng_point_real64& maxDst) const override;
  std::unique_ptr<dng_warp_params> Clone() const override;

  dng_vector fRadParams[kMaxColorPlanes];
  dng_vector fTanParams[kMaxColorPlanes];
};

class dng_warp_params_fisheye : public dng_warp_params {
 public:
  dng_warp_params_fisheye();
  dng_warp_params_fisheye(uint32 planes, const dng_vector radParams[], const dng_point_real64& center);

  bool IsRadNOPForPlane(uint32) const override { return false; }
  bool IsTanNOPForPlane(uint32) const override { return true; }
  bool IsValid() const override;
  void PropagateToAllPlanes(uint32 totalPlanes) override;
  real64 Evaluate(uint32 plane, real64 r) const override;
  real64 EvaluateRatio(uint32 plane, real64 r2) const override;
  dng_point_real64 EvaluateTangential(uint32 plane, real64 r2, const dng_point_real64& diff,
                                      const dng_point_real64& diff2) const override;
  real64 MaxSrcRadiusGap(real64 maxDstGap) const override;
  dng_point_real64 MaxSrcTanGap(const dng_point_real64&, const dng_point_real64&) const override {
    return dng_point_real64();
  }
  std::unique_ptr<dng_warp_params> Clone() const override;

  dng_vector fRadParams[kMaxColorPlanes];
};

class dng_filter_warp : public dng_filter_task {
 public:
  // pixelAspect and colorChannels are the negative's (colorChannels 0: not
  // known).
  dng_filter_warp(const dng_image& srcImage, dng_image& dstImage, real64 pixelAspect, uint32 colorChannels,
                  std::unique_ptr<dng_warp_params> params);

  dng_int_rect SrcArea(const dng_int_rect& dstArea) override;
  dng_int_point SrcTileSize(const dng_int_point& dstTileSize) override;
  void ProcessArea(uint32 threadIndex, dng_pixel_buffer& srcBuffer, dng_pixel_buffer& dstBuffer) override;

  virtual void PrepareWeights(dng_host& host);
  virtual dng_point_real64 GetSrcPixelPosition(const dng_point_real64& dst, uint32 plane) const;

  const dng_point_real64& Center() const { return fCenter; }
  real64 NormRadius() const { return fNormRadius; }

 private:
  std::unique_ptr<dng_warp_params> fParams;
  dng_point_real64 fCenter;
  dng_resample_weights_2d fWeights;
  real64 fNormRadius = 1.0;
  real64 fInvNormRadius = 1.0;
  bool fIsRadNOP;
  bool fIsTanNOP;
  real64 fPixelScaleV = 1.0;
  real64 fPixelScaleVInv = 1.0;
  dng_int_rect fSrcLimit;  // source bounds widened by the kernel radius
};

class dng_opcode_WarpRectilinear : public dng_opcode {
 public:
  dng_opcode_WarpRectilinear(const dng_warp_params_rectilinear& params, uint32 flags);
  explicit dng_opcode_WarpRectilinear(dng_stream& stream);

  bool IsNOP() const override { return fWarpParams.IsNOP(); }
  void PutData(dng_stream& stream) const override;
  void Apply(dng_host& host, dng_negative& negative, std::unique_ptr<dng_image>& image) override;

  const dng_warp_params_rectilinear& Params() const { return fWarpParams; }

 protected:
  dng_warp_params_rectilinear fWarpParams;
};

class dng_opcode_WarpFisheye : public dng_opcode {
 public:
  explicit dng_opcode_WarpFisheye(dng_stream& stream);

  bool IsNOP() const override { return fWarpParams.IsNOP(); }
  void PutData(dng_stream& stream) const override;
  void Apply(dng_host& host, dng_negative& negative, std::unique_ptr<dng_image>& image) override;

  const dng_warp_params_fisheye& Params() const { return fWarpParams; }

 protected:
  dng_warp_params_fisheye fWarpParams;
};

// Applies a warp model to an image: a new image of the same bounds, planes
// and type replaces it.
void dng_apply_warp(dng_host& host, const dng_warp_params& params, real64 pixelAspect, uint32 colorChannels,
                    std::unique_ptr<dng_image>& image);
