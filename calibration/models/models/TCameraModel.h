#pragma once

// Camera models: the intrinsic geometry of one camera and lens (image
// centre, focal lengths, lens distortion) as a lens profile stores it.
//
// Stored form: the centre in fractions of the image width and height, the
// focal lengths in fractions of the larger image dimension, 0 meaning
// absent. Rescale converts a model into the frame of one image (pixels,
// say); the mappings then work in that frame. Stored parameters are single
// precision, derived values double; the mappings compute in double.
//
// Models are plain value objects owned through a pointer to the base class:
// created with new, copied with Clone, destroyed through the virtual
// destructor. The virtual operations keep the order below in every class.

// The values Kind answers; plain values, as stored and compared as int.
enum TCameraModelKind : int {
  kGenericCameraModel = 0,
  kRadialCameraModel = 1,
  kRadialTangentialCameraModel = 2,
  kFisheyeCameraModel = 3,
};

class TGenericCameraModel {
 public:
  TGenericCameraModel() = default;
  TGenericCameraModel(const TGenericCameraModel&) = default;
  TGenericCameraModel& operator=(const TGenericCameraModel&) = default;
  virtual ~TGenericCameraModel();

  // One of TCameraModelKind.
  virtual int Kind() const;
  // Centre within [0, 1] on both axes and focal lengths not negative; any
  // NaN makes a model invalid.
  virtual bool IsValid() const;
  // Valid, and both focal lengths above the single-precision epsilon.
  virtual bool IsUsable() const;
  virtual TGenericCameraModel* Clone() const;
  // Same kind, and centre, focal lengths and residuals each within the
  // single-precision epsilon. Scale, corner term, derived values and
  // distortion coefficients are not compared.
  virtual bool IsEqual(const TGenericCameraModel& other) const;
  // For a model of an image turned by a quarter turn.
  virtual void SwapXY();
  // Into the frame of a target sx wide and sy high. A focal above the
  // epsilon replaces absent focal lengths, or (unless keepModelFocal) fx
  // while keeping fy / fx. Compounds when called twice.
  virtual void Rescale(float sx, float sy, float focal, bool keepModelFocal);
  virtual void SetScaleAndCornerTerm(float scale, float cornerTerm);
  virtual void SetScale(float scale);
  // Maps with the coefficients derived by the last Rescale.
  virtual void MapAdjusted(float* outX, float* outY, float x, float y) const;
  // Maps with the stored parameters alone.
  virtual void Map(float* outX, float* outY, float x, float y) const;

  // Names the lens-profile code uses for the two setters above.
  void SetScale(float scale, float cornerTerm) { SetScaleAndCornerTerm(scale, cornerTerm); }
  void SetScaleFactor(float scale) { SetScale(scale); }

  float fCenterX = 0.5f;
  float fCenterY = 0.5f;
  float fFocalX = 1.0f;
  float fFocalY = 1.0f;
  float fResidualMean = 0.0f;
  float fResidualStdDev = -1.0f;  // -1: not computed
  float fScale = 1.0f;
  // Extra radial term reaching its full value at the farthest image corner
  // (MapAdjusted only).
  float fCornerTerm = 0.0f;
  // Derived by Rescale.
  double fCornerRadius2 = 0.0;  // squared normalised distance to the farthest corner
  double fCoef0 = 0.0;
  double fCoef1 = 0.0;

 protected:
  // The generic rescale steps; ax, ay receive the distances from the centre
  // (before the change) to the farthest corner, in target units.
  void RescaleFrame(float sx, float sy, float focal, bool keepModelFocal, double* ax, double* ay);
};

class TRadialDistortCameraModel : public TGenericCameraModel {
 public:
  int Kind() const override;
  TGenericCameraModel* Clone() const override;
  void Rescale(float sx, float sy, float focal, bool keepModelFocal) override;
  void MapAdjusted(float* outX, float* outY, float x, float y) const override;
  void Map(float* outX, float* outY, float x, float y) const override;
  // IsEqual and the three radial coefficients.
  virtual bool IsEqualDistortion(const TRadialDistortCameraModel& other) const;

  // k1, k2, k3 of the squared normalised radius.
  float fRadial1 = 0.0f;
  float fRadial2 = 0.0f;
  float fRadial3 = 0.0f;
};

class TTangentialDistortCameraModel : public TRadialDistortCameraModel {
 public:
  int Kind() const override;
  TGenericCameraModel* Clone() const override;
  void SwapXY() override;
  void MapAdjusted(float* outX, float* outY, float x, float y) const override;
  void Map(float* outX, float* outY, float x, float y) const override;
  // IsEqualDistortion and the two tangential coefficients.
  virtual bool IsEqualTangential(const TTangentialDistortCameraModel& other) const;

  // p1, p2.
  float fTangential1 = 0.0f;
  float fTangential2 = 0.0f;
};

class TFisheyeCameraModel : public TGenericCameraModel {
 public:
  int Kind() const override;
  TGenericCameraModel* Clone() const override;
  void Rescale(float sx, float sy, float focal, bool keepModelFocal) override;
  // Takes a rectilinear (pinhole) point to the fisheye image point.
  void MapAdjusted(float* outX, float* outY, float x, float y) const override;
  // IsEqual and the two fisheye coefficients.
  virtual bool IsEqualDistortion(const TFisheyeCameraModel& other) const;

  // k1, k2 of the squared field angle.
  float fRadial1 = 0.0f;
  float fRadial2 = 0.0f;
  // Derived by Rescale.
  double fFocalMean = 0.0;    // geometric mean of the focal lengths
  double fCornerAngle = 0.0;  // field angle of the farthest corner, radians
};
