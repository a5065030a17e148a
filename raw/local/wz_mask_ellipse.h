// An ellipse mask: the ellipse in fractions of the image (settings names X
// = centre h, Y = centre v, SizeX = radius h, SizeY = radius v, Alpha = the
// tilt) with the mask's values at its centre and on its outline.
#pragma once

#include "raw/local/wz_ellipse.h"
#include "raw/local/wz_mask.h"

class wz_mask_ellipse : public wz_mask {
 public:
  const wz_ellipse& Ellipse() const { return fEllipse; }
  void SetEllipse(const wz_ellipse& e) {
    fEllipse = e;
    Changed();
  }
  real64 CenterValue() const { return fCenterValue; }
  real64 PerimeterValue() const { return fPerimeterValue; }
  void SetValues(real64 center, real64 perimeter) {
    fCenterValue = center;
    fPerimeterValue = perimeter;
    Changed();
  }

  // X, Y, SizeX, SizeY, CenterValue, PerimeterValue: the tilt takes no part.
  int32 CompareSameKind(const wz_mask& other) const override;
  uint32 Kind() const override { return kWZMaskEllipse; }
  bool IsEmpty() const override { return fEllipse.RadiusV() == 0.0 || fEllipse.RadiusH() == 0.0; }
  wz_mask* Clone() const override;
  void Accept(wz_mask_visitor& visitor) const override { visitor.VisitEllipse(*this); }
  // X, Y, SizeX, SizeY, Alpha, CenterValue, PerimeterValue.
  void AddToFingerprint(dng_md5_printer& printer, bool includeLabel) const override;

  void Write(wz_structured_writer& writer) const;
  // A bad-format error when any of the seven fields is missing.
  static wz_mask_ellipse* Read(wz_structured_reader& reader);

 private:
  wz_ellipse fEllipse;
  real64 fCenterValue = 0.0, fPerimeterValue = 0.0;
};
