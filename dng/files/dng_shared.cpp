/*
 * Turns TIFF and DNG directory entries into the fields of dng_shared, then repairs and checks
 * them. ParseTag is fed one entry at a time and routes it to the main-directory or EXIF switch;
 * entries neither switch names go on to the camera-profile tags if they came from the main
 * directory. Large blocks are noted as a count and offset, while small values are read from the
 * stream at once. After the last entry, PostParse fills in defaults and settles conflicts, and
 * IsValidDNG then judges the result, so the three steps must run in that order.
 */
#include "dng/files/dng_shared.h"

#include <algorithm>

#include "dng/files/dng_tag_codes.h"
#include "dng/foundation/dng_exception.h"
#include "dng/foundation/dng_tag_types.h"
#include "dng/foundation/dng_stream.h"
#include "dng/foundation/dng_tag_fields.h"

namespace {

// Type and count are checked before any byte is read, so a malformed entry leaves the digest as it
// was and reports the tag as not handled.
bool ParseDigest(dng_stream& stream, uint32 type, uint32 count, dng_digest16& digest) {
  if (type != ttByte || count != 16) return false;
  stream.ReadBytes(digest.data, 16);
  return true;
}

// Uses the exception from dng_matrix_invert as the answer and discards the inverse. Exceptions of
// other types still reach the caller.
bool Invertible(const dng_matrix& m) {
  try {
    dng_matrix_invert(m);
    return true;
  } catch (const dng_exception&) {
    return false;
  }
}

}  // namespace

bool dng_shared::ParseTag(dng_stream& stream, dng_exif& exif, uint32 parentCode, bool, uint32 tagCode, uint32 tagType,
                          uint32 tagCount, uint64 tagOffset, int64) {
  // A main-directory tag that ParseIFD0Tag refuses gets a second try as an EXIF tag, so a maker
  // note or interoperability pointer found in the main directory is accepted too. Entries from
  // directories other than these two return false.
  if (parentCode == 0 && ParseIFD0Tag(stream, exif, parentCode, tagCode, tagType, tagCount, tagOffset)) return true;
  if (parentCode == 0 || parentCode == tcExifIFD) {
    return ParseExifTag(stream, exif, parentCode, tagCode, tagType, tagCount, tagOffset);
  }
  return false;
}

