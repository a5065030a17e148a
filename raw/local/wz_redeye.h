// Red-eye areas: an ellipse around one eye with its tuning values, their
// one-line text form, and the correction that darkens and neutralises the
// pupil and then moves the surrounding iris toward the colour of its
// neighbourhood, both with logistic transitions at the ellipses.
#pragma once

#include <string>
#include <vector>

#include "dng/foundation/dng_types.h"
#include "raw/local/wz_ellipse.h"

struct wz_redeye_area {
  // Centre and radii as fractions of the image, alpha the tilt.
  real64 x = 0.0, y = 0.0, width = 1.0, height = 1.0, alpha = 0.0;
  // Stored, written and compared; the correction does not use them.
  real64 density = 0.0, strength = 0.0, redBias = 0.0;
  real64 pupilSize = 0.0, pupilDarkenAmount = 0.0;

  wz_redeye_ellipse Ellipse() const { return {x, y, width, height, alpha}; }
  void SetEllipse(const wz_redeye_ellipse& e);
  // The pupil values take no part.
  bool operator==(const wz_redeye_area& other) const;
};

// The parsed form of the settings' red-eye texts.
class wz_redeye_list {
 public:
  bool IsEmpty() const { return fAreas.empty(); }
  bool IsParsed() const { return fParsed; }
  const std::vector<wz_redeye_area>& Areas() const { return fAreas; }
  void Append(const wz_redeye_area& area) { fAreas.push_back(area); }

  // One "x = 0.500000, y = ..." text per area, in order.
  void AreaTexts(std::vector<std::string>& out) const;
  // Replaces the areas by those of the texts that hold all ten values;
  // numbers in the "C" form whatever the locale, non-finite ones refusing
  // the text, values brought into ranges every later step can take.
  void ParseAreaTexts(const std::vector<std::string>& texts);

  bool operator==(const wz_redeye_list& other) const { return fAreas == other.fAreas; }

 private:
  bool fParsed = true;
  std::vector<wz_redeye_area> fAreas;
};

// The correction's values of one area.
struct wz_redeye_correction_params {
  real64 pupilSize = 0.0;
  real64 pupilDarkenAmount = 0.0;
};

// The pupil ellipse E1, the iris ellipse E2 and the inclusive processing
// box of an area whose ellipse is in buffer pixels.
struct wz_redeye_geometry {
  wz_redeye_ellipse pupil, iris;
  int32 top = 0, left = 0, bottom = 0, right = 0;
};
wz_redeye_geometry RedEyeGeometry(const wz_redeye_ellipse& area, real64 pupilSize, int32 cols, int32 rows);

// 1 / (1 + e^-t), t = 4 (1 - q) clamped to -100..100, at pixel (col, row).
real64 RedEyeWeight(const wz_redeye_ellipse& e, int32 col, int32 row);
// The pass-2 window radius, 1..5, of the pupil ellipse enlarged 1.5 times.
int32 RedEyeWindowRadius(const wz_redeye_ellipse& e);

// Corrects one area of an interleaved 3-plane image of signed 16-bit samples
// (the unsigned value minus 32768); rowStep counts samples. False, with the
// image untouched, when the working copy cannot be had.
bool RedEyeCorrect(int16* data, int32 cols, int32 rows, int32 rowStep, const wz_redeye_ellipse& area,
                   const wz_redeye_correction_params& params);
