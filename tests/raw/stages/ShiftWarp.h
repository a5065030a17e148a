// Test support: a warp that moves pixel coordinates by a fixed amount,
// optionally by a further step per plane, and can answer NaN for every
// other column.
#pragma once

#include <limits>
#include <memory>

#include "dng/foundation/dng_stream.h"
#include "raw/stages/wz_warp_transform.h"

namespace raw_stages_test {

// Destination pixel (v, h) samples source (v + dv + p step, h + dh + p step)
// for plane p (plane -1: no step). Normalised points move by dv / 100.
class ShiftWarp final : public wz_warp_transform {
 public:
  ShiftWarp(real32 dv, real32 dh, real32 planeStep = 0.0f, bool nanColumns = false)
      : wz_warp_transform(1.0), fDV(dv), fDH(dh), fPlaneStep(planeStep), fNaN(nanColumns) {}

  std::unique_ptr<wz_warp_transform> Clone() const override { return std::make_unique<ShiftWarp>(*this); }
  bool IsEqual(const wz_warp_transform& other) const override {
    const auto* o = dynamic_cast<const ShiftWarp*>(&other);
    return o && o->fDV == fDV && o->fDH == fDH && o->fPlaneStep == fPlaneStep && o->fNaN == fNaN;
  }
  void PutFingerprintData(dng_stream& stream) const override {
    stream.WriteBytes("Tsft", 4);
    stream.WriteReal32(fDV);
    stream.WriteReal32(fDH);
    stream.WriteReal32(fPlaneStep);
  }
  dng_point_real64 DstToSrc(const dng_point_real64& p) const override { return {p.v + fDV / 100.0, p.h + fDH / 100.0}; }
  dng_point_real64 SrcToDst(const dng_point_real64& p) const override { return {p.v - fDV / 100.0, p.h - fDH / 100.0}; }
  bool IsPlaneDependent() const override { return fPlaneStep != 0.0f; }
  void Initialize(dng_host&, const dng_int_rect& clamp, const dng_int_rect&, const dng_int_rect&, const dng_int_rect&,
                  const dng_int_rect&, const dng_int_rect&, bool) override {
    fClamp = clamp;
  }
  void MapBuffer(float* v, float* h, uint32 rows, uint32 cols, int32 rowStep, int32 plane) const override {
    const float step = plane >= 0 ? float(plane) * fPlaneStep : 0.0f;
    for (uint32 r = 0; r < rows; ++r)
      for (uint32 c = 0; c < cols; ++c) {
        float& pv = v[size_t(r) * size_t(rowStep) + c];
        float& ph = h[size_t(r) * size_t(rowStep) + c];
        const bool nan = fNaN && (int32(ph) & 1);
        pv = nan ? std::numeric_limits<float>::quiet_NaN() : pv + fDV + step;
        ph = nan ? std::numeric_limits<float>::quiet_NaN() : ph + fDH + step;
      }
  }

  real32 fDV, fDH, fPlaneStep;
  bool fNaN;
  dng_int_rect fClamp;
};

}  // namespace raw_stages_test