// Values are read from the stream's current position, so the caller must have placed it at the
// tag's data. A false return means the tag is unknown or its type, count or plane count does not
// fit; ParseTag then offers it to ParseExifTag.
bool dng_shared::ParseIFD0Tag(dng_stream& stream, dng_exif&, uint32 parentCode, uint32 tagCode, uint32 tagType,
                              uint32 tagCount, uint64 tagOffset) {
  // The plane count is sampled on entry and gives the matrix tags their shape. Those tags are
  // refused while it is below 2, so the tag that establishes the count has to be parsed before
  // them.
  const uint32 n = fCameraProfile.fColorPlanes;
  const bool color = n >= 2;
  switch (tagCode) {
    case tcXMP:
      fXMPCount = tagCount;
      fXMPOffset = tagCount ? tagOffset : 0;
      return true;
    case tcKodakPrivateIFD: fKodakDCRPrivateIFD = stream.ReadTagValueAsUInt32(tagType); return true;
    case tcIPTC: {
      // The count is in units of the tag's type, so it is converted to bytes: 10 LONGs become 40.
      // The product is taken in 64 bits, and a size that does not fit the 32-bit field is stored
      // as an absent block, with zero count and offset.
      const uint64 bytes = uint64(tagCount) * tiff_type_size(tagType);
      fIPTC_NAA_Count = bytes > 0xFFFFFFFFu ? 0 : static_cast<uint32>(bytes);
      fIPTC_NAA_Offset = fIPTC_NAA_Count ? tagOffset : 0;
      return true;
    }
    case tcExifIFD: fExifIFD = stream.ReadTagValueAsUInt32(tagType); return true;
    case tcGPSInfo: fGPSInfo = stream.ReadTagValueAsUInt32(tagType); return true;
    case tcKodakKDCPrivateIFD: fKodakKDCPrivateIFD = stream.ReadTagValueAsUInt32(tagType); return true;
    case tcDNGVersion:
    case tcDNGBackwardVersion: {
      uint32 v = 0;
      // Packs the bytes with the first one most significant, so 1, 4, 0, 0 becomes 0x01040000.
      // Missing bytes count as zero, and bytes past the fourth are ignored.
      for (int i = 0; i < 4; ++i) v = (v << 8) | (i < int(tagCount) ? stream.ReadUInt8() : 0);
      (tagCode == tcDNGVersion ? fDNGVersion : fDNGBackwardVersion) = v;
      return true;
    }
    case tcUniqueCameraModel: dng_parse_string_tag(stream, tagCount, fUniqueCameraModel, true); return true;
    case tcLocalizedCameraModel: dng_parse_string_tag(stream, tagCount, fLocalizedCameraModel, true); return true;
    case tcCameraCalibration1:
    case tcCameraCalibration2:
      if (!color) return false;
      return dng_parse_matrix_tag(stream, tagType, tagCount, n, n,
                                  tagCode == tcCameraCalibration1 ? fCameraCalibration1 : fCameraCalibration2);
    case tcAnalogBalance:
    case tcAsShotNeutral: {
      // With no DNG version and no plane count seen so far, the vector's own length supplies the
      // count, capped at 4: three values give 3 planes. A count that is already set is left alone.
      if (fDNGVersion == 0 && fCameraProfile.fColorPlanes == 0) {
        fCameraProfile.fColorPlanes = std::min<uint32>(tagCount, 4);
      }
      // Read again because the lines above may just have changed it; n still holds the value from
      // entry.
      const uint32 planes = fCameraProfile.fColorPlanes;
      if (planes < 2) return false;
      return dng_parse_vector_tag(stream, tagType, tagCount, planes,
                                  tagCode == tcAnalogBalance ? fAnalogBalance : fAsShotNeutral);
    }
    case tcAsShotWhiteXY:
      if (!color || tagCount != 2) return false;
      fAsShotWhiteXY.x = stream.ReadTagValueAsReal64(tagType);
      fAsShotWhiteXY.y = stream.ReadTagValueAsReal64(tagType);
      return true;
    case tcBaselineExposure:
      fBaselineExposure = stream.ReadTagValueAsSRational(tagType);
      fHasBaselineExposure = true;
      return true;
    case tcBaselineNoise: fBaselineNoise = stream.ReadTagValueAsURational(tagType); return true;
    case tcBaselineSharpness: fBaselineSharpness = stream.ReadTagValueAsURational(tagType); return true;
    case tcLinearResponseLimit: fLinearResponseLimit = stream.ReadTagValueAsURational(tagType); return true;
    case tcShadowScale:
      fShadowScale = stream.ReadTagValueAsURational(tagType);
      fHasShadowScale = true;
      return true;
    case tcDNGPrivateData:
      fDNGPrivateDataCount = tagCount;
      fDNGPrivateDataOffset = tagOffset;
      return true;
    case tcMakerNoteSafety: fMakerNoteSafety = stream.ReadTagValueAsUInt32(tagType); return true;
    case tcRawDataUniqueID: return ParseDigest(stream, tagType, tagCount, fRawDataUniqueID);
    case tcOriginalRawFileName: dng_parse_string_tag(stream, tagCount, fOriginalRawFileName, false); return true;
    case tcOriginalRawFileData:
      fOriginalRawFileDataCount = tagCount;
      fOriginalRawFileDataOffset = tagOffset;
      return true;
    case tcAsShotICCProfile:
      fAsShotICCProfileCount = tagCount;
      fAsShotICCProfileOffset = tagOffset;
      return true;
    case tcCurrentICCProfile:
      fCurrentICCProfileCount = tagCount;
      fCurrentICCProfileOffset = tagOffset;
      return true;
    case tcAsShotPreProfileMatrix:
    case tcCurrentPreProfileMatrix: {
      if (!color) return false;
      // The matrix may map to three rows or to one row per plane, and the count decides. With four
      // planes, 12 values give 3 by 4 and 16 give 4 by 4; with three planes both readings are the
      // same.
      const uint32 rows = tagCount == 3 * n ? 3 : n;
      return dng_parse_matrix_tag(
          stream, tagType, tagCount, rows, n,
          tagCode == tcAsShotPreProfileMatrix ? fAsShotPreProfileMatrix : fCurrentPreProfileMatrix);
    }
    case tcColorimetricReference: fColorimetricReference = stream.ReadTagValueAsUInt32(tagType); return true;
    case tcCameraCalibrationSignature:
      dng_parse_string_tag(stream, tagCount, fCameraCalibrationSignature, false);
      return true;
    case tcExtraCameraProfiles: {
      // The list is bounded by the offsets actually present in the stream.
      const uint32 size = std::max<uint32>(tiff_type_size(tagType), 1);
      // Caps the declared count by what the stream can hold: with 20 bytes left after tagOffset
      // and 4-byte offsets, at most 5 are read. The length test keeps the unsigned subtraction
      // from wrapping, and the minimum size of 1 above prevents a division by zero.
      const uint64 present = stream.Length() > tagOffset ? (stream.Length() - tagOffset) / size : 0;
      const uint32 count = static_cast<uint32>(std::min<uint64>(tagCount, present));
      fExtraCameraProfiles.clear();
      // Limits the memory reserved up front; the vector can still grow past 1024 profiles.
      fExtraCameraProfiles.reserve(std::min<uint32>(count, 1024));
      for (uint32 i = 0; i < count; ++i) {
        // Parsing a profile moves the stream, so each round seeks back to its own entry in the
        // offset list.
        stream.SeekForRead(tagOffset + uint64(size) * i);
        const uint32 offset = stream.ReadTagValueAsUInt32(tagType);
        // An offset past the end drops that profile alone, as does a failed ParseExtended; the
        // rest of the list is still read.
        if (offset >= stream.Length()) continue;
        dng_camera_profile_tags profile;
        stream.SeekForRead(offset);
        if (profile.ParseExtended(stream)) fExtraCameraProfiles.push_back(profile);
      }
      return true;
    }
    case tcAsShotProfileName: dng_parse_string_tag(stream, tagCount, fAsShotProfileName, false); return true;
    case tcNoiseReductionApplied:
      if (tagType != ttRational || tagCount != 1) return false;
      fNoiseReductionApplied = stream.ReadTagValueAsURational(tagType);
      return true;
    case tcRawImageDigest: return ParseDigest(stream, tagType, tagCount, fRawImageDigest);
    case tcNewRawImageDigest: return ParseDigest(stream, tagType, tagCount, fNewRawImageDigest);
    case tcOriginalRawFileDigest: return ParseDigest(stream, tagType, tagCount, fOriginalRawFileDigest);
    case tcNoiseProfile: {
      // Values come in scale and offset pairs, so an odd count cannot be split and is refused. Six
      // doubles give three functions; pairs beyond kMaxFunctions are not read. Whether the values
      // make sense is left to PostParse.
      if (tagType != ttDouble || tagCount == 0 || (tagCount & 1)) return false;
      const uint32 functions = std::min<uint32>(tagCount / 2, dng_noise_profile::kMaxFunctions);
      std::vector<dng_noise_function> list;
      for (uint32 i = 0; i < functions; ++i) {
        const real64 scale = stream.ReadTagValueAsReal64(tagType);
        const real64 offset = stream.ReadTagValueAsReal64(tagType);
        list.emplace_back(scale, offset);
      }
      fNoiseProfile = dng_noise_profile(list);
      return true;
    }
    case tcOriginalDefaultFinalSize:
    case tcOriginalBestQualityFinalSize: {
      if (tagCount != 2) return false;
      dng_int_point& p =
          tagCode == tcOriginalDefaultFinalSize ? fOriginalDefaultFinalSize : fOriginalBestQualityFinalSize;
      // The horizontal size is stored first in the file, so h has to be read before v. The crop
      // size below keeps the same order.
      p.h = stream.ReadTagValueAsInt32(tagType);
      p.v = stream.ReadTagValueAsInt32(tagType);
      return true;
    }
    case tcOriginalDefaultCropSize:
      if (tagCount != 2) return false;
      fOriginalDefaultCropSizeH = stream.ReadTagValueAsURational(tagType);
      fOriginalDefaultCropSizeV = stream.ReadTagValueAsURational(tagType);
      return true;
    default: return fCameraProfile.ParseTag(stream, parentCode, tagCode, tagType, tagCount, tagOffset);
  }
}

