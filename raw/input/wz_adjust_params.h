// The adjustment settings of a development: 103 integer values in a fixed
// order with their names, ranges and defaults, the white balance, the mode
// and automatic flags, the process version, the point curves, the camera
// profile choice and the blocks that the retouch, red-eye, local-correction
// and lens-profile code fill.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "dng/foundation/dng_md5.h"
#include "raw/input/wz_lens_profile_settings.h"
#include "raw/input/wz_tone_curve.h"
#include "raw/local/wz_local_correction_lists.h"

inline constexpr int32_t kWZAdjustParamCount = 103;
inline constexpr int32_t kWZUnsetValue = -999999;

enum wz_adjust_param_index : int32_t {
  wz_Exposure = 0,
  wz_Shadows = 1,
  wz_Brightness = 2,
  wz_Contrast = 3,
  wz_Saturation = 4,
  wz_Sharpness = 5,
  wz_LuminanceSmoothing = 6,
  wz_ColorNoiseReduction = 7,
  wz_GrayMixerRed = 24,
  wz_HueAdjustmentRed = 32,
  wz_SaturationAdjustmentRed = 40,
  wz_LuminanceAdjustmentRed = 48,
  wz_SharpenRadius = 68,
  wz_DiduRavaverEnable = 83,
  wz_PerspectiveRotate = 87,
  wz_PerspectiveScale = 88,
  wz_Exposure2012 = 90,
  wz_Blacks2012 = 95,
  wz_DefringeGreenHueHi = 102,
};

// Which defaults apply: those of raw data or those of an already rendered
// (JPEG or TIFF) image.
enum wz_defaults_kind : int32_t { wz_defaults_raw = 0, wz_defaults_rendered = 1 };

struct wz_adjust_param_info {
  const char* name;
  int32_t minimum;
  int32_t maximum;
  int32_t defaults[2];  // by wz_defaults_kind
  // The settings text holds value / 10^decimals (Exposure in hundredths of
  // a stop is written "+0.50").
  int32_t decimals;
};

// Program error for an index outside 0..102.
const wz_adjust_param_info& wz_adjust_param(int32_t index);
int32_t wz_adjust_param_min(int32_t index);
int32_t wz_adjust_param_max(int32_t index);
int32_t wz_adjust_param_default(int32_t index, int32_t defaultsKind);
// -1 when no value has the name.
int32_t wz_adjust_param_index_of(const char* name);

// Mode flags hold 0 (not given), 1 (on) or 2 (off).
inline constexpr int32_t kWZModeFlagCount = 15;
inline constexpr int32_t kWZAutoFlagCount = 4;
const char* wz_mode_flag_name(int32_t index);
const char* wz_auto_flag_name(int32_t index);
int32_t wz_mode_flag_default(int32_t index);

class wz_process_version {
 public:
  static constexpr uint32_t kUnset = 0xFFFFFFFFu;
  static constexpr uint32_t kCurrent = 0x06070000u;

  constexpr wz_process_version() = default;
  constexpr explicit wz_process_version(uint32_t code) : fCode(code) {}
  // Stores the code, brought to a supported version first when asked.
  wz_process_version(uint32_t code, bool normalize);

  constexpr uint32_t Code() const { return fCode; }
  constexpr bool IsUnset() const { return fCode == kUnset; }

  // The three ways the engine asks for the 5.7 process, which differ for an
  // unset version: known and at least 5.7.0.1; later than 5.7 (unset
  // counts as later); at least 5.7 (unset counts as at least).
  constexpr bool IsAtLeast_5_7() const { return !IsUnset() && fCode >= 0x05070001u; }
  constexpr bool IsLaterThan_5_7() const { return fCode > 0x05070000u; }
  constexpr bool IsAtLeast_5_7_0() const { return fCode >= 0x05070000u; }

  // The supported version a code renders as: the newest table entry not
  // after it, the oldest for older codes, the current one when unset.
  static uint32_t Normalized(uint32_t code);
  wz_process_version Normalized() const { return wz_process_version(Normalized(fCode)); }

  constexpr bool operator==(const wz_process_version&) const = default;

 private:
  uint32_t fCode = kCurrent;
};

// The supported versions, oldest first.
std::span<const uint32_t> wz_process_version_table();
// The complaint about a table, or null when it is sound.
const char* wz_process_version_table_problem(std::span<const uint32_t> table);
// Program error when the table is not sound.
void wz_process_version_table_check(std::span<const uint32_t> table = wz_process_version_table());

