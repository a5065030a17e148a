// Test support: a simple geometric correction for the warp interface's
// tests and the shapes mapped through it.
#pragma once

#include <memory>

#include "dng/foundation/dng_stream.h"
#include "raw/stages/wz_warp_transform.h"

namespace raw_stages_test {

// p -> p * scale + offset on both axes, with an optional shear of h by v.
class ScaleWarp final : public wz_warp_transform {
 public:
  ScaleWarp(real64 scale, real64 offset, real64 shear = 0.0, real64 aspect = 1.0)
      : wz_warp_transform(aspect), fScale(scale), fOffset(offset), fShear(shear) {}

  std::unique_ptr<wz_warp_transform> Clone() const override { return std::make_unique<ScaleWarp>(*this); }
  // The rectangles stored by Initialize are not compared, so a warp still equals its clone after
  // one of them has been initialised.
  bool IsEqual(const wz_warp_transform& other) const override {
    const auto* o = dynamic_cast<const ScaleWarp*>(&other);
    return o && o->fScale == fScale && o->fOffset == fOffset && o->fShear == fShear;
  }
  // Writes the same three values that IsEqual compares, behind a four-byte tag and in a fixed
  // order.
  void PutFingerprintData(dng_stream& stream) const override {
    stream.WriteBytes("Tscl", 4);
    stream.WriteReal64(fScale);
    stream.WriteReal64(fOffset);
    stream.WriteReal64(fShear);
  }
  // With scale 2, offset 1 and shear 0.5, the point v 1, h 2 maps to v 3, h (2 + 0.5) * 2 + 1 = 6.
  dng_point_real64 SrcToDst(const dng_point_real64& p) const override {
    return {p.v * fScale + fOffset, (p.h + fShear * p.v) * fScale + fOffset};
  }
  dng_point_real64 DstToSrc(const dng_point_real64& p) const override {
    // v comes first because the shear is undone with the source v: from v 3, h 6 it is 1, and h is
    // 5 / 2 - 0.5 = 2. The scale must not be 0.
    const real64 v = (p.v - fOffset) / fScale;
    return {v, (p.h - fOffset) / fScale - fShear * v};
  }
  bool MayUncoverBorder() const override { return fScale < 1.0; }
  void Initialize(dng_host&, const dng_int_rect& clamp, const dng_int_rect&, const dng_int_rect& edge,
                  const dng_int_rect&, const dng_int_rect& src, const dng_int_rect& dst, bool) override {
    // Keeps the rectangles for a test to read; the mapping itself does not use them.
    fClamp = clamp;
    fEdge = edge;
    fSrc = src;
    fDst = dst;
  }
  // Measured from destination to source, so a scale of 0.5 reports 2.
  real64 MaxScale() const override { return 1.0 / fScale; }
  void CrossScale(real64& hPerV, real64& vPerH) const override {
    hPerV = fShear;
    vPerH = 0.5;
  }
  real64 ExtraMargin() const override { return fScale; }
  // Maps destination positions to source positions in place. Rows are rowStep floats apart and
  // columns adjacent.
  void MapBuffer(float* v, float* h, uint32 rows, uint32 cols, int32 rowStep, int32) const override {
    for (uint32 r = 0; r < rows; ++r)
      for (uint32 c = 0; c < cols; ++c) {
        const size_t i = size_t(r) * size_t(rowStep) + c;
        // Both coordinates are read before either is overwritten, as h depends on v.
        const dng_point_real64 p = DstToSrc({v[i], h[i]});
        v[i] = float(p.v);
        h[i] = float(p.h);
      }
  }

  real64 fScale, fOffset, fShear;
  dng_int_rect fClamp, fEdge, fSrc, fDst;
};

}  // namespace raw_stages_test