bool dng_shared::ParseExifTag(dng_stream& stream, dng_exif&, uint32, uint32 tagCode, uint32 tagType, uint32 tagCount,
                              uint64 tagOffset) {
  switch (tagCode) {
    case tcMakerNote:
      // Notes where the block lies without reading it. The count is kept as given in the entry, in
      // units of the tag's type.
      fMakerNoteCount = tagCount;
      fMakerNoteOffset = tagOffset;
      return true;
    case tcInteroperabilityIFD: fInteroperabilityIFD = stream.ReadTagValueAsUInt32(tagType); return true;
    default: return false;
  }
}

void dng_shared::PostParse(dng_host&, dng_exif&) {
  // A zero version means no DNG version was found, so a plain TIFF keeps its values exactly as
  // parsed.
  if (fDNGVersion == 0) return;
  dng_camera_profile_tags& p = fCameraProfile;
  // Versions below 1.0 are raised to 1.0 with a fixed pair of illuminants. This comes first
  // because the clamps and the illuminant tests below use the new values.
  if (fDNGVersion < dngVersion_1_0_0_0) {
    p.fCalibrationIlluminant1 = 17;
    p.fCalibrationIlluminant2 = 21;
    fDNGVersion = dngVersion_1_0_0_0;
  }
  // A missing backward version is taken from the first two components of the file's own version:
  // 0x01040100 gives 0x01040000. The two clamps then hold it between 1.0 and fDNGVersion, which is
  // itself at least 1.0 by now.
  if (fDNGBackwardVersion == 0) fDNGBackwardVersion = fDNGVersion & 0xFFFF0000;
  if (fDNGBackwardVersion < dngVersion_1_0_0_0) fDNGBackwardVersion = dngVersion_1_0_0_0;
  if (fDNGBackwardVersion > fDNGVersion) fDNGBackwardVersion = fDNGVersion;
  if (fUniqueCameraModel.IsEmpty()) fUniqueCameraModel.Set("Digital Negative");
  if (p.fColorPlanes == 0) p.fColorPlanes = 1;
  if (p.fColorPlanes > 1) {
    // The second color matrix is useful only with two known, different illuminants to tell it from
    // the first, so otherwise it is dropped.
    if (p.fColorMatrix2.NotEmpty() && (p.fCalibrationIlluminant1 == 0 || p.fCalibrationIlluminant2 == 0 ||
                                       p.fCalibrationIlluminant1 == p.fCalibrationIlluminant2)) {
      p.fColorMatrix2 = dng_matrix();
    }
    // Leaves one white-point source at most. Reference 1 fixes the white at D50 and clears the
    // neutral; in other cases a neutral takes precedence over a white xy that is also present.
    if (fColorimetricReference == 1) {
      fAsShotNeutral = dng_vector();
      fAsShotWhiteXY = dng_xy_coordinate_D50();
    } else if (fAsShotNeutral.NotEmpty() && fAsShotWhiteXY.x > 0.0 && fAsShotWhiteXY.y > 0.0) {
      fAsShotWhiteXY = dng_xy_coordinate();
    }
    const uint32 n = p.fColorPlanes;
    // When both calibration matrices are full size, the illuminants are this pair and neither side
    // has a signature, both sides receive the same string, so that comparing them finds a match. A
    // signature already present on either side prevents this.
    if (p.fCalibrationIlluminant1 == 17 && p.fCalibrationIlluminant2 == 21 && fCameraCalibration1.Rows() == n &&
        fCameraCalibration1.Cols() == n && fCameraCalibration2.Rows() == n && fCameraCalibration2.Cols() == n &&
        fCameraCalibrationSignature.IsEmpty() && p.fProfileCalibrationSignature.IsEmpty()) {
      fCameraCalibrationSignature.Set("com.kelbo");
      p.fProfileCalibrationSignature.Set("com.kelbo");
    }
  }
  // Tests the denominator first, so a rational such as 1/0 is never converted and counts as not
  // positive.
  auto positive = [](const dng_unsigned_rational& r) { return r.d != 0 && r.AsReal64() > 0.0; };
  if (!positive(fBaselineNoise)) fBaselineNoise = dng_unsigned_rational(1, 1);
  if (!positive(fBaselineSharpness)) fBaselineSharpness = dng_unsigned_rational(1, 1);
  if (fNoiseProfile.FunctionCount() && !fNoiseProfile.IsValid()) fNoiseProfile = dng_noise_profile();
  // Limits outside 0.5 to 1.0, or with a zero denominator, fall back to 1: 2/5 is replaced, while
  // 1/2 is kept.
  if (fLinearResponseLimit.d == 0 || fLinearResponseLimit.AsReal64() < 0.5 || fLinearResponseLimit.AsReal64() > 1.0) {
    fLinearResponseLimit = dng_unsigned_rational(1, 1);
  }
  if (!positive(fShadowScale)) fShadowScale = dng_unsigned_rational(1, 1);
}

