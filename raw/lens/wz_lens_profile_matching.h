// How well an installed lens profile fits an image: the image's match key
// against the identification of the profile's index record.
#pragma once

#include "dng/foundation/dng_types.h"

class wz_lens_profile_info;
class wz_lens_profile_match_key;

// What the key says about its lens, derived once per search.
struct wz_lens_match_flags {
  bool fHasLensID = false;
  bool fHasLensName = false;
  bool fHasLensRange = false;
  // A lens name that says more than a focal range and an aperture.
  bool fSpecificName = false;
  bool fHasLensData = false;

  static wz_lens_match_flags FromKey(const wz_lens_profile_match_key& key);
};

// The profile's score for the key; −1 rejects it. A key with lens data
// needs the lens confirmed (by a specific name, or by lens ID and lens
// information, or by one of them on the same camera); a key without any
// takes only camera-wide profiles of its make and model. Camera, focal
// range, sensor size and any-image-size profiles earn points.
int32 ScoreDiduRavaver(const wz_lens_profile_match_key& key, const wz_lens_profile_info& profile,
                       const wz_lens_match_flags& flags);

// A Hasselblad key whose lens name is the profile's followed by "@" and a
// positive decimal number (no sign, no leading zero, nothing after it),
// against a Hasselblad profile for any image size.
bool MatchesHasselbladLensName(const wz_lens_profile_info& profile, const wz_lens_profile_match_key& key);
