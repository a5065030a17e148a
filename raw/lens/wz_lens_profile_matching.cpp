/*
 * Scores one lens profile against an image's key, with −1 for a rejected profile. The flags made
 * from the key say which lens facts it carries, and the scorer uses them to decide which facts
 * have to agree. Lens evidence is added up first, then conflicting profiles are dropped, and last
 * come small points that rank the remaining ones.
 */
#include "raw/lens/wz_lens_profile_matching.h"

#include <cstring>

#include "raw/lens/wz_lens_profile_info.h"
#include "raw/lens/wz_lens_profile_match_key.h"

wz_lens_match_flags wz_lens_match_flags::FromKey(const wz_lens_profile_match_key& key) {
  wz_lens_match_flags flags;
  flags.fHasLensID = key.fLens.fLensID.NotEmpty();
  flags.fHasLensName = key.fLens.fLensName.NotEmpty();
  flags.fHasLensRange = key.fLens.HasFocalRange();
  flags.fSpecificName = flags.fHasLensName && !key.fLens.IsGenericName();
  flags.fHasLensData = flags.fHasLensID || flags.fHasLensName || flags.fHasLensRange;
  return flags;
}

bool MatchesHasselbladLensName(const wz_lens_profile_info& profile, const wz_lens_profile_match_key& key) {
  if (!key.fExifMake.Matches("Hasselblad") || !profile.fMake.Matches("Hasselblad") || !profile.HasNoImageSize())
    return false;
  // This test has to precede the pointer step below: it ensures the key's name is at least as long
  // as the profile's, so the step stays inside the text.
  if (!key.fLens.fLensName.StartsWith(profile.fLens.fLensName.Get())) return false;
  // What follows must print back the same as "@" and the number it reads.
  const char* rest = key.fLens.fLensName.Get() + std::strlen(profile.fLens.fLensName.Get());
  // The tests stop at the first failure, so rest[1] is read only after an '@' and is at worst the
  // terminator.
  if (rest[0] != '@' || rest[1] < '1' || rest[1] > '9') return false;
  uint64 value = 0;
  const char* p = rest + 1;
  for (; *p >= '0' && *p <= '9'; ++p) {
    value = value * 10 + uint64(*p - '0');
    // Checked after each digit, so the sum cannot overflow however long the text is: 2147483647
    // passes, 2147483648 does not.
    if (value > 0x7FFFFFFF) return false;
  }
  return *p == 0;
}

namespace {

bool SameCamera(const wz_lens_profile_match_key& key, const wz_lens_profile_info& profile) {
  return key.fExifMake.Matches(profile.fMake.Get()) && key.fExifModel.Matches(profile.fModel.Get());
}

}  // namespace

int32 ScoreDiduRavaver(const wz_lens_profile_match_key& key, const wz_lens_profile_info& profile,
                       const wz_lens_match_flags& flags) {
  if (!key.SameRawness(profile)) return -1;
  int32 score = 0;
  bool nameMatched = false, idMatched = false, rangeMatched = false;
  if ((flags.fHasLensName && key.fLens.fLensName == profile.fLens.fLensName) ||
      MatchesHasselbladLensName(profile, key)) {
    score = 100;
    nameMatched = true;
  }
  if (flags.fHasLensRange && key.fLens.SameLensInfo(profile.fLens)) {
    score += 10;
    rangeMatched = true;
  }
  if (flags.fHasLensID && key.fLens.SharesLensID(profile.fLens)) {
    score += 10;
    idMatched = true;
  }
  const dng_utf8_string maker = profile.MakerName();

  if (flags.fHasLensData) {
    if (score <= 0) return -1;
    // Whatever the key does say has to agree, so a matching name cannot outweigh a wrong ID or
    // range. A generic name is exempt and may differ.
    if (flags.fHasLensID && !idMatched) return -1;
    if (flags.fSpecificName && !nameMatched) return -1;
    if (flags.fHasLensRange && !rangeMatched) return -1;
    // A key with only a lens ID scores 10 here but is not confirmed, so it also needs the same
    // camera. A generic name that matches alone scores 100 and is still rejected below.
    const bool confirmed = (flags.fSpecificName && nameMatched) || (idMatched && rangeMatched);
    if (!confirmed) {
      const bool sameUniqueModel = key.fIsRaw && key.fCameraModelName.NotEmpty() &&
                                   profile.fUniqueCameraModel.NotEmpty() &&
                                   key.fCameraModelName == profile.fUniqueCameraModel;
      if (!sameUniqueModel && !SameCamera(key, profile)) return -1;
      if (!idMatched && !rangeMatched) return -1;
    }
  }

  // From here at most 8 points are added, fewer than the 10 for an ID or range, so they only rank
  // profiles with equal lens evidence. The highest total is 100 + 10 + 10 + 8 = 128.
  if (key.fExifMake.StartsWith(maker.Get())) ++score;
  if (key.fExifMake == profile.fMake) ++score;
  if (key.fExifModel == profile.fModel) ++score;
  if (key.fCameraModelName == profile.fUniqueCameraModel) ++score;

  if (!flags.fHasLensData) {
    if (key.fIsRaw && key.fCameraModelName.NotEmpty() && profile.fUniqueCameraModel.NotEmpty() &&
        key.fCameraModelName != profile.fUniqueCameraModel)
      return -1;
    if (!SameCamera(key, profile)) return -1;
    if (profile.fLens.fLensID.NotEmpty() || profile.fLens.fLensName.NotEmpty() || profile.fLens.HasFocalRange())
      return -1;
  }

  if (flags.fHasLensRange && key.fLens.SameFocalRange(profile.fLens)) ++score;
  // Allows 4 percent of slack: a profile factor of 1.5 gives a limit of 1.44, so a key of 1.45
  // earns the point and one of 1.4 does not. Unknown factors of 0 earn nothing.
  if (key.fSensorFormatFactor > 0 && profile.fSensorFormatFactor > 0 &&
      profile.fSensorFormatFactor * 0.96 < key.fSensorFormatFactor)
    ++score;
  if (profile.HasNoImageSize()) score += 2;
  return score;
}
