// An image's camera and lens as the lens-profile lookups see them; its
// digest keys the lens-profile caches.
#pragma once

#include "dng/foundation/dng_md5.h"
#include "dng/foundation/dng_string.h"
#include "dng/foundation/dng_types.h"
#include "raw/lens/wz_lens_info.h"

class wz_lens_profile_info;
class wz_negative;

class wz_lens_profile_match_key {
 public:
  dng_utf8_string fExifMake;
  dng_utf8_string fExifModel;
  // The negative's unique camera model name.
  dng_utf8_string fCameraModelName;
  wz_lens_info fLens;
  bool fIsRaw = true;
  real64 fSensorFormatFactor = 0.0;
  dng_digest16 fDigest;
  uint32 fHash = 0;

  bool IsValid() const;
  bool SameRawness(const wz_lens_profile_info& info) const;
  // Hashes, camera texts, matching lenses and rawness; not the sensor
  // format factor nor the full digest.
  bool operator==(const wz_lens_profile_match_key& other) const;
  bool operator!=(const wz_lens_profile_match_key& other) const { return !(*this == other); }

  // An image's key: its EXIF make and model, unique model name, lens and
  // rawness, with the crop factor of its sensor (0 when not known).
  static wz_lens_profile_match_key FromNegative(const wz_negative& negative);

  // From stored settings (the DiduRavaverMatchKey properties); false,
  // leaving the key alone, when what is stored is not a valid key.
  bool Read(const wzs::wz_params_reader& reader);
  // Digest of the camera model name, lens information, ID, name and
  // rawness; the hash its 32-bit fold.
  void ComputeFingerprint();
};
