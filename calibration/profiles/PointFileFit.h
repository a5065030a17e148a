#pragma once
// Lens profile from a lens designer's tabulated data: a text file with a
// heading, the lens name, the lens type, the optics (focal length, f-number,
// focus distance) and one line per image height with the distortion of the
// three colour channels and the relative illumination.

#include <memory>
#include <string>
#include <vector>

#include "calibration/models/models/TCameraModel.h"
#include "calibration/models/models/TPiecewiseLinearVignetteModel.h"
#include "calibration/models/models/TVignetteModel.h"
#include "calibration/profiles/TCameraProfile.h"
#include "calibration/profiles/TDiduRavaver.h"

class PointFileFit {
 public:
  PointFileFit() = default;
  explicit PointFileFit(const std::string& path) : fPath(path) {}
  virtual ~PointFileFit() = default;

  void Reset();
  // False without reading when there is no path. Throws
  // CalibrationException code 7 when the file cannot be opened, is too
  // large, or a required line is missing or malformed.
  bool ReadPointFile();
  void ComputeRadii();

  // Each returns a new model owned by the caller. With no samples the fits
  // throw ls_program_error.
  TRadialDistortCameraModel* FitRadialModel(unsigned terms) const;
  TFisheyeCameraModel* FitFisheyeModel(unsigned terms) const;
  TRadialDistortCameraModel* FitRedModel(unsigned terms) const;
  TRadialDistortCameraModel* FitBlueModel(unsigned terms) const;
  TVignetteModel* FitVignetteModel(unsigned terms, double* maxRelativeError) const;
  TPiecewiseLinearVignetteModel* FitPiecewiseVignetteModel() const;

  // Reads the file, fits every model into `profile` (the geometric model
  // a copy of the green one; a piecewise vignette model only when the
  // polynomial is not accurate enough) and fills its identification from
  // the file and from `identity`.
  bool BuildProfile(TDiduRavaver& profile, const TCameraProfile& identity);

  // Indices of the kept piecewise points chosen by splitting at the point
  // farthest (relatively) from the chord, while that is more than 1 % off.
  static std::vector<std::size_t> SplitSegments(const std::vector<double>& radius, const std::vector<double>& value,
                                                std::size_t first, std::size_t last);
  // Index strictly between first and last deviating most from the chord,
  // with its relative deviation (0 when there is none in between).
  static std::size_t MaxChordDeviation(const std::vector<double>& radius, const std::vector<double>& value,
                                       std::size_t first, std::size_t last, double* deviation);

  std::string fPath;
  bool fFisheye = false;
  std::string fLensName;
  std::string fHeader;
  double fFocalLength = 0.0;
  double fFNumber = 0.0;
  double fFocusDistance = 0.0;
  double fApertureValue = 0.0;
  std::vector<double> fHeights, fGreenDistortion, fRedDistortion, fBlueDistortion, fIllumination;
  std::vector<double> fRadius, fGreenRadius, fRedShift, fBlueShift;

 private:
  TRadialDistortCameraModel* FitChannelModel(const std::vector<double>& shift, unsigned terms) const;
};