// Returns false for files that are not DNG or are malformed, but throws when the file needs a
// newer reader, so callers must handle both. The version test comes first, so a plain TIFF gets
// false rather than the exception.
bool dng_shared::IsValidDNG() {
  if (fDNGVersion < dngVersion_1_0_0_0) return false;
  if (fDNGBackwardVersion > dngVersion_MaxSupported) dng_throw_exception(dng_error_unsupported_version);
  const uint32 n = fCameraProfile.fColorPlanes;
  if (n > 1) {
    for (const dng_matrix* m : {&fCameraCalibration1, &fCameraCalibration2}) {
      // An empty matrix means the tag was absent, which is allowed. One that is present must be n
      // by n and invertible.
      if (m->Rows() == 0 && m->Cols() == 0) continue;
      if (m->Rows() != n || m->Cols() != n || !Invertible(*m)) return false;
    }
    if (fAnalogBalance.NotEmpty()) {
      // Puts the gains on the diagonal of a square matrix so that the same inversion test covers
      // them; a zero gain makes the matrix singular.
      dng_matrix d(fAnalogBalance.Count(), fAnalogBalance.Count());
      for (uint32 i = 0; i < fAnalogBalance.Count(); ++i) d[i][i] = fAnalogBalance[i];
      if (!Invertible(d)) return false;
    }
  }
  return true;
}
