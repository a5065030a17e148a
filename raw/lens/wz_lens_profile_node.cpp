/*
 * Reads, writes, compares and fingerprints the correction models of a lens-profile node. The
 * distortion and vignetting models each hold a common part, which they read and write in the same
 * struct as their own values; lateral chromatic aberration is a set of distortion models, handled
 * plane by plane. Reads build a fresh model and assign it at the end, so a failed read leaves the
 * old one untouched. Fingerprints run from the node down through its models into one stream, so
 * the order of the writes is part of the result.
 */
#include "raw/lens/wz_lens_profile_node.h"

#include <cstdio>
#include <exception>
#include <string>

#include "dng/foundation/dng_exception.h"
#include "dng/foundation/dng_stream.h"
#include "raw/lens/wz_params_reader.h"
#include "raw/lens/wz_params_writer.h"

namespace {

void PutNodeText(dng_stream& stream, const char* text) {
  // Null and empty text both feed one space, so a missing text still leaves a byte in the
  // fingerprint.
  if (text == nullptr || text[0] == 0) {
    stream.WriteBytes(" ", 1);
  } else {
    stream.WriteBytes(text, static_cast<uint32>(std::char_traits<char>::length(text)));
  }
}

void PutNodeVector(dng_stream& stream, const dng_vector& v) {
  if (v.IsEmpty()) stream.WriteBytes(" ", 1);
  for (uint32 i = 0; i < v.Count(); ++i) stream.WriteReal64(v[i]);
}

// A given value, or one space for a value that is not given.
void PutNodeOptionalReal(dng_stream& stream, real64 value) {
  // Zero and −1 both count as not given and feed the same single space.
  if (value > 0.0) {
    stream.WriteReal64(value);
  } else {
    stream.WriteBytes(" ", 1);
  }
}

std::string NumberedKey(const char* prefix, uint32 number) { return prefix + std::to_string(number); }

// An absent key keeps the default; a key that is there must hold a finite
// number, else the whole model does not read (bad format, caught by Read).
bool ReadNodeReal(const wzs::wz_params_reader& reader, const char* key, real64& value) {
  // The result tells callers whether the key was there, which the fisheye fallback and the
  // vignetting check rely on. False never means a bad number, since that throws.
  if (!reader.Exists(key)) return false;
  if (!reader.GetReal(key, value)) dng_throw_bad_format("Unusable number in a lens-profile model");
  return true;
}

// Entries 0..j under prefix1..prefix(j+1), j the last non-zero entry among
// the first n; nothing when all are zero.
void WriteNumbered(wzs::wz_params_writer& writer, const char* prefix, const dng_vector& v, uint32 n) {
  const uint32 k = n < v.Count() ? n : v.Count();
  uint32 count = 0;
  for (uint32 j = 0; j < k; ++j) {
    // Zeros before the last non-zero entry are kept and trailing ones dropped: (0, 0.2, 0) gives a
    // count of 2, so 0 and 0.2 are written under numbers 1 and 2.
    if (v[j] != 0.0) count = j + 1;
  }
  for (uint32 j = 0; j < count; ++j) writer.SetReal(NumberedKey(prefix, j + 1).c_str(), v[j]);
}

void ReadNumbered(const wzs::wz_params_reader& reader, const char* prefix, dng_vector& v, uint32 n) {
  // Entries without a key keep what the vector already holds, which is how trailing zeros left out
  // by WriteNumbered come back in a fresh model.
  for (uint32 j = 0; j < n && j < v.Count(); ++j) ReadNodeReal(reader, NumberedKey(prefix, j + 1).c_str(), v[j]);
}

bool AllZero(const dng_vector& v) {
  for (uint32 i = 0; i < v.Count(); ++i) {
    // The comparison is exact, so even a coefficient of 1e-12 counts as a correction. An empty
    // vector counts as all zero.
    if (v[i] != 0.0) return false;
  }
  return true;
}

}  // namespace

const char* wz_lens_model_kind_name(int32 kind) {
  switch (kind) {
    case kLensModelKindRectilinear: return "PerspectiveModel";
    case kLensModelKindFisheye: return "FisheyeModel";
    default: dng_throw_program_error("Bad lens model kind.");
  }
}

// ---- common values ----------------------------------------------------------

