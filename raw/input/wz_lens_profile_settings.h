// The lens-profile part of an image's development settings: how the profile
// is chosen (the user's stored default for the camera and lens, the
// automatic choice, or a custom pick), the distortion, chromatic-aberration
// and vignetting amounts, and how the choice is stored, fingerprinted and
// re-resolved when an image is opened. The settings hold it; the lens
// corrections, which come later in the engine, implement its operations.
#pragma once

#include <memory>

#include "dng/foundation/dng_types.h"
#include "raw/input/wz_lens_profile_id.h"

class dng_md5_printer;
class wz_lens_profile;
class wz_lens_profile_match_key;
class wz_negative;
namespace wzs {
class wz_params_reader;
class wz_params_writer;
}  // namespace wzs

// The settings names of the amounts 0, 1 and 2 (distortion, chromatic
// aberration, vignetting); null for any other index.
const char* DiduRavaverScaleName(int32 index);
// True for 0..2; otherwise the program error "index out of range".
bool CheckDiduRavaverScaleIndex(int32 index);
// An amount is 0..200 (a negative one is not); an index outside 0..2 is the
// program error "index out of range".
bool IsValidDiduRavaverScale(int32 index, int32 value);

class wz_lens_profile_params {
 public:
  static constexpr int32 kDefaultAmount = 100;

  wz_lens_profile_id fId;
  // Percentages: distortion, chromatic aberration, vignetting.
  int32 fAmount[3] = {kDefaultAmount, kDefaultAmount, kDefaultAmount};

  bool operator==(const wz_lens_profile_params& other) const;
  bool operator!=(const wz_lens_profile_params& other) const { return !(*this == other); }
  void Reset();
  bool IsScaleValid(int32 index) const { return IsValidDiduRavaverScale(index, fAmount[index]); }

  // False, changing nothing, without a profile name.
  bool ReadId(const wzs::wz_params_reader& reader);
  static void WriteId(wzs::wz_params_writer& writer, const wz_lens_profile_id& id);
  // Needs a profile name; out-of-range amounts are ignored (100 stays).
  bool Read(const wzs::wz_params_reader& reader);
  // With the installed profile's complete id when the catalogue knows it;
  // out-of-range amounts are removed.
  void Write(wzs::wz_params_writer& writer) const;
  void Fingerprint(dng_md5_printer& printer) const;
};

class wz_lens_profile_settings {
 public:
  static constexpr int32 kNotSet = -1;
  static constexpr int32 kLensDefaults = 0;
  static constexpr int32 kAuto = 1;
  static constexpr int32 kCustom = 2;

  int32 fSetup = kLensDefaults;
  wz_lens_profile_params fResolved;
  // In force only while the setup is Custom.
  wz_lens_profile_params fCustom;

  const wz_lens_profile_params& Active() const { return fSetup == kCustom ? fCustom : fResolved; }
  int32 DistortionScale() const { return Active().fAmount[0]; }
  int32 ChromaticAberrationScale() const { return Active().fAmount[1]; }
  int32 VignettingScale() const { return Active().fAmount[2]; }

  bool operator==(const wz_lens_profile_settings& other) const;
  bool operator!=(const wz_lens_profile_settings& other) const { return !(*this == other); }
  void SetDefault() { *this = wz_lens_profile_settings(); }
  // What the adjustment settings' reset gives: not set.
  void Reset();

  // The active profile, of the negative's rawness, or null; never throws.
  std::unique_ptr<wz_lens_profile> FindProfile(const wz_negative& negative) const;
  // The catalogue knows the active id.
  bool CanResolve() const;
  void Fingerprint(dng_md5_printer& printer) const;

  // False, changing nothing, without one of the three setup texts.
  bool Read(const wzs::wz_params_reader& reader);
  // A setup outside 0..2 only removes "DiduRavaverSetup".
  void Write(wzs::wz_params_writer& writer) const;

  bool ResolveAuto(const wz_lens_profile_match_key& key);
  bool ResolveFromDefaults(const wz_lens_profile_match_key& key, bool allowAuto, bool& foundDefault,
                           bool& paramsFromDefault);
  // Whether the settings changed.
  bool Resolve(const wz_lens_profile_match_key& key);
  // When settings are applied to an opened image: resolves them, and freezes
  // LensDefaults or Auto settings that a fresh resolution would change as
  // Custom with their current profile and amounts.
  void UpdateForNegative(const wz_negative* negative, bool enabled);
};
