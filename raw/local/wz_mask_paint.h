// A paint mask: a brush stroke as a list of elliptical dabs, each with its
// centre, radius, flow (negative flows erase), feather and a flag that limits
// it to the colour range at its centre.
//
// Flow is stored in settings as s = 8 f / (1 + 7 |f|) of the working flow f
// and read back with f = s / (8 - 7 |s|); the dabs are stored as one text
// command per item: "d h v" and "M h v" (a dab, "M" with the range flag),
// "r radius", "f stored flow", "h feather" changing the state of the dabs
// that follow, "m" and "s" clearing and setting the range flag.
#pragma once

#include <vector>

#include "raw/local/wz_mask.h"

struct wz_paint_dab {
  real64 v = 0.0, h = 0.0;
  real32 radius = 0.0f;
  real32 flow = 0.0f;
  real32 centerWeight = 0.0f;
  uint8 range = 0;

  bool operator==(const wz_paint_dab& o) const {
    return v == o.v && h == o.h && radius == o.radius && flow == o.flow && centerWeight == o.centerWeight &&
           range == o.range;
  }
};

class wz_mask_paint : public wz_mask {
 public:
  real64 Radius() const { return fRadius; }
  real64 Flow() const { return fFlow; }
  real64 CenterWeight() const { return fCenterWeight; }
  void SetStroke(real64 radius, real64 flow, real64 centerWeight) {
    fRadius = radius;
    fFlow = flow;
    fCenterWeight = centerWeight;
    Changed();
  }
  const std::vector<wz_paint_dab>& Dabs() const { return fDabs; }
  void Append(const wz_paint_dab& dab) {
    fDabs.push_back(dab);
    Changed();
  }

  static real64 StoredFlow(real64 working);
  static real64 WorkingFlow(real64 stored);

  // Same stroke values, fewer dabs, and every dab equal to the one at its
  // position in q: q's pixels can start from this mask's.
  bool IsPrefixOf(const wz_mask_paint& q) const;

  // Dab count, then dab by dab h, v, radius, flow, centerWeight, range.
  int32 CompareSameKind(const wz_mask& other) const override;
  uint32 Kind() const override { return kWZMaskPaint; }
  bool IsEmpty() const override { return fDabs.empty(); }
  wz_mask* Clone() const override;
  void Accept(wz_mask_visitor& visitor) const override { visitor.VisitPaint(*this); }
  void AddToFingerprint(dng_md5_printer& printer, bool includeLabel) const override;
  bool HasRangeDabs() const override;
  // Dabs [first, end) only; the label (when asked) only with first 0.
  void AddDabsToFingerprint(dng_md5_printer& printer, bool includeLabel, size_t first, size_t end) const;

  void Write(wz_structured_writer& writer) const;
  // A bad-format error without "Flow", "Radius" or "Dabs"; dab commands that
  // do not parse or lie out of range are passed over.
  static wz_mask_paint* Read(wz_structured_reader& reader);

 private:
  real64 fRadius = 0.0;
  real64 fFlow = 1.0;
  real64 fCenterWeight = 0.0;
  std::vector<wz_paint_dab> fDabs;
};
