// A linear gradient mask: 0 on the zero point's side, 1 on the full point's.
#pragma once

#include "dng/foundation/dng_point.h"
#include "raw/local/wz_mask.h"

// Holds the zero and full points, which SetPoints replaces together before it calls Changed().
// Clone and Read return a raw pointer that the caller owns.
class wz_mask_gradient : public wz_mask {
 public:
  const dng_point_real64& ZeroPoint() const { return fZero; }
  const dng_point_real64& FullPoint() const { return fFull; }
  void SetPoints(const dng_point_real64& zero, const dng_point_real64& full) {
    fZero = zero;
    fFull = full;
    Changed();
  }

  // ZeroX, ZeroY, FullX, FullY.
  int32 CompareSameKind(const wz_mask& other) const override;
  uint32 Kind() const override { return kWZMaskGradient; }
  // Exact equality only: points a hair apart still count as a gradient and give a very steep ramp.
  bool IsEmpty() const override { return fZero == fFull; }
  wz_mask* Clone() const override;
  void Accept(wz_mask_visitor& visitor) const override { visitor.VisitGradient(*this); }
  void AddToFingerprint(dng_md5_printer& printer, bool includeLabel) const override;

  void Write(wz_structured_writer& writer) const;
  static wz_mask_gradient* Read(wz_structured_reader& reader);

 private:
  dng_point_real64 fZero, fFull;
};