bool wz_lens_profile_common::Read(const wzs::wz_params_reader& reader) {
  try {
    // Starting from a fresh object makes absent keys take the defaults, not the values this object
    // held before.
    wz_lens_profile_common c;
    ReadNodeReal(reader, "ImageXCenter", c.fImageXCenter);
    ReadNodeReal(reader, "ImageYCenter", c.fImageYCenter);
    ReadNodeReal(reader, "FocalLengthX", c.fFocalLengthX);
    ReadNodeReal(reader, "FocalLengthY", c.fFocalLengthY);
    ReadNodeReal(reader, "ResidualMeanError", c.fResidualMeanError);
    ReadNodeReal(reader, "ResidualStandardDeviation", c.fResidualStandardDeviation);
    *this = c;
    return true;
  } catch (...) {
    return false;
  }
}

void wz_lens_profile_common::Write(wzs::wz_params_writer& writer) const {
  auto positive = [&](const char* key, real64 v) {
    if (v > 0.0) {
      writer.SetReal(key, v);
    } else {
      // Removing the key clears any older value in the struct; a later read then gets the default
      // of 0, which again means no focal length.
      writer.Remove(key);
    }
  };
  positive("FocalLengthX", fFocalLengthX);
  positive("FocalLengthY", fFocalLengthY);
  if (fImageXCenter != 0.5 || fImageYCenter != 0.5) {
    writer.SetReal("ImageXCenter", fImageXCenter);
    writer.SetReal("ImageYCenter", fImageYCenter);
  }
  auto measured = [&](const char* key, real64 v) {
    // Zero is a genuine measurement here, unlike for a focal length, so it is written; only a
    // negative value such as the default −1 removes the key.
    if (v >= 0.0) {
      writer.SetReal(key, v);
    } else {
      writer.Remove(key);
    }
  };
  measured("ResidualMeanError", fResidualMeanError);
  measured("ResidualStandardDeviation", fResidualStandardDeviation);
}

void wz_lens_profile_common::Fingerprint(dng_stream& stream) const {
  PutNodeText(stream, "wz_lens_profile_common");
  stream.WriteReal64(fFocalLengthX);
  stream.WriteReal64(fFocalLengthY);
  stream.WriteReal64(fImageXCenter);
  stream.WriteReal64(fImageYCenter);
}

bool wz_lens_profile_common::operator==(const wz_lens_profile_common& o) const {
  // Equality includes the residuals while the fingerprint leaves them out, so two unequal objects
  // can share a fingerprint.
  return fFocalLengthX == o.fFocalLengthX && fFocalLengthY == o.fFocalLengthY && fImageXCenter == o.fImageXCenter &&
         fImageYCenter == o.fImageYCenter && fResidualMeanError == o.fResidualMeanError &&
         fResidualStandardDeviation == o.fResidualStandardDeviation;
}

// ---- distortion ---------------------------------------------------------------

bool wz_lens_distortion_profile::IsValid() const {
  // The counts matter as much as the kind, since other methods index these vectors by fixed
  // positions.
  return (fKind == kLensModelKindRectilinear || fKind == kLensModelKindFisheye) && fScaleFactor > 0.0 &&
         fRadial.Count() == 3 && fTangential.Count() == 2 && fFisheye.Count() == 2;
}

bool wz_lens_distortion_profile::IsNOP() const {
  if (!IsValid()) return true;
  // Only the coefficients of the model's own kind decide. A rectilinear model with non-zero
  // fFisheye entries still counts as no correction, and so does one whose scale factor alone
  // differs from 1.
  if (fKind == kLensModelKindFisheye) return AllZero(fFisheye);
  return AllZero(fRadial) && AllZero(fTangential);
}

bool wz_lens_distortion_profile::Read(const wzs::wz_params_reader& reader, int32 kind) {
  try {
    wz_lens_distortion_profile d;
    // The common read catches its own exceptions, so its result has to be tested here or bad
    // common values would pass as defaults.
    if (!d.fCommon.Read(reader)) return false;
    d.fKind = kind;
    ReadNodeReal(reader, "ScaleFactor", d.fScaleFactor);
    if (kind == kLensModelKindFisheye) {
      for (uint32 i = 1; i <= 2; ++i) {
        // The second key is tried for each coefficient separately, and only when the first is
        // absent. An unusable number under the first key throws and fails the read without trying
        // the second.
        if (!ReadNodeReal(reader, NumberedKey("RadialDistortParam", i).c_str(), d.fFisheye[i - 1])) {
          ReadNodeReal(reader, NumberedKey("FisheyeModelParam", i).c_str(), d.fFisheye[i - 1]);
        }
      }
    } else if (kind == kLensModelKindRectilinear) {
      ReadNumbered(reader, "RadialDistortParam", d.fRadial, 3);
      ReadNumbered(reader, "TangentialDistortParam", d.fTangential, 2);
    } else {
      // Caught just below, so an unknown kind makes the read return false, whereas in Write the
      // same error reaches the caller.
      dng_throw_bad_format("Bad lens model kind");
    }
    *this = d;
    return true;
  } catch (...) {
    return false;
  }
}

