// One distortion model of a lens-profile node applied to one image
// geometry at an amount and a scale: where a destination (corrected) pixel
// samples its source and the reverse, the check that the model does not
// fold back inside the area it must cover, a 4096-interval ratio table for
// mapping whole grids, the measured source steps and the scale at which the
// corrected image just fills a reference area. Points are (row, column) in
// pixels; areas have exclusive bottoms and rights. Built, measured and
// scaled by one thread; the maps only read and may run on many at once.
#pragma once

#include <memory>
#include <vector>

#include "dng/foundation/dng_point.h"
#include "dng/foundation/dng_rect.h"
#include "dng/foundation/dng_types.h"
#include "raw/lens/wz_warp_function.h"

class dng_host;
class wz_lens_distortion_profile;

class wz_warp_calculator {
 public:
  static constexpr uint32 kWarpTableIntervals = 4096;
  static constexpr real64 kFillTarget = 0.99997;
  static constexpr real64 kFillTolerance = 0.00001;

  virtual ~wz_warp_calculator() = default;

  virtual std::unique_ptr<wz_warp_calculator> Clone() const = 0;
  // The largest source step per destination pixel that Initialize measured.
  virtual real64 MaxSourceScale() const { return fMaxSourceScale; }
  // (vertical shift per column step, horizontal shift per row step).
  virtual dng_point_real64 MaxSourceShear() const { return fMaxSourceShear; }
  // PrepareGeometry, the measuring pass over the step area when asked, and
  // the table; false, without a table, when the model folds.
  virtual bool Initialize(dng_host& host, bool measure);
  virtual void BuildTable(dng_host& host) = 0;
  // Moves each grid position to the source position it samples, clamped to
  // the source bounds; nothing without a table.
  virtual void MapGrid(float* v, float* h, uint32 rows, uint32 cols, int32 rowStep) const;
  // False when the mapping folds back inside the cover area.
  virtual bool PrepareGeometry() = 0;
  virtual dng_point_real64 ForwardMap(const dng_point_real64& p) const = 0;
  // Destination to source with the radius held at the domain edge.
  virtual dng_point_real64 InverseMap(const dng_point_real64& p) const = 0;
  // Destination to source by the closed formula.
  virtual dng_point_real64 InverseMapExact(const dng_point_real64& p) const = 0;
  // The (vertical, horizontal) factors that take a destination offset to
  // its source offset at the trial scale.
  virtual dng_point_real64 AxisMagnification(const dng_point_real64& p, real64 scale) const = 0;

  // A positive finite scale; anything else is a program error.
  void SetScale(real64 scale);
  real64 Scale() const { return fScale; }
  // The scale at which the edge point reaching furthest out in the source
  // lands at 0.99997 of its offset, so the result just fills the reference
  // area.
  void FindScale();
  // Points relative to the reference area: (0, 0) its top-left, (1, 1) its
  // bottom-right pixel edge; the point maps themselves put pixel centres on
  // integers.
  dng_point_real64 RelativeForwardMap(const dng_point_real64& p) const;
  dng_point_real64 RelativeInverseMap(const dng_point_real64& p) const;

  bool HasTable() const { return !fTable.empty(); }
  const std::vector<real32>& Table() const { return fTable; }
  // The radius of the functions' domain, 0 before PrepareGeometry and for a
  // cover area with no extent (then every map is the identity).
  real64 DomainRadius() const { return fDomainRadius; }

 protected:
  wz_warp_calculator(const dng_int_rect& srcBounds, const dng_int_rect& stepArea, const dng_int_rect& coverArea,
                     const dng_int_rect& refArea, const wz_lens_distortion_profile& model, real64 amount,
                     real64 pixelAspect);
  wz_warp_calculator(const wz_warp_calculator&) = default;
  wz_warp_calculator& operator=(const wz_warp_calculator&) = default;

  dng_point_real64 FromRelative(const dng_point_real64& p) const;
  dng_point_real64 ToRelative(const dng_point_real64& q) const;
  // Rn and Rp of the cover area at the current scale.
  void PrepareCommon();
  // Tabulates R(u)/(c·u) into the calculator's own table.
  void FillTable(dng_host& host, const dng_1d_function& radius);
  // A degenerate domain: no table, and every map passes points through.
  bool IsIdentity() const { return !(fDomainRadius > 0.0); }

