// One camera colour profile: how camera values map to XYZ D50 under one or
// two calibration illuminants, with optional hue/saturation maps, a look
// table, a tone curve and descriptive texts; identified by name and an MD5
// fingerprint of its colour data.
#pragma once

#include <memory>

#include "dng/foundation/dng_hue_sat_map.h"
#include "dng/foundation/dng_matrix.h"
#include "dng/foundation/dng_md5.h"
#include "dng/foundation/dng_rational.h"
#include "dng/foundation/dng_string.h"
#include "dng/foundation/dng_tone_curve.h"
#include "dng/foundation/dng_types.h"
#include "dng/foundation/dng_xy_coordinate.h"

class dng_camera_profile_tags;
class dng_stream;

// EXIF LightSource code to kelvin; 0 for unknown codes.
uint32 dng_illuminant_temperature(uint32 light);

// Scales the colour matrix so that D50 maps to at most 1 (when it is off by
// more than 1 %), then rounds entries to 1/10000.
void dng_normalize_color_matrix(dng_matrix& m);
// Makes camera white map exactly onto D50.
void dng_normalize_forward_matrix(dng_matrix& m);
// Camera white lands within 0.01 of D50 in each component; empty is valid.
bool dng_forward_matrix_maps_white(const dng_matrix& m);

// "Camera Standard v2 beta 3" -> "Camera Standard", 193.
void dng_parse_profile_name_version(const dng_utf8_string& name, dng_utf8_string& baseName, int32& version);

// Reads a map of the given divisions (vals 0 counts as 1) in the stream's
// byte order; with skipSat0 the zero-saturation entries are not in the data.
void dng_read_hue_sat_deltas(dng_stream& stream, dng_hue_sat_map& map, uint32 hues, uint32 sats, uint32 vals,
                             bool skipSat0);

class dng_camera_profile {
 public:
  dng_camera_profile() = default;
  virtual ~dng_camera_profile() = default;
  dng_camera_profile(const dng_camera_profile&) = default;
  dng_camera_profile& operator=(const dng_camera_profile&) = default;

  void SetName(const char* name) {
    fName.Set(name);
    ClearFingerprint();
  }
  const dng_utf8_string& Name() const { return fName; }
  bool NameIsEmbedded() const { return HasEmbeddedName(); }
  bool HasEmbeddedName() const { return fName.Matches("Embedded", true); }

  void SetCalibrationIlluminant1(uint32 light) {
    fCalibrationIlluminant1 = light;
    ClearFingerprint();
  }
  void SetCalibrationIlluminant2(uint32 light) {
    fCalibrationIlluminant2 = light;
    ClearFingerprint();
  }
  uint32 CalibrationIlluminant1() const { return fCalibrationIlluminant1; }
  uint32 CalibrationIlluminant2() const { return fCalibrationIlluminant2; }
  real64 CalibrationTemperature1() const { return dng_illuminant_temperature(fCalibrationIlluminant1); }
  real64 CalibrationTemperature2() const { return dng_illuminant_temperature(fCalibrationIlluminant2); }

  void SetColorMatrix1(const dng_matrix& m);
  void SetColorMatrix2(const dng_matrix& m);
  void SetForwardMatrix1(const dng_matrix& m);
  void SetForwardMatrix2(const dng_matrix& m);
  void SetReductionMatrix1(const dng_matrix& m);
  void SetReductionMatrix2(const dng_matrix& m);
  const dng_matrix& ColorMatrix1() const { return fColorMatrix1; }
  const dng_matrix& ColorMatrix2() const { return fColorMatrix2; }
  const dng_matrix& ForwardMatrix1() const { return fForwardMatrix1; }
  const dng_matrix& ForwardMatrix2() const { return fForwardMatrix2; }
  const dng_matrix& ReductionMatrix1() const { return fReductionMatrix1; }
  const dng_matrix& ReductionMatrix2() const { return fReductionMatrix2; }

  // Colour matrix 2 has 3 columns and as many rows as colour matrix 1.
  bool HasSecondColorMatrix() const;

  void SetCopyright(const char* copyright) {
    fCopyright.Set(copyright);
    ClearFingerprint();
  }
  const dng_utf8_string& Copyright() const { return fCopyright; }

  void SetEmbedPolicy(uint32 policy) { fEmbedPolicy = policy; }
  uint32 EmbedPolicy() const { return fEmbedPolicy; }
  bool MayEmbed() const { return fWasReadFromDNG || fEmbedPolicy == 0 || fEmbedPolicy == 1 || fEmbedPolicy == 3; }

  dng_hue_sat_map& HueSatDeltas1() { return fHueSatDeltas1; }
  const dng_hue_sat_map& HueSatDeltas1() const { return fHueSatDeltas1; }
  dng_hue_sat_map& HueSatDeltas2() { return fHueSatDeltas2; }
  const dng_hue_sat_map& HueSatDeltas2() const { return fHueSatDeltas2; }
  void SetHueSatDeltas1(const dng_hue_sat_map& map) {
    fHueSatDeltas1 = map;
    ClearFingerprint();
  }
  void SetHueSatDeltas2(const dng_hue_sat_map& map) {
    fHueSatDeltas2 = map;
    ClearFingerprint();
  }
  void SetHueSatMapEncoding(uint32 encoding) { fHueSatMapEncoding = encoding; }
  uint32 HueSatMapEncoding() const { return fHueSatMapEncoding; }
  bool HasHueSatDeltas() const { return fHueSatDeltas1.IsValid(); }