void wz_lens_distortion_profile::Write(wzs::wz_params_writer& writer) const {
  // Checked first, so that a model of no known kind leaves the struct as it was.
  if (fKind != kLensModelKindRectilinear && fKind != kLensModelKindFisheye) dng_throw_bad_format("Bad lens model kind");
  fCommon.Write(writer);
  if (fScaleFactor != 1.0 && fScaleFactor > 0.0) {
    writer.SetReal("ScaleFactor", fScaleFactor);
  } else {
    // A factor of 1 is the default that Read supplies, so it needs no key; removing it also clears
    // an older value.
    writer.Remove("ScaleFactor");
  }
  if (fKind == kLensModelKindFisheye) {
    // Fisheye terms go under the key that Read tries first, so the fallback name is read but not
    // written.
    WriteNumbered(writer, "RadialDistortParam", fFisheye, 2);
  } else {
    WriteNumbered(writer, "RadialDistortParam", fRadial, 3);
    if (HasTangential()) WriteNumbered(writer, "TangentialDistortParam", fTangential, 2);
  }
}

void wz_lens_distortion_profile::Fingerprint(dng_stream& stream) const {
  PutNodeText(stream, "wz_lens_distortion_profile");
  // An invalid model adds only its type name, which still marks its place in the stream.
  if (!IsValid()) return;
  fCommon.Fingerprint(stream);
  stream.WriteReal64(fScaleFactor);
  PutNodeVector(stream, fRadial);
  PutNodeVector(stream, fTangential);
  PutNodeVector(stream, fFisheye);
}

bool wz_lens_distortion_profile::operator==(const wz_lens_distortion_profile& o) const {
  return fCommon == o.fCommon && fKind == o.fKind && fScaleFactor == o.fScaleFactor && fRadial == o.fRadial &&
         fTangential == o.fTangential && fFisheye == o.fFisheye;
}

// ---- lateral chromatic aberration -------------------------------------------------

bool wz_lens_lateral_ca_profile::IsValid() const {
  // Exactly three planes are required although the array has room for four; the fourth is not
  // examined.
  return fPlaneCount == 3 && fPlane[0].IsValid() && fPlane[1].IsValid() && fPlane[2].IsValid();
}

bool wz_lens_lateral_ca_profile::IsNOP() const {
  return !IsValid() || (fPlane[0].IsNOP() && fPlane[1].IsNOP() && fPlane[2].IsNOP());
}

bool wz_lens_lateral_ca_profile::ReadPlane(const wzs::wz_params_reader& reader, int32 kind, uint32 plane) {
  // Raised outside the plane's own try block, so a bad plane number reaches the caller, while bad
  // stored data only returns false.
  if (plane >= kMaxPlanes) dng_throw_program_error("Bad plane.");
  if (plane == 0 || plane == 2) kind = kLensModelKindRectilinear;
  return fPlane[plane].Read(reader, kind);
}

void wz_lens_lateral_ca_profile::WritePlane(wzs::wz_params_writer& writer, uint32 plane) const {
  if (plane >= kMaxPlanes) dng_throw_program_error("Bad plane.");
  fPlane[plane].Write(writer);
}

void wz_lens_lateral_ca_profile::Fingerprint(dng_stream& stream) const {
  PutNodeText(stream, "wz_lens_lateral_ca_profile");
  if (!IsValid()) return;
  stream.WriteUInt32(fPlaneCount);
  // The validity test above has fixed the count at 3, so this loop stays inside the array.
  for (uint32 i = 0; i < fPlaneCount; ++i) fPlane[i].Fingerprint(stream);
}

