/*
 * Turns single metadata tags from a stream into the fields of dng_exif, and keeps paired fields
 * consistent. ParseTag is the entry point: it offers a tag to the group parsers that suit its
 * directory, and the first to return true has consumed it. Exposure time and f-number go through
 * setters that round the value and derive the matching APEX field from the result. PostParse must
 * run after the last tag, because it fills gaps by comparing fields that may arrive in any order.
 * A rational whose d is 0 counts as unset throughout.
 */
#include "dng/files/dng_exif.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "dng/files/dng_shared.h"
#include "dng/files/dng_tag_codes.h"
#include "dng/foundation/dng_tag_types.h"
#include "dng/foundation/dng_stream.h"
#include "dng/foundation/dng_tag_fields.h"

namespace {

// Builds the value first byte highest, whatever byte order the stream uses for numbers, so the
// four characters "0230" become 0x30323330 in any file.
uint32 ReadFourBytes(dng_stream& stream) {
  uint32 v = 0;
  for (int i = 0; i < 4; ++i) v = (v << 8) | stream.ReadUInt8();
  return v;
}

void ReadText(dng_stream& stream, uint32 count, dng_utf8_string& text) {
  dng_parse_string_tag(stream, count, text, true);
}

// Returns false with date and storage untouched when the text doesn't parse, so a bad tag can't
// erase an earlier good one.
bool ReadDate(dng_stream& stream, uint32 type, uint32 count, dng_calendar_time_info& date,
              dng_calendar_time_storage& storage) {
  // Taken before parsing, which moves the stream on; storage has to point at the start of the
  // date's bytes.
  const uint64 where = stream.PositionInOriginalFile();
  dng_calendar_time t;
  if (!dng_parse_date_time_tag(stream, type, count, t)) return false;
  date.SetDateTime(t);
  storage.fOffset = where;
  storage.fFormat = 1;
  return true;
}

// Both the IFD 0 and the Exif lens tags end here. The count is checked before anything is read, so
// a wrong count leaves info as it was.
bool ReadLensInfo(dng_stream& stream, uint32 type, uint32 count, dng_unsigned_rational info[4]) {
  if (count != 4) return false;
  for (int i = 0; i < 4; ++i) info[i] = stream.ReadTagValueAsURational(type);
  for (int i = 0; i < 4; ++i) {
    // A zero written with a real denominator, such as 0/1, is turned into the default rational, so
    // an unknown lens limit has one form. Entries whose d is already 0 are skipped.
    if (info[i].d != 0 && info[i].AsReal64() <= 0.0) info[i] = dng_unsigned_rational();
  }
  return true;
}

// Serves the GPS triples: latitude, longitude and time of day. Type and count are both checked
// before the first read, so a rejected tag leaves the old triple whole.
bool ReadThree(dng_stream& stream, uint32 type, uint32 count, dng_unsigned_rational r[3]) {
  if (!dng_check_tag_type(type, ttRational, 0, 0, 0) || count != 3) return false;
  for (int i = 0; i < 3; ++i) r[i] = stream.ReadTagValueAsURational(type);
  return true;
}

bool ReadOne(dng_stream& stream, uint32 type, dng_unsigned_rational& r) {
  if (!dng_check_tag_type(type, ttRational, 0, 0, 0)) return false;
  r = stream.ReadTagValueAsURational(type);
  return true;
}

// Accepts either letter case and returns -1 for anything else; the unique ID parser relies on that
// negative value to reject the text.
int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  c = dng_ascii_upper(c);
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

// Presets the bytes of the pattern to 255. Parsing stores only the rows and columns a tag
// declares, so cells outside a first, smaller pattern keep this value.
dng_exif::dng_exif() { std::memset(fCFAPattern, 255, sizeof fCFAPattern); }

// Replaces the whole GPS group, unset fields included, so nothing of the old position survives
// beside the new one. It covers each field ParseGPSTag can fill; a GPS field added there must be
// added here too, or it is silently dropped on copy.
void dng_exif::CopyGPSFrom(const dng_exif& o) {
  fGPSVersionID = o.fGPSVersionID;
  fGPSLatitudeRef = o.fGPSLatitudeRef;
  for (int i = 0; i < 3; ++i) fGPSLatitude[i] = o.fGPSLatitude[i];
  fGPSLongitudeRef = o.fGPSLongitudeRef;
  for (int i = 0; i < 3; ++i) fGPSLongitude[i] = o.fGPSLongitude[i];
  fGPSAltitudeRef = o.fGPSAltitudeRef;
  fGPSAltitude = o.fGPSAltitude;
  for (int i = 0; i < 3; ++i) fGPSTimeStamp[i] = o.fGPSTimeStamp[i];
  fGPSSatellites = o.fGPSSatellites;
  fGPSStatus = o.fGPSStatus;
  fGPSMeasureMode = o.fGPSMeasureMode;
  fGPSDOP = o.fGPSDOP;
  fGPSSpeedRef = o.fGPSSpeedRef;
  fGPSSpeed = o.fGPSSpeed;
  fGPSTrackRef = o.fGPSTrackRef;
  fGPSTrack = o.fGPSTrack;
  fGPSImgDirectionRef = o.fGPSImgDirectionRef;
  fGPSImgDirection = o.fGPSImgDirection;
  fGPSMapDatum = o.fGPSMapDatum;
  fGPSDestLatitudeRef = o.fGPSDestLatitudeRef;
  for (int i = 0; i < 3; ++i) fGPSDestLatitude[i] = o.fGPSDestLatitude[i];
  fGPSDestLongitudeRef = o.fGPSDestLongitudeRef;
  for (int i = 0; i < 3; ++i) fGPSDestLongitude[i] = o.fGPSDestLongitude[i];
  fGPSDestBearingRef = o.fGPSDestBearingRef;
  fGPSDestBearing = o.fGPSDestBearing;
  fGPSDestDistanceRef = o.fGPSDestDistanceRef;
  fGPSDestDistance = o.fGPSDestDistance;
  fGPSProcessingMethod = o.fGPSProcessingMethod;
  fGPSAreaInformation = o.fGPSAreaInformation;
  fGPSDateStamp = o.fGPSDateStamp;
  fGPSDifferential = o.fGPSDifferential;
  fGPSHPositioningError = o.fGPSHPositioningError;
}

// Returns true when some group took the tag. A tag in IFD 0 (parentCode 0) may be tried against
// three groups in turn, since Exif tags are accepted there as well; other directories reach fewer.
// Within the GPS and interoperability directories small codes have their own meaning, so those
// parsers run only for their own parentCode.
bool dng_exif::ParseTag(dng_stream& stream, dng_shared& shared, uint32 parentCode, bool isMainIFD, uint32 tagCode,
                        uint32 tagType, uint32 tagCount, uint64 tagOffset) {
  // A group may read part of the value and still return false, as with a malformed date. Each
  // later group must therefore start again from this position, or it would read from the middle of
  // the value.
  const uint64 start = stream.Position();
  auto again = [&] { stream.SetPositionUnchecked(start); };
  if (parentCode == 0 && ParseIFD0Tag(stream, shared, parentCode, tagCode, tagType, tagCount, tagOffset)) return true;
  again();
  if ((parentCode == 0 || isMainIFD) &&
      ParseMainIFDTag(stream, shared, parentCode, tagCode, tagType, tagCount, tagOffset)) {
    return true;
  }
  again();
  if ((parentCode == 0 || parentCode == tcExifIFD) &&
      ParseExifIFDTag(stream, shared, parentCode, tagCode, tagType, tagCount, tagOffset)) {
    return true;
  }
  again();
  if (parentCode == tcGPSInfo) return ParseGPSTag(stream, shared, parentCode, tagCode, tagType, tagCount, tagOffset);
  if (parentCode == tcInteroperabilityIFD) {
    return ParseInteropTag(stream, shared, parentCode, tagCode, tagType, tagCount, tagOffset);
  }
  return false;
}

bool dng_exif::ParseIFD0Tag(dng_stream& stream, dng_shared&, uint32, uint32 tagCode, uint32 tagType, uint32 tagCount,
                            uint64) {
  switch (tagCode) {
    case tcImageDescription: ReadText(stream, tagCount, fImageDescription); return true;
    case tcMake: ReadText(stream, tagCount, fMake); return true;
    case tcModel: ReadText(stream, tagCount, fModel); return true;
    case tcSoftware: ReadText(stream, tagCount, fSoftware); return true;
    case tcArtist: ReadText(stream, tagCount, fArtist); return true;
    case tcDateTime: return ReadDate(stream, tagType, tagCount, fDateTime, fDateTimeStorage);
    case tcCopyright: dng_parse_string_pair_tag(stream, tagCount, fCopyright, fCopyright2); return true;
    // Two tag codes feed one field, and the Exif body serial number writes it too, so the last one
    // parsed wins.
    case tcCameraSerialNumber:
    case tcCameraSerialNumberDNG: ReadText(stream, tagCount, fCameraSerialNumber); return true;
    case tcTIFFEPStandardID: fTIFF_EP_StandardID = ReadFourBytes(stream); return true;
    case tcLensInfo: return ReadLensInfo(stream, tagType, tagCount, fLensInfo);
    default: return false;
  }
}

// These tags share their fields with the Exif versions of the same values handled in
// ParseExifIFDTag; whichever is parsed later is kept.
bool dng_exif::ParseMainIFDTag(dng_stream& stream, dng_shared&, uint32, uint32 tagCode, uint32 tagType, uint32,
                               uint64) {
  switch (tagCode) {
    case tcFocalPlaneXResolutionEP: fFocalPlaneXResolution = stream.ReadTagValueAsURational(tagType); return true;
    case tcFocalPlaneYResolutionEP: fFocalPlaneYResolution = stream.ReadTagValueAsURational(tagType); return true;
    case tcFocalPlaneResolutionUnitEP: fFocalPlaneResolutionUnit = stream.ReadTagValueAsUInt32(tagType); return true;
    case tcSensingMethodEP: fSensingMethod = stream.ReadTagValueAsUInt32(tagType); return true;
    default: return false;
  }
}

// Looks the code up in two tables of member pointers first and falls through to the switch for
// tags that need checks or touch several fields. A tag that is simply one integer or one unsigned
// rational needs just a table row.
bool dng_exif::ParseExifIFDTag(dng_stream& stream, dng_shared&, uint32, uint32 tagCode, uint32 tagType, uint32 tagCount,
                               uint64) {
  struct plain {
    uint32 tag;
    uint32 dng_exif::*field;
  };
  static constexpr plain kPlain[] = {
      {tcExposureProgram, &dng_exif::fExposureProgram},
      {tcSelfTimerMode, &dng_exif::fSelfTimerMode},
      {tcStandardOutputSensitivity, &dng_exif::fStandardOutputSensitivity},
      {tcRecommendedExposureIndex, &dng_exif::fRecommendedExposureIndex},
      {tcISOSpeed, &dng_exif::fISOSpeed},
      {tcISOSpeedLatitudeyyy, &dng_exif::fISOSpeedLatitudeyyy},
      {tcISOSpeedLatitudezzz, &dng_exif::fISOSpeedLatitudezzz},
      {tcMeteringMode, &dng_exif::fMeteringMode},
      {tcLightSource, &dng_exif::fLightSource},
      {tcFlash, &dng_exif::fFlash},
      {tcImageNumber, &dng_exif::fImageNumber},
      {tcColorSpace, &dng_exif::fColorSpace},
      {tcPixelXDimension, &dng_exif::fPixelXDimension},
      {tcPixelYDimension, &dng_exif::fPixelYDimension},
      {tcFocalPlaneResolutionUnit, &dng_exif::fFocalPlaneResolutionUnit},
      {tcSensingMethod, &dng_exif::fSensingMethod},
      {tcCustomRendered, &dng_exif::fCustomRendered},
      {tcExposureMode, &dng_exif::fExposureMode},
      {tcWhiteBalance, &dng_exif::fWhiteBalance},
      {tcFocalLengthIn35mmFilm, &dng_exif::fFocalLengthIn35mmFilm},
      {tcSceneCaptureType, &dng_exif::fSceneCaptureType},
      {tcGainControl, &dng_exif::fGainControl},
      {tcContrast, &dng_exif::fContrast},
      {tcSaturation, &dng_exif::fSaturation},
      {tcSharpness, &dng_exif::fSharpness},
      {tcSubjectDistanceRange, &dng_exif::fSubjectDistanceRange},
  };
  for (const plain& p : kPlain) {
    if (p.tag == tagCode) {
      // Reads one value converted from the stored type; tagCount plays no part for the table tags.
      this->*p.field = stream.ReadTagValueAsUInt32(tagType);
      return true;
    }
  }
  struct urational {
    uint32 tag;
    dng_unsigned_rational dng_exif::*field;
  };
  static constexpr urational kRational[] = {
      {tcMaxApertureValue, &dng_exif::fMaxApertureValue},
      {tcCompressedBitsPerPixel, &dng_exif::fCompresssedBitsPerPixel},
      {tcDigitalZoomRatio, &dng_exif::fDigitalZoomRatio},
      {tcGamma, &dng_exif::fGamma},
      {tcExposureIndexEP, &dng_exif::fExposureIndex},
      {tcExposureIndex, &dng_exif::fExposureIndex},
      {tcFocalPlaneXResolution, &dng_exif::fFocalPlaneXResolution},
      {tcFocalPlaneYResolution, &dng_exif::fFocalPlaneYResolution},
  };
  for (const urational& r : kRational) {
    if (r.tag == tagCode) {
      this->*r.field = stream.ReadTagValueAsURational(tagType);
      return true;
    }
  }
  switch (tagCode) {
    // The level may be stored as text or as a number, and each form has its own field, so the type
    // decides which one is set.
    case tcBatteryLevel:
      if (tagType == ttAscii) {
        ReadText(stream, tagCount, fBatteryLevelA);
      } else {
        fBatteryLevelR = stream.ReadTagValueAsURational(tagType);
      }
      return true;
    case tcExposureTime: {
      const dng_unsigned_rational r = stream.ReadTagValueAsURational(tagType);
      // Goes through the setter even for zero or absurd times, which then leave both exposure
      // fields unset. A usable time also replaces one derived earlier from the shutter speed tag.
      SetExposureTime(r.AsReal64(), true);
      return true;
    }
    case tcFNumber: {
      dng_unsigned_rational r = stream.ReadTagValueAsURational(tagType);
      if (r.AsReal64() <= 0.0) r = dng_unsigned_rational();
      SetFNumber(r.AsReal64());
      return true;
    }
    case tcISOSpeedRatings:
      // Takes at most three ratings; further ones are ignored, and entries beyond a shorter count
      // keep their value.
      for (uint32 i = 0; i < std::min<uint32>(tagCount, 3); ++i)
        fISOSpeedRatings[i] = stream.ReadTagValueAsUInt32(tagType);
      return true;
    case tcTimeZoneOffset: {
      // Held in 64 bits so that multiplying a large bogus offset by 60 can't overflow; the clamp
      // then makes the narrowing to int32 exact. An offset of -5 becomes -300.
      const int64 first = stream.ReadTagValueAsInt32(tagType);
      fDateTimeOriginal.SetZone(static_cast<int32>(std::clamp<int64>(first * 60, -100000, 100000)));
      // The first value belongs to the original date and the optional second one to fDateTime.
      // With a single value, the zone of fDateTime is left alone.
      if (tagCount >= 2) {
        const int64 second = stream.ReadTagValueAsInt32(tagType);
        fDateTime.SetZone(static_cast<int32>(std::clamp<int64>(second * 60, -100000, 100000)));
      }
      return true;
    }
    case tcSensitivityType: fSensitivityType = stream.ReadUInt16(); return true;
    case tcExifVersion: fExifVersion = ReadFourBytes(stream); return true;
    case tcFlashPixVersion: fFlashPixVersion = ReadFourBytes(stream); return true;
    case tcComponentsConfiguration: fComponentsConfiguration = ReadFourBytes(stream); return true;
    case tcDateTimeOriginal: return ReadDate(stream, tagType, tagCount, fDateTimeOriginal, fDateTimeOriginalStorage);
    case tcDateTimeDigitized: return ReadDate(stream, tagType, tagCount, fDateTimeDigitized, fDateTimeDigitizedStorage);
    case tcShutterSpeedValue: {
      const dng_signed_rational r = stream.ReadTagValueAsSRational(tagType);
      SetExposureTimeFromShutterSpeedValue(r.AsReal64());
      return true;
    }
    case tcApertureValue: SetFNumberFromApertureValue(stream.ReadTagValueAsURational(tagType).AsReal64()); return true;
    case tcBrightnessValue: fBrightnessValue = stream.ReadTagValueAsSRational(tagType); return true;
    case tcExposureBiasValue: fExposureBiasValue = stream.ReadTagValueAsSRational(tagType); return true;
    case tcSubjectDistance:
      fSubjectDistance = stream.ReadTagValueAsURational(tagType);
      // The same distance also serves as the approximate focus distance, so the two agree after
      // this tag.
      fApproxFocusDistance = fSubjectDistance;
      return true;
    case tcFocalLength:
      fFocalLength = stream.ReadTagValueAsURational(tagType);
      if (fFocalLength.AsReal64() <= 0.0) fFocalLength = dng_unsigned_rational();
      return true;
    case tcSubjectArea:
    case tcSubjectLocation:
      // Two values give a point, three a circle and four a rectangle. The count is stored because
      // it alone tells how many entries of fSubjectArea are meaningful.
      if (tagCount < 2 || tagCount > 4) return false;
      fSubjectAreaCount = tagCount;
      for (uint32 i = 0; i < tagCount; ++i) fSubjectArea[i] = stream.ReadTagValueAsUInt32(tagType);
      return true;
    case tcUserComment: dng_parse_encoded_string_tag(stream, tagCount, fUserComment); return true;
    case tcSubsecTime:
    case tcSubsecTimeOriginal:
    // The three tags differ only in the date they refine, so the digits are read once and the tag
    // code picks the date that receives them.
    case tcSubsecTimeDigitized: {
      dng_utf8_string digits;
      ReadText(stream, tagCount, digits);
      (tagCode == tcSubsecTime           ? fDateTime
       : tagCode == tcSubsecTimeOriginal ? fDateTimeOriginal
                                         : fDateTimeDigitized)
          .SetSubsecondDigits(digits);
      return true;
    }
    case tcFileSource: fFileSource = stream.ReadUInt8(); return true;
    case tcSceneType: fSceneType = stream.ReadUInt8(); return true;
    case tcCFAPatternExif: {
      if (tagCount <= 4) return false;
      const uint32 cols = stream.ReadUInt16();
      const uint32 rows = stream.ReadUInt16();
      // The count must equal the four bytes of the two sizes plus one byte per cell, so a 2 x 2
      // pattern needs 8. The product is taken in 64 bits, and both sizes must be 1 to 8, before
      // any cell is written; a rejected tag leaves the old pattern intact.
      if (uint64(tagCount) != uint64(cols) * rows + 4 || rows < 1 || rows > 8 || cols < 1 || cols > 8) return false;
      fCFARepeatPatternRows = rows;
      fCFARepeatPatternCols = cols;
      // The column is the outer loop, so consecutive bytes run down a column: for 2 x 2 they fill
      // [0][0], [1][0], [0][1], [1][1].
      for (uint32 c = 0; c < cols; ++c)
        for (uint32 r = 0; r < rows; ++r) fCFAPattern[r][c] = stream.ReadUInt8();
      return true;
    }
    case tcImageUniqueID: {
      // 33 is 32 hex digits plus the terminating zero. The length is checked again after reading,
      // because text that ends early would otherwise be indexed past its end.
      if (!dng_check_tag_type(tagType, ttAscii, 0, 0, 0) || tagCount != 33) return false;
      dng_utf8_string text;
      ReadText(stream, tagCount, text);
      if (text.Length() != 32) return false;
      // Collected in a local and stored only when all 32 digits are valid, so a bad digit leaves
      // fImageUniqueID unchanged. Each pair gives one byte, high digit first: "A1" becomes 161.
      dng_digest16 digest;
      const char* s = text.Get();
      for (int i = 0; i < 16; ++i) {
        const int hi = HexDigit(s[2 * i]);
        const int lo = HexDigit(s[2 * i + 1]);
        if (hi < 0 || lo < 0) return false;
        digest.data[i] = static_cast<uint8>(hi << 4 | lo);
      }
      fImageUniqueID = digest;
      return true;
    }
    case tcCameraOwnerName: ReadText(stream, tagCount, fOwnerName); return true;
    case tcBodySerialNumber: ReadText(stream, tagCount, fCameraSerialNumber); return true;
    case tcLensSpecification: return ReadLensInfo(stream, tagType, tagCount, fLensInfo);
    case tcLensMake: ReadText(stream, tagCount, fLensMake); return true;
    case tcLensSerialNumber: ReadText(stream, tagCount, fLensSerialNumber); return true;
    case tcLensModel:
      ReadText(stream, tagCount, fLensName);
      // Records that the name came from this tag; an empty text clears the flag again.
      fLensNameWasReadFromExif = fLensName.NotEmpty();
      return true;
    default: return false;
  }
}

bool dng_exif::ParseGPSTag(dng_stream& stream, dng_shared&, uint32, uint32 tagCode, uint32 tagType, uint32 tagCount,
                           uint64) {
  // Guards the 32-entry tables below, which are indexed directly by the tag code.
  if (tagCode > 31) return false;
  // The tables map a GPS tag code to its destination, one table per value shape: text, three
  // rationals or one rational. They hold pointers into this object, so they are rebuilt on each
  // call. A null entry in all three sends the code on to the switch.
  dng_utf8_string* texts[32] = {};
  texts[1] = &fGPSLatitudeRef, texts[3] = &fGPSLongitudeRef, texts[8] = &fGPSSatellites;
  texts[9] = &fGPSStatus, texts[10] = &fGPSMeasureMode, texts[12] = &fGPSSpeedRef, texts[14] = &fGPSTrackRef;
  texts[16] = &fGPSImgDirectionRef, texts[18] = &fGPSMapDatum, texts[19] = &fGPSDestLatitudeRef;
  texts[21] = &fGPSDestLongitudeRef, texts[23] = &fGPSDestBearingRef, texts[25] = &fGPSDestDistanceRef;
  texts[29] = &fGPSDateStamp;
  dng_unsigned_rational* triples[32] = {};
  triples[2] = fGPSLatitude, triples[4] = fGPSLongitude, triples[7] = fGPSTimeStamp;
  triples[20] = fGPSDestLatitude, triples[22] = fGPSDestLongitude;
  dng_unsigned_rational* singles[32] = {};
  singles[6] = &fGPSAltitude, singles[11] = &fGPSDOP, singles[13] = &fGPSSpeed, singles[15] = &fGPSTrack;
  singles[17] = &fGPSImgDirection, singles[24] = &fGPSDestBearing, singles[26] = &fGPSDestDistance;
  singles[31] = &fGPSHPositioningError;

  if (texts[tagCode]) {
    if (!dng_check_tag_type(tagType, ttAscii, 0, 0, 0)) return false;
    ReadText(stream, tagCount, *texts[tagCode]);
    return true;
  }
  if (triples[tagCode]) return ReadThree(stream, tagType, tagCount, triples[tagCode]);
  if (singles[tagCode]) return ReadOne(stream, tagType, *singles[tagCode]);
  switch (tagCode) {
    case 0: fGPSVersionID = ReadFourBytes(stream); return true;
    case 5: fGPSAltitudeRef = stream.ReadTagValueAsUInt32(tagType); return true;
    case 30: fGPSDifferential = stream.ReadTagValueAsUInt32(tagType); return true;
    case 27:
    case 28:
      // These two texts carry a character code prefix and are stored as undefined bytes, so they
      // need the encoded string parser instead of ReadText.
      if (!dng_check_tag_type(tagType, ttUndefined, 0, 0, 0)) return false;
      dng_parse_encoded_string_tag(stream, tagCount, tagCode == 27 ? fGPSProcessingMethod : fGPSAreaInformation);
      return true;
    default: return false;
  }
}

bool dng_exif::ParseInteropTag(dng_stream& stream, dng_shared&, uint32, uint32 tagCode, uint32 tagType, uint32 tagCount,
                               uint64) {
  switch (tagCode) {
    case 1: ReadText(stream, tagCount, fInteroperabilityIndex); return true;
    case 2: fInteroperabilityVersion = ReadFourBytes(stream); return true;
    case 4096: ReadText(stream, tagCount, fRelatedImageFileFormat); return true;
    case 4097: fRelatedImageWidth = stream.ReadTagValueAsUInt32(tagType); return true;
    case 4098: fRelatedImageLength = stream.ReadTagValueAsUInt32(tagType); return true;
    default: return false;
  }
}

// Settles values that depend on several tags. The order matters: the sensitivity tags get the
// first chance to supply the ISO rating, and the exposure index is used only if it is still 0.
void dng_exif::PostParse(dng_host&, dng_shared&) {
  if (!fDateTime.IsValid() && fDateTimeOriginal.IsValid()) {
    fDateTime = fDateTimeOriginal;
  }
  // The rating tag is 16 bits wide, so 0xFFFF stands for a speed too large for it. The sensitivity
  // type says which of the wider fields apply: with a rating of 65535, type 4 and a recommended
  // index of 102400, the rating becomes 102400. For type 7 the recommended index comes first, then
  // the standard output sensitivity, then the ISO speed. If none applies, the old rating stays.
  if (fISOSpeedRatings[0] == 0 || fISOSpeedRatings[0] == 0xFFFF) {
    const uint32 t = fSensitivityType;
    if (fRecommendedExposureIndex && (t == 2 || t == 4 || t == 6 || t == 7)) {
      fISOSpeedRatings[0] = fRecommendedExposureIndex;
    } else if (fStandardOutputSensitivity && (t == 1 || t == 4 || t == 5 || t == 7)) {
      fISOSpeedRatings[0] = fStandardOutputSensitivity;
    } else if (fISOSpeed && (t == 3 || t == 5 || t == 6 || t == 7)) {
      fISOSpeedRatings[0] = fISOSpeed;
    }
  }
  if (fExposureIndex.d != 0 && fISOSpeedRatings[0] == 0) {
    const real64 v = fExposureIndex.AsReal64() + 0.5;
    // Rounds to nearest, so 199.7 gives 200. Large values saturate, since converting a double
    // beyond the uint32 range is undefined.
    fISOSpeedRatings[0] = v >= 4294967295.0 ? 0xFFFFFFFFu : static_cast<uint32>(v);
  }
  // A reference above or below sea level means nothing without an altitude.
  if (fGPSAltitude.d == 0) fGPSAltitudeRef = kDNGExifUnset;
  // With no position, altitude, time or date, the version is cleared so that it doesn't suggest
  // GPS data. Other GPS fields are not consulted.
  if (fGPSLatitude[0].d == 0 && fGPSLongitude[0].d == 0 && fGPSAltitude.d == 0 && fGPSTimeStamp[0].d == 0 &&
      fGPSDateStamp.IsEmpty()) {
    fGPSVersionID = 0;
  }
}

// Moves a measured or APEX-derived time to the nominal value a camera would show. It tries the
// standard list, then the list again after a correction for power-of-two times, and finally rounds
// to a step suited to the size of t.
real64 dng_exif::SnapExposureTime(real64 t) {
  // Written as a negated comparison so that NaN is caught along with zero and negative times.
  if (!(t > 0.0)) return 0.0;
  static const real64 kStandard[] = {
      30,         25,         20,         15,          13,          10,          8,          6,          5,
      4,          3.2,        3,          2.5,         2,           1.6,         1.5,        1.3,        1,
      0.8,        0.7,        0.6,        0.5,         0.4,         0.3,         1.0 / 4,    1.0 / 5,    1.0 / 6,
      1.0 / 8,    1.0 / 10,   1.0 / 13,   1.0 / 15,    1.0 / 20,    1.0 / 25,    1.0 / 30,   1.0 / 40,   1.0 / 45,
      1.0 / 50,   1.0 / 60,   1.0 / 80,   1.0 / 90,    1.0 / 100,   1.0 / 125,   1.0 / 160,  1.0 / 180,  1.0 / 200,
      1.0 / 250,  1.0 / 320,  1.0 / 350,  1.0 / 400,   1.0 / 500,   1.0 / 640,   1.0 / 750,  1.0 / 800,  1.0 / 1000,
      1.0 / 1250, 1.0 / 1500, 1.0 / 1600, 1.0 / 2000,  1.0 / 2500,  1.0 / 3000,  1.0 / 3200, 1.0 / 4000, 1.0 / 5000,
      1.0 / 6000, 1.0 / 6400, 1.0 / 8000, 1.0 / 10000, 1.0 / 12000, 1.0 / 12800, 1.0 / 16000};
  auto find = [&](real64 x, real64& out) {
    for (real64 s : kStandard) {
      // Neighbouring list entries differ by more than 6%, so these 2% windows don't overlap and at
      // most one entry can match.
      if (x >= 0.98 * s && x <= 1.02 * s) {
        out = s;
        return true;
      }
    }
    return false;
  };
  real64 snapped;
  if (find(t, snapped)) return snapped;
  // True shutter times are often powers of two while their names are not. 1/64 times 16/15 is
  // 1/60, and 1/1024 times 128/125 is 1/1000; neither is within 2% of its nominal time without the
  // factor.
  if (t < 0.1 && find(t >= 0.01 ? t * 16.0 / 15.0 : t * 128.0 / 125.0, snapped)) return snapped;
  if (t >= 10.0) return std::floor(t + 0.5);
  if (t >= 0.5) return std::floor(t * 10.0 + 0.5) * 0.1;
  if (t >= 1.0 / 20.0) return 1.0 / std::floor(1.0 / t + 0.5);
  // From here on the denominator is rounded to a multiple of 5, 10, 50, 100 or 1000 as times get
  // shorter. For 1/137 the next line computes 0.1 / 14, which is 1/140.
  if (t >= 1.0 / 130.0) return 0.2 / std::floor(0.2 / t + 0.5);
  if (t >= 1.0 / 750.0) return 0.1 / std::floor(0.1 / t + 0.5);
  if (t >= 1.0 / 1300.0) return 0.02 / std::floor(0.02 / t + 0.5);
  if (t >= 1.0 / 15000.0) return 0.01 / std::floor(0.01 / t + 0.5);
  return 0.001 / std::floor(0.001 / t + 0.5);
}

// Sets fExposureTime and fShutterSpeedValue together. Both are reset first, so a time outside
// 1/32768 to 32768 seconds, or NaN, leaves both unset rather than one stale.
void dng_exif::SetExposureTime(real64 t, bool snap) {
  fExposureTime = dng_unsigned_rational();
  fShutterSpeedValue = dng_signed_rational();
  if (snap) t = SnapExposureTime(t);
  if (!(t >= 1.0 / 32768.0 && t <= 32768.0)) return;
  if (t >= 100.0) {
    fExposureTime.SetReal64(t, 1);
  } else if (t >= 1.0) {
    // Keeps tenths of a second, and the reduction turns whole seconds such as 20/10 into 2/1.
    fExposureTime.SetReal64(t, 10);
    fExposureTime.ReduceByFactor(10);
  } else if (t <= 0.1) {
    fExposureTime = dng_unsigned_rational(1, static_cast<uint32>(1.0 / t + 0.5));
  } else {
    fExposureTime.SetReal64(t, 100);
    fExposureTime.ReduceByFactor(10);
    // Hundredths can't express times such as 1/3, which would be stored as 33/100. A unit fraction
    // within 1% replaces them, while 0.3 matches none and stays 3/10.
    for (uint32 d = 2; d <= 9; ++d) {
      const real64 ratio = (1.0 / d) / t;
      if (ratio >= 0.99 && ratio <= 1.01) {
        fExposureTime = dng_unsigned_rational(1, d);
        break;
      }
    }
  }
  // Computed from the rounded rational, not from t, so the two fields describe the same exposure:
  // 1/125 gives 6.965784.
  fShutterSpeedValue.SetReal64(-std::log2(fExposureTime.AsReal64()), 1000000);
  // The denominator starts at 1000000, six factors of ten; a quarter second thus ends as 2/1
  // instead of 2000000/1000000.
  for (int i = 0; i < 6; ++i) fShutterSpeedValue.ReduceByFactor(10);
}

// Only fills a gap, so a usable exposure time already read is kept. An APEX value of 7 means 1/128
// second, which snapping turns into 1/125.
void dng_exif::SetExposureTimeFromShutterSpeedValue(real64 apex) {
  if (fExposureTime.d == 0) SetExposureTime(std::pow(2.0, -apex), true);
}

// Precision follows how apertures are written: whole numbers above 10, tenths from 1 to 10,
// hundredths below 1. So 2.8 becomes 28/10 before reduction, 4 becomes 4/1 and 0.95 becomes
// 95/100.
dng_unsigned_rational dng_exif_encode_fnumber(real64 n) {
  dng_unsigned_rational r;
  if (n > 10.0) {
    r.SetReal64(n, 1);
  } else if (n >= 1.0) {
    r.SetReal64(n, 10);
    r.ReduceByFactor(10);
  } else {
    r.SetReal64(n, 100);
    r.ReduceByFactor(10);
    r.ReduceByFactor(10);
  }
  return r;
}

real64 fnumber_to_aperture_value(real64 fNumber) { return 2.0 * std::log2(fNumber); }

real64 fnumber_rational_to_aperture_value(const dng_unsigned_rational& f) {
  return fnumber_to_aperture_value(f.AsReal64());
}

// Resets both aperture fields before checking n, so zero, negative, huge or NaN input leaves them
// unset.
void dng_exif::SetFNumber(real64 n) {
  fFNumber = dng_unsigned_rational();
  fApertureValue = dng_unsigned_rational();
  if (!(n > 0.0 && n <= 32768.0)) return;
  fFNumber = dng_exif_encode_fnumber(n);
  const real64 a = fnumber_rational_to_aperture_value(fFNumber);
  // Apertures faster than f/1 have a negative APEX value, which the unsigned field can't hold. The
  // f-number is kept then and fApertureValue stays unset.
  if (!(a >= 0.0 && a <= 99.99)) return;
  fApertureValue.SetReal64(a, 1000000);
  for (int i = 0; i < 6; ++i) fApertureValue.ReduceByFactor(10);
}

// Like its shutter counterpart, it yields to an f-number already present. An APEX value of 3 gives
// 2.828, which is stored as f/2.8.
void dng_exif::SetFNumberFromApertureValue(real64 apex) {
  if (fFNumber.d == 0) SetFNumber(std::pow(2.0, apex / 2.0));
}