enum wz_white_balance_mode : int32_t {
  wz_wb_as_shot = 0,
  wz_wb_auto,
  wz_wb_daylight,
  wz_wb_cloudy,
  wz_wb_shade,
  wz_wb_tungsten,
  wz_wb_fluorescent,
  wz_wb_flash,
  wz_wb_custom,
  wz_wb_mode_count
};

struct wz_white_balance {
  static constexpr int32_t kMinTemperature = 2000, kMaxTemperature = 50000;
  static constexpr int32_t kMinTint = -150, kMaxTint = 150;

  int32_t fMode = wz_wb_as_shot;
  int32_t fTemperature = 5500;  // kelvin
  int32_t fTint = 0;

  // Custom values count only for the mode Custom.
  bool operator==(const wz_white_balance& other) const;
  bool operator!=(const wz_white_balance& other) const { return !(*this == other); }
};
// The settings' text of a mode; null outside the modes.
const char* wz_white_balance_name(int32_t mode);
int32_t wz_white_balance_mode_of(const char* name);

struct wz_camera_profile_choice {
  std::string fName;
  dng_digest16 fFingerprint;
  bool operator==(const wz_camera_profile_choice& other) const {
    return fName == other.fName && fFingerprint == other.fFingerprint;
  }
};

// Holders that the red-eye, retouch, local-correction and lens-profile code
// fill; the settings keep, compare and digest them.
struct wz_redeye_params {
  std::vector<std::string> fAreas;
  bool operator==(const wz_redeye_params&) const = default;
};

class wz_retouch_list;

struct wz_retouch_params {
  std::vector<std::string> fSpots;  // each circular spot's text form
  // The whole list in its structured form, brush-stroke spots among the
  // circles; when there is one it is the list, and fSpots holds only its
  // circles' texts.
  std::shared_ptr<const wz_retouch_list> fAreas;
  // The spots a render applies, in order: the structured list, else the
  // texts that parse.
  wz_retouch_list List() const;
  bool IsEmpty() const;
  dng_digest16 Digest() const;
  bool operator==(const wz_retouch_params& other) const;
};

inline constexpr int32_t kWZLocalCorrectionKinds = 20;
// The settings a local correction may set, by its parameter index.
const char* wz_local_correction_kind_name(int32_t kind);

// A value of -1000000 leaves that parameter alone.
inline constexpr float kWZLocalUnset = -1000000.0f;
inline constexpr int32_t kWZLocalValueCount = 21;  // 18 parameters, the toning vector, the amount
inline constexpr int32_t kWZLocalAmount = 20;

// The rules over the values are in raw/pipe/wz_local_rules.cpp.
struct wz_local_correction {
  uint32_t fKinds = 0;  // bit k: sets kind k
  float fValues[kWZLocalValueCount] = {
      kWZLocalUnset, kWZLocalUnset, kWZLocalUnset, kWZLocalUnset, kWZLocalUnset, kWZLocalUnset, kWZLocalUnset,
      kWZLocalUnset, kWZLocalUnset, kWZLocalUnset, kWZLocalUnset, kWZLocalUnset, kWZLocalUnset, kWZLocalUnset,
      kWZLocalUnset, kWZLocalUnset, kWZLocalUnset, kWZLocalUnset, kWZLocalUnset, kWZLocalUnset, 1.0f};
  bool fActive = true;
  // A kind bit, or a value given for the kind, sets it: every stage asks
  // the same question.
  bool Sets(int32_t kind) const {
    return kind >= 0 && kind < kWZLocalCorrectionKinds && (((fKinds >> kind) & 1u) || !IsUnset(kind));
  }
  bool IsUnset(int32_t index) const;
  bool IsNeutral(int32_t index) const;
  bool HasNoEffect() const;
  float EffectiveValue(int32_t index) const;
  bool operator==(const wz_local_correction&) const = default;
};

struct wz_local_corrections {
  std::vector<wz_local_correction> fList[2];  // painted, gradient
  std::vector<wz_local_correction> fThirdList;
  uint8_t fFlags[3] = {};
  // Kind 0 painted, 1 gradient, 2 the third list; others are a program error.
  std::vector<wz_local_correction>& ListByKind(int32_t kind);
  const std::vector<wz_local_correction>& ListByKind(int32_t kind) const;
  void ClearPaintedGradientFlags() { fFlags[0] = fFlags[1] = 0; }
  bool PaintedGradientFlagsSet() const { return fFlags[0] != 0 && fFlags[1] != 0; }
  bool operator==(const wz_local_corrections&) const = default;
};

