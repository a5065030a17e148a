// A polygon mask: its corners in order, as fractions of the image.
#pragma once

#include <vector>

#include "dng/foundation/dng_point.h"
#include "raw/local/wz_mask.h"

class wz_mask_polygon : public wz_mask {
 public:
  const std::vector<dng_point_real64>& Points() const { return fPoints; }
  void Append(const dng_point_real64& p) {
    fPoints.push_back(p);
    Changed();
  }

  // Fewer points first, then point by point h, then v.
  int32 CompareSameKind(const wz_mask& other) const override;
  uint32 Kind() const override { return kWZMaskPolygon; }
  bool IsEmpty() const override { return fPoints.empty(); }
  wz_mask* Clone() const override;
  void Accept(wz_mask_visitor& visitor) const override { visitor.VisitPolygon(*this); }
  // Every point's h, then v.
  void AddToFingerprint(dng_md5_printer& printer, bool includeLabel) const override;

  // "Points": items of "X" (h) and "Y" (v).
  void Write(wz_structured_writer& writer) const;
  // A bad-format error for an item without its coordinates; a missing
  // array is an empty polygon.
  static wz_mask_polygon* Read(wz_structured_reader& reader);

 private:
  std::vector<dng_point_real64> fPoints;
};
