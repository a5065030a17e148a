// The raw values of the camera-profile tags of a DNG file or a stand-alone
// profile: matrices, illuminants, names, and where the hue/saturation map,
// look table and tone curve data lie (read later by the profile).
#pragma once

#include "dng/foundation/dng_matrix.h"
#include "dng/foundation/dng_rational.h"
#include "dng/foundation/dng_string.h"
#include "dng/foundation/dng_types.h"

class dng_stream;

class dng_camera_profile_tags {
 public:
  bool fBigEndian = false;
  uint32 fColorPlanes = 0;
  uint32 fCalibrationIlluminant1 = 0;
  uint32 fCalibrationIlluminant2 = 0;
  dng_matrix fColorMatrix1;
  dng_matrix fColorMatrix2;
  dng_matrix fForwardMatrix1;
  dng_matrix fForwardMatrix2;
  dng_matrix fReductionMatrix1;
  dng_matrix fReductionMatrix2;
  dng_utf8_string fProfileCalibrationSignature;
  dng_utf8_string fProfileName;
  dng_utf8_string fProfileCopyright;
  uint32 fEmbedPolicy = 0;
  uint32 fProfileHues = 0;
  uint32 fProfileSats = 0;
  uint32 fProfileVals = 0;
  uint64 fHueSatDeltas1Offset = 0;
  uint32 fHueSatDeltas1Count = 0;
  uint64 fHueSatDeltas2Offset = 0;
  uint32 fHueSatDeltas2Count = 0;
  uint32 fHueSatMapEncoding = 0;
  uint32 fLookTableHues = 0;
  uint32 fLookTableSats = 0;
  uint32 fLookTableVals = 0;
  uint64 fLookTableOffset = 0;
  uint32 fLookTableCount = 0;
  uint32 fLookTableEncoding = 0;
  dng_signed_rational fBaselineExposureOffset{0, 100};
  uint32 fDefaultBlackRender = 0;
  uint64 fToneCurveOffset = 0;
  uint32 fToneCurveCount = 0;
  dng_utf8_string fUniqueCameraModel;

  virtual ~dng_camera_profile_tags() = default;

  bool ParseTag(dng_stream& stream, uint32 parentCode, uint32 tagCode, uint32 tagType, uint32 tagCount,
                uint64 tagOffset);

  // A stand-alone profile (byte-order mark, magic 0x4352, one directory) at
  // the stream's position; every error while reading gives false.
  bool ParseExtended(dng_stream& stream);
};