class wz_adjust_params {
 public:
  wz_white_balance fWhiteBalance;
  int32_t fValue[kWZAdjustParamCount];
  uint8_t fAuto[kWZAutoFlagCount] = {};  // Exposure, Shadows, Brightness, Contrast
  int32_t fMode[kWZModeFlagCount];
  wz_process_version fProcessVersion;
  wz_tone_curve fToneCurve;      // the legacy processes'
  wz_tone_curve fToneCurve2012;  // from process 2012 on
  wz_camera_profile_choice fCameraProfile;
  wz_redeye_params fRedEye;
  wz_retouch_params fRetouch;
  std::string fNames[3];  // camera profile, look, and the settings' own name
  // The stages' flat view of the local corrections, without masks. Kept in
  // step with the mask-carrying lists by SetLocalCorrectionLists; set alone
  // it describes corrections that draw nothing.
  wz_local_corrections fLocal;
  wz_lens_profile_settings fLensProfile;
  // How the selected correction's masks are shown over the render.
  wz_rollover_display fRollover;

  // Every value unset, flags at their defaults, the current process version.
  wz_adjust_params();
  explicit wz_adjust_params(int32_t defaultsKind) : wz_adjust_params() { SetDefaults(defaultsKind); }

  void SetDefaults(int32_t defaultsKind);

  int32_t Get(int32_t index) const;
  void Set(int32_t index, int32_t value);
  bool IsSet(int32_t index) const { return Get(index) != kWZUnsetValue; }

  // Values into their ranges, mode flags to 0, 1 or 2, automatic flags to
  // 0 or 1, custom white balance into its ranges, invalid curves to the
  // identity; unset values stay unset.
  void Normalize();

  bool SameAs(const wz_adjust_params& other) const;
  bool operator==(const wz_adjust_params& other) const { return SameAs(other); }

  // What a render depends on (process version normalised); the whole
  // record adds the names.
  dng_digest16 FingerprintOf() const;
  dng_digest16 FingerprintOfAll() const;

  // The painted, gradient and third lists with their masks and the
  // selection; setting them also rebuilds fLocal from them.
  const wz_local_correction_lists& LocalCorrectionLists() const { return fLocalLists; }
  void SetLocalCorrectionLists(wz_local_correction_lists lists);
  // Mode 1 selects a correction: rendering leaves it out of the channels
  // and shows its masks through the roll-over display instead.
  const wz_local_selection& LocalSelection() const { return fLocalLists.Selection(); }
  void SetLocalSelection(const wz_local_selection& selection) { fLocalLists.SetSelection(selection); }
  bool HasLocalSelection() const { return LocalSelection().fMode == 1; }

  // Whether the painted (0) or gradient (1) list holds a correction of the kind.
  bool HasLocalCorrectionOf(int32_t list, int32_t kind) const;
  bool HasLocalCorrectionOf(int32_t kind) const {
    return HasLocalCorrectionOf(0, kind) || HasLocalCorrectionOf(1, kind);
  }

 private:
  void Digest(dng_md5_printer& printer, bool all) const;

  wz_local_correction_lists fLocalLists;
};

// The flat form of one correction: its kinds are the parameters it sets.
wz_local_correction wz_flat_local_correction(const wz_local_correction_record& record);

// An eight-point hue curve at the hue angles 0, 30, 55, 95, 160, 230, 275
// and 330 degrees.
struct wz_hue_curve {
  static constexpr int32_t kPoints = 8;
  double fHue[kPoints] = {};
  double fValue[kPoints] = {};
};
// Both answer whether any of the eight values is not 0.
bool ReadHueCurveFromArray(const int32_t values[8], double scale, wz_hue_curve& curve);
bool ReadHueCurve(const wz_adjust_params& params, int32_t startIndex, double scale, wz_hue_curve& curve);

// Grey-mixer weights over the eight sectors (red, orange, yellow, green,
// aqua, blue, purple, magenta), set from six hue weights (red, yellow,
// green, cyan, blue, magenta).
struct wz_gray_mixer_weights {
  double fWeight[8] = {};
  void SetFromHueWeights(const double hue[6]);
  // Into GrayMixerRed onwards, in hundredths, within GrayMixerRed's range.
  void WriteTo(wz_adjust_params& params) const;
};
