// A user's stored choice of lens profile and amounts for one camera and
// lens, as one "LensDefault_*.xmp" file in the lens-profile defaults folder.
#pragma once

#include "raw/input/wz_lens_profile_settings.h"
#include "raw/lens/wz_lens_profile_match_key.h"

class wz_lens_profile_default {
 public:
  wz_lens_profile_match_key fKey;
  wz_lens_profile_params fParams;

  bool operator==(const wz_lens_profile_default& other) const { return fKey == other.fKey && fParams == other.fParams; }
  // A valid key and params with a profile name; false, changing nothing,
  // otherwise.
  bool Read(const wzs::wz_params_reader& reader);
};
