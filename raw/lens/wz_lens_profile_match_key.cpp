/*
 * Fills a key from stored settings, checks it, and derives the digest and hash used to compare it.
 * Read works on a local key, where validation and then the fingerprint come before the copy into
 * the object. Code that sets hashed fields directly has to call ComputeFingerprint before
 * comparing, since equality tests the stored hash.
 */
#include "raw/lens/wz_lens_profile_match_key.h"

#include "raw/lens/wz_lens_profile_info.h"
#include "raw/lens/wz_params_reader.h"

bool wz_lens_profile_match_key::IsValid() const {
  // A raw key can do without EXIF make and model; a non-raw key needs both.
  return fCameraModelName.NotEmpty() && (fIsRaw || (fExifMake.NotEmpty() && fExifModel.NotEmpty()));
}

bool wz_lens_profile_match_key::SameRawness(const wz_lens_profile_info& info) const { return fIsRaw == info.fIsRaw; }

bool wz_lens_profile_match_key::operator==(const wz_lens_profile_match_key& o) const {
  // Unequal hashes reject cheaply; the field tests settle keys whose 32-bit folds collide.
  return fHash == o.fHash && fExifMake == o.fExifMake && fExifModel == o.fExifModel &&
         fCameraModelName == o.fCameraModelName && fLens.Matches(o.fLens) && fIsRaw == o.fIsRaw;
}

bool wz_lens_profile_match_key::Read(const wzs::wz_params_reader& reader) {
  try {
    wz_lens_profile_match_key key;
    reader.GetString("DiduRavaverMatchKeyCameraModelName", key.fCameraModelName);
    reader.GetString("DiduRavaverMatchKeyExifMake", key.fExifMake);
    reader.GetString("DiduRavaverMatchKeyExifModel", key.fExifModel);
    key.fLens.Read(reader, kLensInfoMatchKeyKeys);
    reader.GetBool("DiduRavaverMatchKeyIsRaw", key.fIsRaw);
    reader.GetReal("DiduRavaverMatchKeySensorFormatFactor", key.fSensorFormatFactor);
    if (!key.IsValid()) return false;
    // Runs after the last field is read, because the digest covers their final values.
    key.ComputeFingerprint();
    *this = key;
    return true;
  } catch (...) {
    return false;
  }
}

void wz_lens_profile_match_key::ComputeFingerprint() {
  dng_md5_printer_stream stream;
  // Fixes the byte order, so the reals hash alike on every host.
  stream.SetLittleEndian();
  if (fCameraModelName.NotEmpty()) stream.WriteBytes(fCameraModelName.Get(), fCameraModelName.Length());
  for (const dng_unsigned_rational& r : fLens.fLensInfo) stream.WriteReal64(r.AsReal64());
  if (fLens.fLensID.NotEmpty()) stream.WriteBytes(fLens.fLensID.Get(), fLens.fLensID.Length());
  if (fLens.fLensName.NotEmpty()) stream.WriteBytes(fLens.fLensName.Get(), fLens.fLensName.Length());
  stream.WriteUInt8(fIsRaw ? 1 : 0);
  stream.Flush();
  fDigest = stream.Result();
  fHash = fDigest.FoldTo32();
}
