#pragma once
// Polynomial vignette model: relative illumination
// V(d) = 1 + a1 d + a2 d^2 + a3 d^3 of the squared normalised radius d.

class TVignetteModel {
 public:
  TVignetteModel() = default;
  virtual ~TVignetteModel() = default;

  // Valid and both focal lengths above the single-precision epsilon.
  virtual bool IsUsable() const;
  virtual TVignetteModel* Clone() const;
  // Stored fields within the double-precision epsilon (the residual within
  // the single-precision one); adjustment and derived values not compared.
  virtual bool IsEqual(const TVignetteModel& other) const;
  virtual void SwapXY();
  // Into the frame of a target of width sx and height sy; also derives the
  // inverse (correcting) coefficients and the squared corner radius.
  virtual void Rescale(float sx, float sy, float focal, bool keepModelFocal);

  bool IsValid() const;
  // Corrects nothing (or is invalid): not worth writing.
  bool IsIdentity() const;
  void SetAdjustment(float adjust0, float adjust1);

  float fCenterX = 0.5f;
  float fCenterY = 0.5f;
  float fFocalX = 1.0f;
  float fFocalY = 1.0f;
  double fParam1 = 0.0;
  double fParam2 = 0.0;
  double fParam3 = 0.0;
  float fResidualMean = 0.0f;
  // 1 / 2.2 evaluated in single precision, widened.
  double fGamma = double(1.0f / 2.2f);
  double fAdjust0 = 0.0;
  double fAdjust1 = 1.0;
  double fInverse1 = 0.0;
  double fInverse2 = 0.0;
  double fInverse3 = 0.0;
  double fCornerRadius2 = 0.0;
};