  dng_hue_sat_map& LookTable() { return fLookTable; }
  const dng_hue_sat_map& LookTable() const { return fLookTable; }
  void SetLookTable(const dng_hue_sat_map& table) {
    fLookTable = table;
    ClearFingerprint();
  }
  void SetLookTableEncoding(uint32 encoding) { fLookTableEncoding = encoding; }
  uint32 LookTableEncoding() const { return fLookTableEncoding; }

  // Stored as a multiple of 1/100.
  void SetBaselineExposureOffset(real64 offset);
  const dng_signed_rational& BaselineExposureOffset() const { return fBaselineExposureOffset; }

  void SetDefaultBlackRender(uint32 value) { fDefaultBlackRender = value; }
  uint32 DefaultBlackRender() const { return fDefaultBlackRender; }

  void SetToneCurve(const dng_tone_curve_points& curve) {
    fToneCurve = curve;
    ClearFingerprint();
  }
  const dng_tone_curve_points& ToneCurve() const { return fToneCurve; }

  void SetProfileCalibrationSignature(const char* signature) { fProfileCalibrationSignature.Set(signature); }
  const dng_utf8_string& ProfileCalibrationSignature() const { return fProfileCalibrationSignature; }
  void SetUniqueCameraModelRestriction(const char* model) { fUniqueCameraModelRestriction.Set(model); }
  const dng_utf8_string& UniqueCameraModelRestriction() const { return fUniqueCameraModelRestriction; }

  void SetWasReadFromDNG(bool state = true) { fWasReadFromDNG = state; }
  bool WasReadFromDNG() const { return fWasReadFromDNG; }
  void SetWasReadFromDisk(bool state = true) { fWasReadFromDisk = state; }
  bool WasReadFromDisk() const { return fWasReadFromDisk; }
  void SetWasBuiltinMatrix(bool state = true) { fWasBuiltinMatrix = state; }
  bool WasBuiltinMatrix() const { return fWasBuiltinMatrix; }
  void SetWasStubbed(bool state = true) { fWasStubbed = state; }
  bool WasStubbed() const { return fWasStubbed; }

  // Computed on demand; all zero means not yet computed.
  const dng_digest16& Fingerprint() const;
  void ClearFingerprint() { fFingerprint = dng_digest16(); }

  bool IsValid(uint32 channels) const;
  bool SameColorData(const dng_camera_profile& other) const;

  // Reads the profile from parsed tags; errors while reading the map, look
  // table and tone curve data propagate.
  void LoadFromTags(dng_stream& stream, const dng_camera_profile_tags& tags);
  // A stand-alone profile at the stream's position; false on any error.
  bool ParseExtended(dng_stream& stream);

  // Three-colour matrices become four-colour ones, the second green taking
  // the first green's response. Program error unless IsValid(3).
  virtual void ExpandToFourColors();

  // The maps blended for the white's colour temperature; none when
  // HueSatDeltas1 is not valid.
  std::unique_ptr<dng_hue_sat_map> BlendedHueSatMap(const dng_xy_coordinate& white) const;

  // The weight of the first map for a white of temperature t.
  real64 HueSatMapWeight1(real64 temperature) const;

 protected:
  void CalculateFingerprint() const;

  dng_utf8_string fName;
  uint32 fCalibrationIlluminant1 = 0;
  uint32 fCalibrationIlluminant2 = 0;
  dng_matrix fColorMatrix1;
  dng_matrix fColorMatrix2;
  dng_matrix fForwardMatrix1;
  dng_matrix fForwardMatrix2;
  dng_matrix fReductionMatrix1;
  dng_matrix fReductionMatrix2;
  mutable dng_digest16 fFingerprint;
  dng_utf8_string fCopyright;
  uint32 fEmbedPolicy = 0;
  dng_hue_sat_map fHueSatDeltas1;
  dng_hue_sat_map fHueSatDeltas2;
  uint32 fHueSatMapEncoding = 0;
  dng_hue_sat_map fLookTable;
  uint32 fLookTableEncoding = 0;
  dng_signed_rational fBaselineExposureOffset{0, 100};
  uint32 fDefaultBlackRender = 0;
  dng_tone_curve_points fToneCurve = InvalidCurve();
  dng_utf8_string fProfileCalibrationSignature;
  dng_utf8_string fUniqueCameraModelRestriction;
  bool fWasReadFromDNG = false;
  bool fWasReadFromDisk = false;
  bool fWasBuiltinMatrix = false;
  bool fWasStubbed = false;

 private:
  static dng_tone_curve_points InvalidCurve() {
    dng_tone_curve_points curve;
    curve.SetInvalid();
    return curve;
  }
};
