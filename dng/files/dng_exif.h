// The capture metadata of one image file: descriptive texts, dates,
// exposure and lens data, sensitivity, GPS and interoperability values.
#pragma once

#include <memory>

#include "dng/foundation/dng_date_time.h"
#include "dng/foundation/dng_md5.h"
#include "dng/foundation/dng_rational.h"
#include "dng/foundation/dng_string.h"
#include "dng/foundation/dng_types.h"

class dng_host;
class dng_shared;
class dng_stream;

// Stands for "no value" in integer fields where 0 is a real setting, such as fFlash or fContrast.
// Other fields, such as fISOSpeed, use 0 for absence, so test a field against its own default.
inline constexpr uint32 kDNGExifUnset = 0xFFFFFFFF;

// Where a date text lies in the source file.
struct dng_calendar_time_storage {
  // Starts at the largest 64-bit number to mean that no position is known, since 0 is itself a
  // possible offset.
  uint64 fOffset = ~uint64(0);
  uint32 fFormat = 0;  // 1: EXIF date text
};

class dng_exif {
 public:
  dng_utf8_string fImageDescription;
  dng_utf8_string fMake;
  dng_utf8_string fModel;
  dng_utf8_string fSoftware;
  dng_utf8_string fArtist;
  dng_utf8_string fCopyright;
  dng_utf8_string fCopyright2;
  dng_utf8_string fUserComment;
  dng_calendar_time_info fDateTime;
  dng_calendar_time_storage fDateTimeStorage;
  dng_calendar_time_info fDateTimeOriginal;
  dng_calendar_time_storage fDateTimeOriginalStorage;
  dng_calendar_time_info fDateTimeDigitized;
  dng_calendar_time_storage fDateTimeDigitizedStorage;
  uint32 fTIFF_EP_StandardID = 0;
  // Packs the four version characters with the first in the top byte, so "0230" is 0x30323330 and
  // a later version compares as larger. With 0 the tag set leaves out the version tag and the tags
  // it ties to EXIF 2.3.
  uint32 fExifVersion = 0;
  uint32 fFlashPixVersion = 0;
  // The tag set takes a rational with a zero denominator as missing. A numerator of 0 over a
  // nonzero denominator is a real zero and is written.
  dng_unsigned_rational fExposureTime;
  dng_unsigned_rational fFNumber;
  dng_signed_rational fShutterSpeedValue;
  dng_unsigned_rational fApertureValue;
  dng_signed_rational fBrightnessValue;
  dng_signed_rational fExposureBiasValue;
  dng_unsigned_rational fMaxApertureValue;
  dng_unsigned_rational fFocalLength;
  dng_unsigned_rational fDigitalZoomRatio;
  dng_unsigned_rational fExposureIndex;
  dng_unsigned_rational fSubjectDistance;
  dng_unsigned_rational fGamma;
  dng_unsigned_rational fBatteryLevelR;
  // Shares one tag code with fBatteryLevelR; when both are filled, the tag set writes this text
  // and ignores the rational.
  dng_utf8_string fBatteryLevelA;
  uint32 fExposureProgram = kDNGExifUnset;
  uint32 fMeteringMode = kDNGExifUnset;
  uint32 fLightSource = kDNGExifUnset;
  uint32 fFlash = kDNGExifUnset;
  uint32 fFlashMask = 0xFFFF;
  uint32 fSensingMethod = kDNGExifUnset;
  uint32 fColorSpace = kDNGExifUnset;
  // Kept in 32 bits although EXIF stores one byte, so that the unset marker stays distinct from
  // the byte values 0 to 255. The same holds for fSceneType.
  uint32 fFileSource = kDNGExifUnset;
  uint32 fSceneType = kDNGExifUnset;
  uint32 fCustomRendered = kDNGExifUnset;
  uint32 fExposureMode = kDNGExifUnset;
  uint32 fWhiteBalance = kDNGExifUnset;
  uint32 fSceneCaptureType = kDNGExifUnset;
  uint32 fGainControl = kDNGExifUnset;
  uint32 fContrast = kDNGExifUnset;
  uint32 fSaturation = kDNGExifUnset;
  uint32 fSharpness = kDNGExifUnset;
  uint32 fSubjectDistanceRange = kDNGExifUnset;
  uint32 fSelfTimerMode = kDNGExifUnset;
  uint32 fImageNumber = kDNGExifUnset;
  // Unlike the settings above it, this field uses 0 for "unknown".
  uint32 fFocalLengthIn35mmFilm = 0;
  // The tag set writes the first entry alone, limited to 65535. A 0 there also holds back the
  // detailed sensitivity values below.
  uint32 fISOSpeedRatings[3] = {0, 0, 0};
  uint32 fSensitivityType = 0;
  uint32 fStandardOutputSensitivity = 0;
  uint32 fRecommendedExposureIndex = 0;
  uint32 fISOSpeed = 0;
  uint32 fISOSpeedLatitudeyyy = 0;
  uint32 fISOSpeedLatitudezzz = 0;
  // Tells how many leading entries of fSubjectArea are in use; the tag set takes at most four.
  uint32 fSubjectAreaCount = 0;
  uint32 fSubjectArea[4] = {0, 0, 0, 0};
  uint32 fComponentsConfiguration = 0;
  dng_unsigned_rational fCompresssedBitsPerPixel;
  uint32 fPixelXDimension = 0;
  uint32 fPixelYDimension = 0;
  dng_unsigned_rational fFocalPlaneXResolution;
  dng_unsigned_rational fFocalPlaneYResolution;
  uint32 fFocalPlaneResolutionUnit = kDNGExifUnset;
  // Rows and columns must both be nonzero before the tag set writes fCFAPattern.
  uint32 fCFARepeatPatternRows = 0;
  uint32 fCFARepeatPatternCols = 0;
  uint8 fCFAPattern[8][8];
  // Counts as absent while its bytes are all zero; otherwise it is written as 32 hexadecimal
  // digits.
  dng_digest16 fImageUniqueID;
  uint32 fGPSVersionID = 0;
  dng_utf8_string fGPSLatitudeRef;
  // Degrees, minutes and seconds, as EXIF orders them. The tag set writes them together with their
  // reference text or writes neither.
  dng_unsigned_rational fGPSLatitude[3];
  dng_utf8_string fGPSLongitudeRef;
  dng_unsigned_rational fGPSLongitude[3];
  // Here 0 is a real value, above sea level in EXIF, so absence needs the unset marker.
  uint32 fGPSAltitudeRef = kDNGExifUnset;
  dng_unsigned_rational fGPSAltitude;
  dng_unsigned_rational fGPSTimeStamp[3];
  dng_utf8_string fGPSSatellites;
  dng_utf8_string fGPSStatus;
  dng_utf8_string fGPSMeasureMode;
  dng_unsigned_rational fGPSDOP;
  dng_utf8_string fGPSSpeedRef;
  dng_unsigned_rational fGPSSpeed;
  dng_utf8_string fGPSTrackRef;
  dng_unsigned_rational fGPSTrack;
  dng_utf8_string fGPSImgDirectionRef;
  dng_unsigned_rational fGPSImgDirection;
  dng_utf8_string fGPSMapDatum;
  dng_utf8_string fGPSDestLatitudeRef;
  dng_unsigned_rational fGPSDestLatitude[3];
  dng_utf8_string fGPSDestLongitudeRef;
  dng_unsigned_rational fGPSDestLongitude[3];
  dng_utf8_string fGPSDestBearingRef;
  dng_unsigned_rational fGPSDestBearing;
  dng_utf8_string fGPSDestDistanceRef;
  dng_unsigned_rational fGPSDestDistance;
  dng_utf8_string fGPSProcessingMethod;
  dng_utf8_string fGPSAreaInformation;
  dng_utf8_string fGPSDateStamp;
  uint32 fGPSDifferential = kDNGExifUnset;
  dng_unsigned_rational fGPSHPositioningError;
  dng_utf8_string fInteroperabilityIndex;
  uint32 fInteroperabilityVersion = 0;
  dng_utf8_string fRelatedImageFileFormat;
  uint32 fRelatedImageWidth = 0;
  uint32 fRelatedImageLength = 0;
  dng_utf8_string fCameraSerialNumber;
  // EXIF order: shortest and longest focal length, then the lowest f-number at each. The first two
  // need nonzero denominators for the tag to be written; the f-numbers may stay unknown.
  dng_unsigned_rational fLensInfo[4];
  dng_utf8_string fLensID;
  dng_utf8_string fLensMake;
  dng_utf8_string fLensName;
  dng_utf8_string fLensSerialNumber;
  bool fLensNameWasReadFromExif = false;
  dng_unsigned_rational fApproxFocusDistance;
  dng_signed_rational fFlashCompensation;
  dng_utf8_string fOwnerName;
  dng_utf8_string fFirmware;

