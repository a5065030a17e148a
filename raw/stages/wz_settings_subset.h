// A choice of groups of development settings, so that part of one settings
// record can be copied into another (the grey log image takes only the
// noise-reduction settings of an image) or compared group by group.
#pragma once

#include <cstdint>

class wz_adjust_params;

class wz_settings_subset {
 public:
  // The groups, in the order their flags are indexed.
  enum group : int32_t {
    kWhiteBalance = 0,
    kExposure,
    kHighlightRecovery,
    kFillLight,
    kShadows,
    kBrightness,
    kContrast,
    kClarity,
    kVibrance,
    kSaturation,
    kExposure2012,
    kContrast2012,
    kHighlights2012,
    kShadows2012,
    kWhites2012,
    kBlacks2012,
    kClarity2012,
    kSharpening,
    kLuminanceNoiseReduction,
    kColorNoiseReduction,
    kChromaticAberration,
    kVignette,
    kLensProfile,
    kLensTransform,
    kPostCropVignette,
    kParametricCurve,
    kToneCurve,
    kCameraCalibration,
    kProcessVersion,
    kGrayMixer,
    kHSL,
    kSplitToning,
    kUnused,
    kRedEye,
    kRetouch,
    kProfileNames,
    kGrain,
    kGroupCount
  };

  wz_settings_subset() = default;

  // Every group; for a monochrome image without the groups that act only on
  // colour. The unused group is never selected.
  void SelectAll(bool monochrome);
  void Clear();

  // Out-of-range group indices are a program error.
  void Set(int32_t group, bool selected = true);
  bool Includes(int32_t group) const;

  // Whether the value at a settings index (0..102) or a mode flag (0..14)
  // belongs to a selected group; other indices are a program error.
  bool IncludesValue(int32_t index) const;
  bool IncludesFlag(int32_t index) const;

  // Copies the selected groups of `from` into `to`, leaving the rest of
  // `to` as it was. Mode flags arrive as 0, 1 or 2.
  void CopySelected(const wz_adjust_params& from, wz_adjust_params& to) const;

  // The group a settings value belongs to.
  static int32_t GroupOfValue(int32_t index);

 private:
  bool fFlag[kGroupCount] = {};
};
