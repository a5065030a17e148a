/*
 * Derives names, a pixel density and a digest from the stored fields of a profile header.
 * DisplayName feeds IsValid, and GuessMakerFromText serves MakerName. The methods defined here
 * leave the header as it is, so once it is filled they can be called in any order.
 */
#include "raw/lens/wz_lens_profile_info.h"

#include <cmath>

#include "dng/foundation/dng_stream.h"

const char* GuessMakerFromText(const dng_utf8_string& text) {
  if (text.IsEmpty()) return nullptr;
  for (const char* maker : kLensMakerNames) {
    if (text.Contains(maker)) return maker;
  }
  return nullptr;
}

// A profile name of blanks alone trims to nothing without falling back to the pretty names, so the
// last test refuses it.
bool wz_lens_profile_info::IsValid() const {
  return fVersion == 2 && fMake.NotEmpty() && fCameraPrettyName.NotEmpty() && fLensPrettyName.NotEmpty() &&
         fModelKind <= 1 && DisplayName().NotEmpty();
}

dng_utf8_string wz_lens_profile_info::DisplayName() const {
  dng_utf8_string result(fProfileName);
  result.TrimLeadingBlanks();
  result.TrimTrailingBlanks();
  if (fProfileName.IsEmpty()) {
    dng_utf8_string camera(fCameraPrettyName), lens(fLensPrettyName);
    camera.TrimLeadingBlanks();
    camera.TrimTrailingBlanks();
    lens.TrimLeadingBlanks();
    lens.TrimTrailingBlanks();
    if (camera.NotEmpty()) {
      result = camera;
      if (lens.NotEmpty()) {
        result.Append(" - ");
        result.Append(lens.Get());
      }
    } else {
      result = lens;
    }
  }
  return result;
}

real64 wz_lens_profile_info::PixelsPerMillimetre() const {
  return std::hypot(real64(fImageWidth), real64(fImageLength)) * fSensorFormatFactor / std::hypot(24.0, 36.0);
}

dng_utf8_string wz_lens_profile_info::MakerName() const {
  // Lens texts come first, so the lens's maker wins over that of the camera it was profiled on.
  for (const dng_utf8_string* text :
       {&fLensPrettyName, &fLens.fLensName, &fCameraPrettyName, &fUniqueCameraModel, &fMake}) {
    if (const char* maker = GuessMakerFromText(*text)) return dng_utf8_string(maker);
  }
  if (fMake.NotEmpty()) return fMake;
  return dng_utf8_string("Unknown");
}

void wz_lens_profile_info::Fingerprint(dng_stream& stream) const {
  // The digest depends on this order and these widths; changing either changes it for the same
  // header.
  stream.WriteBytes("wz_lens_profile_info", 20);
  wz_lens_fingerprint_text(stream, fAuthor);
  wz_lens_fingerprint_text(stream, fMake);
  wz_lens_fingerprint_text(stream, fModel);
  wz_lens_fingerprint_text(stream, fUniqueCameraModel);
  fLens.Fingerprint(stream);
  stream.WriteUInt8(fIsRaw ? 1 : 0);
  stream.WriteReal64(fSensorFormatFactor);
  wz_lens_fingerprint_text(stream, fCameraPrettyName);
  wz_lens_fingerprint_text(stream, fLensPrettyName);
  wz_lens_fingerprint_text(stream, fProfileName);
  stream.WriteUInt32(fImageWidth);
  stream.WriteUInt32(fImageLength);
  stream.WriteUInt32(fVersion);
  stream.WriteUInt32(fModelKind);
}