  dng_exif();
  virtual ~dng_exif() = default;
  dng_exif(const dng_exif&) = default;
  dng_exif& operator=(const dng_exif&) = default;

  // Builds a plain dng_exif, so a derived class has to override this to keep its own fields in the
  // copy.
  virtual std::unique_ptr<dng_exif> Clone() const { return std::make_unique<dng_exif>(*this); }

  // Assigning a fresh object brings back each default, including the markers that are not 0, which
  // clearing the memory would not do. On a derived object it resets the dng_exif part.
  void SetEmpty() { *this = dng_exif(); }
  void CopyGPSFrom(const dng_exif& other);

  virtual bool ParseTag(dng_stream& stream, dng_shared& shared, uint32 parentCode, bool isMainIFD, uint32 tagCode,
                        uint32 tagType, uint32 tagCount, uint64 tagOffset);
  virtual void PostParse(dng_host& host, dng_shared& shared);

  void SetExposureTime(real64 seconds, bool snap = true);
  // On the APEX scale the time is 2 to the power of minus the value, so 5 stands for 1/32 second.
  void SetExposureTimeFromShutterSpeedValue(real64 apex);
  void SetFNumber(real64 fNumber);
  // On the APEX scale the f-number is 2 to the power of half the value, so 4 stands for f/4.
  void SetFNumberFromApertureValue(real64 apex);
  static real64 SnapExposureTime(real64 seconds);