bool wz_lens_lateral_ca_profile::operator==(const wz_lens_lateral_ca_profile& o) const {
  if (fPlaneCount != o.fPlaneCount) return false;
  // Models need not be valid to be compared, so the second bound keeps a count above 4 from
  // running past the array.
  for (uint32 i = 0; i < fPlaneCount && i < kMaxPlanes; ++i) {
    if (fPlane[i] != o.fPlane[i]) return false;
  }
  return true;
}

// ---- vignetting -----------------------------------------------------------------

bool wz_lens_vignetting_profile::IsNOP() const {
  // A valid piecewise gain counts as a correction even when all three coefficients are zero, but a
  // coefficient count other than 3 disables the model whatever the piecewise gain holds.
  return !(fCoefficients.Count() == 3 && (!AllZero(fCoefficients) || fPiecewise.IsValid()));
}

real64 wz_lens_vignetting_profile::EvaluateGain(real64 r) const {
  if (fPiecewise.IsValid()) return fPiecewise.Evaluate(r);
  const real64 r2 = r * r;
  real64 gain = 1.0;
  real64 power = 1.0;
  for (uint32 i = 0; i < fCoefficients.Count() && i < 3; ++i) {
    // Each pass raises the power by r². With coefficients (−0.2, 0.1, 0) and r = 0.5, the gain
    // goes 1, then 0.95, then 0.95625, and the last term adds nothing.
    power *= r2;
    gain += fCoefficients[i] * power;
  }
  return gain;
}

bool wz_lens_vignetting_profile::Read(const wzs::wz_params_reader& reader) {
  try {
    wz_lens_vignetting_profile v;
    if (!v.fCommon.Read(reader)) return false;
    // An absent piecewise gain is fine, but one that is present and unusable fails the whole model
    // instead of falling back to the polynomial.
    if (reader.Exists("VignetteModelPiecewiseParam") &&
        !reader.GetPiecewise("VignetteModelPiecewiseParam", v.fPiecewise)) {
      return false;
    }
    bool any = false;
    for (uint32 i = 0; i < 3; ++i) {
      if (ReadNodeReal(reader, NumberedKey("VignetteModelParam", i + 1).c_str(), v.fCoefficients[i])) any = true;
    }
    if (!any) return false;
    *this = v;
    return true;
  } catch (...) {
    return false;
  }
}

void wz_lens_vignetting_profile::Write(wzs::wz_params_writer& writer) const {
  fCommon.Write(writer);
  if (fPiecewise.IsValid()) {
    writer.SetPiecewise("VignetteModelPiecewiseParam", fPiecewise);
    if (AllZero(fCoefficients)) return;
  }
  WriteNumbered(writer, "VignetteModelParam", fCoefficients, 3);
}

void wz_lens_vignetting_profile::Fingerprint(dng_stream& stream) const {
  PutNodeText(stream, "wz_lens_vignetting_profile");
  // Guards the fixed three-entry loop below; a model with another count adds only its type name.
  if (fCoefficients.Count() != 3) return;
  fCommon.Fingerprint(stream);
  for (uint32 i = 0; i < 3; ++i) stream.WriteReal64(fCoefficients[i]);
  fPiecewise.PutFingerprintData(stream);
}

bool wz_lens_vignetting_profile::operator==(const wz_lens_vignetting_profile& o) const {
  return fCommon == o.fCommon && fCoefficients == o.fCoefficients && fPiecewise == o.fPiecewise;
}

// ---- node ---------------------------------------------------------------------------

void wz_lens_profile_node::Fingerprint(dng_stream& stream) const {
  PutNodeText(stream, "wz_lens_profile_node");
  // The interpolated flag is not fed in, though equality compares it: a stored node and an
  // interpolated one with the same values share a fingerprint yet are unequal.
  PutNodeOptionalReal(stream, fFocalLength);
  PutNodeOptionalReal(stream, fFocusDistance);
  PutNodeOptionalReal(stream, fApertureValue);
  fDistortion.Fingerprint(stream);
  fVignetting.Fingerprint(stream);
  fLateralCA.Fingerprint(stream);
}

bool wz_lens_profile_node::operator==(const wz_lens_profile_node& o) const {
  return fInterpolated == o.fInterpolated && fFocalLength == o.fFocalLength && fFocusDistance == o.fFocusDistance &&
         fApertureValue == o.fApertureValue && fDistortion == o.fDistortion && fVignetting == o.fVignetting &&
         fLateralCA == o.fLateralCA;
}
