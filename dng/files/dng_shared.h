// Values of a TIFF or DNG file that describe the file as a whole: versions,
// camera names, calibration and white balance, block locations, digests,
// the noise profile and the camera-profile tags.
#pragma once

#include <vector>

#include "dng/files/dng_camera_profile_tags.h"
#include "dng/foundation/dng_matrix.h"
#include "dng/foundation/dng_md5.h"
#include "dng/foundation/dng_noise_profile.h"
#include "dng/foundation/dng_opcodes.h"  // dngVersion_1_3_0_0, dngVersion_1_4_0_0
#include "dng/foundation/dng_point.h"
#include "dng/foundation/dng_rational.h"
#include "dng/foundation/dng_string.h"
#include "dng/foundation/dng_xy_coordinate.h"

class dng_exif;
class dng_host;
class dng_stream;

// DNG versions: one byte per component, the first most significant.
inline constexpr uint32 dngVersion_1_0_0_0 = 0x01000000;
inline constexpr uint32 dngVersion_1_1_0_0 = 0x01010000;
inline constexpr uint32 dngVersion_1_2_0_0 = 0x01020000;
// Compared with the backward version, not the file's own version: a 1.5 file that declares 1.4 as
// its backward version passes this test.
inline constexpr uint32 dngVersion_MaxSupported = dngVersion_1_4_0_0;

// Holder for values found while walking the directories. Defaults stand for tags that were absent,
// and PostParse replaces unusable values, so read the fields after it has run. Subclasses can
// extend parsing through the virtual methods.
class dng_shared {
 public:
  // This and the next four fields hold directory offsets, with zero meaning that no pointer was
  // read.
  uint64 fExifIFD = 0;
  uint64 fGPSInfo = 0;
  uint64 fInteroperabilityIFD = 0;
  uint64 fKodakDCRPrivateIFD = 0;
  uint64 fKodakKDCPrivateIFD = 0;
  uint32 fXMPCount = 0;
  uint64 fXMPOffset = 0;
  // A size in bytes, unlike the other block counts here, which keep the entry's own count.
  uint32 fIPTC_NAA_Count = 0;
  uint64 fIPTC_NAA_Offset = 0;
  uint32 fMakerNoteCount = 0;
  uint64 fMakerNoteOffset = 0;
  uint32 fMakerNoteSafety = 0;
  // Zero marks a file without a DNG version; PostParse then does nothing and IsValidDNG returns
  // false.
  uint32 fDNGVersion = 0;
  uint32 fDNGBackwardVersion = 0;
  dng_utf8_string fUniqueCameraModel;
  dng_utf8_string fLocalizedCameraModel;
  // Its fColorPlanes sets the dimensions of the calibration matrices and the white-balance vectors
  // below.
  dng_camera_profile_tags fCameraProfile;
  // Holds the profiles that parsed successfully, in list order, so it may be shorter than the
  // tag's count.
  std::vector<dng_camera_profile_tags> fExtraCameraProfiles;
  dng_matrix fCameraCalibration1;
  dng_matrix fCameraCalibration2;
  dng_utf8_string fCameraCalibrationSignature;
  dng_vector fAnalogBalance;
  // For files with more than one plane, PostParse keeps either this or fAsShotWhiteXY, never both.
  dng_vector fAsShotNeutral;
  dng_xy_coordinate fAsShotWhiteXY;
  dng_signed_rational fBaselineExposure{0, 1};
  dng_unsigned_rational fBaselineNoise{1, 1};
  // Starts as 0/0, so a missing tag can be told from a stored 0/1. PostParse leaves it alone.
  dng_unsigned_rational fNoiseReductionApplied{0, 0};
  dng_unsigned_rational fBaselineSharpness{1, 1};
  dng_unsigned_rational fLinearResponseLimit{1, 1};
  dng_unsigned_rational fShadowScale{1, 1};
  // Needed because the default of 0/1 is also a value a file can store; the flag records that the
  // tag was really there.
  bool fHasBaselineExposure = false;
  bool fHasShadowScale = false;
  uint32 fDNGPrivateDataCount = 0;
  uint64 fDNGPrivateDataOffset = 0;
  dng_digest16 fRawImageDigest;
  dng_digest16 fNewRawImageDigest;
  dng_digest16 fRawDataUniqueID;
  dng_utf8_string fOriginalRawFileName;
  uint32 fOriginalRawFileDataCount = 0;
  uint64 fOriginalRawFileDataOffset = 0;
  dng_digest16 fOriginalRawFileDigest;
  uint32 fAsShotICCProfileCount = 0;
  uint64 fAsShotICCProfileOffset = 0;
  dng_matrix fAsShotPreProfileMatrix;
  uint32 fCurrentICCProfileCount = 0;
  uint64 fCurrentICCProfileOffset = 0;
  dng_matrix fCurrentPreProfileMatrix;
  uint32 fColorimetricReference = 0;
  dng_utf8_string fAsShotProfileName;
  dng_noise_profile fNoiseProfile;
  dng_int_point fOriginalDefaultFinalSize;
  dng_int_point fOriginalBestQualityFinalSize;
  dng_unsigned_rational fOriginalDefaultCropSizeH;
  dng_unsigned_rational fOriginalDefaultCropSizeV;

  dng_shared() = default;
  virtual ~dng_shared() = default;

  // Returns true when the tag was taken and false when it is unknown or malformed.
  virtual bool ParseTag(dng_stream& stream, dng_exif& exif, uint32 parentCode, bool isMainIFD, uint32 tagCode,
                        uint32 tagType, uint32 tagCount, uint64 tagOffset, int64 offsetDelta);
  // Call once all tags are parsed and before IsValidDNG.
  virtual void PostParse(dng_host& host, dng_exif& exif);
  // Unsupported version (100015) for a backward version newer than we read.
  virtual bool IsValidDNG();

 protected:
  virtual bool ParseIFD0Tag(dng_stream& stream, dng_exif& exif, uint32 parentCode, uint32 tagCode, uint32 tagType,
                            uint32 tagCount, uint64 tagOffset);
  virtual bool ParseExifTag(dng_stream& stream, dng_exif& exif, uint32 parentCode, uint32 tagCode, uint32 tagType,
                            uint32 tagCount, uint64 tagOffset);
};