 protected:
  virtual bool ParseIFD0Tag(dng_stream& stream, dng_shared& shared, uint32 parentCode, uint32 tagCode, uint32 tagType,
                            uint32 tagCount, uint64 tagOffset);
  virtual bool ParseMainIFDTag(dng_stream& stream, dng_shared& shared, uint32 parentCode, uint32 tagCode,
                               uint32 tagType, uint32 tagCount, uint64 tagOffset);
  virtual bool ParseExifIFDTag(dng_stream& stream, dng_shared& shared, uint32 parentCode, uint32 tagCode,
                               uint32 tagType, uint32 tagCount, uint64 tagOffset);
  virtual bool ParseGPSTag(dng_stream& stream, dng_shared& shared, uint32 parentCode, uint32 tagCode, uint32 tagType,
                           uint32 tagCount, uint64 tagOffset);
  virtual bool ParseInteropTag(dng_stream& stream, dng_shared& shared, uint32 parentCode, uint32 tagCode,
                               uint32 tagType, uint32 tagCount, uint64 tagOffset);
};

dng_unsigned_rational dng_exif_encode_fnumber(real64 fNumber);
real64 fnumber_to_aperture_value(real64 fNumber);
real64 fnumber_rational_to_aperture_value(const dng_unsigned_rational& fNumber);