  dng_int_rect fSrcBounds, fStepArea, fCoverArea, fRefArea;
  real64 fRefHeight = 0.0, fRefWidth = 0.0;
  real64 fFx, fFy, fCx, fCy, fF;
  real64 fAmount;
  real64 fAspect;
  real64 fScale = 1.0;
  real64 fMaxSourceScale = 1.0;
  dng_point_real64 fMaxSourceShear;
  real64 fRn = 0.0, fRp = 0.0;
  real64 fDomainRadius = 0.0;
  real64 fEdgeRadius = 0.0;
  std::vector<real32> fTable;
  real32 fQH = 0.0f, fQV = 0.0f, fMH = 0.0f, fMV = 0.0f;
};

// A radial polynomial model: the source offset is the scaled destination
// offset times 1 + a·(k1·r² + k2·r⁴ + k3·r⁶).
class wz_rectilinear_warp_calculator final : public wz_warp_calculator {
 public:
  wz_rectilinear_warp_calculator(const dng_int_rect& srcBounds, const dng_int_rect& stepArea,
                                 const dng_int_rect& coverArea, const dng_int_rect& refArea,
                                 const wz_lens_distortion_profile& model, real64 amount, real64 pixelAspect);

  std::unique_ptr<wz_warp_calculator> Clone() const override;
  void BuildTable(dng_host& host) override;
  bool PrepareGeometry() override;
  dng_point_real64 ForwardMap(const dng_point_real64& p) const override;
  dng_point_real64 InverseMap(const dng_point_real64& p) const override;
  dng_point_real64 InverseMapExact(const dng_point_real64& p) const override;
  dng_point_real64 AxisMagnification(const dng_point_real64& p, real64 scale) const override;

 private:
  real64 fK1, fK2, fK3;
  wz_rectilinear_model_ratio_function fRatio;
  wz_rectilinear_norm_ratio_function fNorm;
  wz_rectilinear_norm_radius_function fRadius;
};

// An angle polynomial model: a destination ray at angle θ samples the
// source at θ·(1 + k1·θ² + k2·θ⁴) focal lengths from the centre.
class wz_fisheye_warp_calculator final : public wz_warp_calculator {
 public:
  wz_fisheye_warp_calculator(const dng_int_rect& srcBounds, const dng_int_rect& stepArea, const dng_int_rect& coverArea,
                             const dng_int_rect& refArea, const wz_lens_distortion_profile& model, real64 amount,
                             real64 pixelAspect);

  std::unique_ptr<wz_warp_calculator> Clone() const override;
  void BuildTable(dng_host& host) override;
  bool PrepareGeometry() override;
  dng_point_real64 ForwardMap(const dng_point_real64& p) const override;
  dng_point_real64 InverseMap(const dng_point_real64& p) const override;
  dng_point_real64 InverseMapExact(const dng_point_real64& p) const override;
  dng_point_real64 AxisMagnification(const dng_point_real64& p, real64 scale) const override;

  real64 Stretch() const { return fStretch; }
  real64 Correction() const { return fCorrection; }

 private:
  wz_fisheye_pixel_ratio_function RatioAt(real64 scale) const {
    return wz_fisheye_pixel_ratio_function(fK1, fK2, fFx, fFy, fStretch, fCorrection, scale);
  }

  real64 fK1, fK2;
  real64 fStretch, fCorrection;
  wz_fisheye_pixel_ratio_function fRatio;
  wz_fisheye_norm_ratio_function fNorm;
  wz_fisheye_norm_radius_function fRadius;
};

// By the model's warp kind: 0 rectilinear, 1 fisheye, anything else a
// program error; so are focal lengths that are not positive and finite and
// a centre, coefficient, amount or aspect that is not finite.
std::unique_ptr<wz_warp_calculator> MakeWarpCalculator(const dng_int_rect& srcBounds, const dng_int_rect& stepArea,
                                                       const dng_int_rect& coverArea, const dng_int_rect& refArea,
                                                       const wz_lens_distortion_profile& model, real64 amount,
                                                       real64 pixelAspect);
