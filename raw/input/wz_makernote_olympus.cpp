// The Olympus maker note as far as the Olympus reader needs it. The note
// ("OLYMPUS\0" and its own byte-order mark, or the older "OLYMP") is a
// TIFF directory whose sub-directories 0x2010..0x2050 dng_info walks into;
// their tags come here as well, so a value is taken wherever the camera
// put it. Integer white-balance levels are in 1/256; tags of a type or
// count the camera does not write are left alone. The embedded preview is
// the exception: its tags mean it only in their own directory (0x0088 and
// 0x0089 or 0x1036 and 0x1037 in the note, 0x0101 and 0x0102 in the camera
// settings of 0x2020), and its start counts from the note's base.
#include <cstring>

#include "dng/foundation/dng_stream.h"
#include "dng/foundation/dng_tag_types.h"
#include "raw/input/wz_shared.h"

namespace {

bool OlympusNumeric(uint32 type) {
  switch (type) {
    case ttByte:
    case ttShort:
    case ttLong:
    case ttSByte:
    case ttSShort:
    case ttSLong:
    case ttRational:
    case ttSRational:
    case ttFloat:
    case ttDouble: return true;
    default: return false;
  }
}

bool OlympusInteger(uint32 type) {
  return type == ttByte || type == ttShort || type == ttLong || type == ttSShort || type == ttSLong;
}

// The codec's fourteen parameters: tags 0x0640..0x0649, then 0x0650..0x0653.
int32 OlympusCodecIndex(uint32 tag) {
  if (tag >= 0x0640 && tag <= 0x0649) return int32(tag - 0x0640);
  if (tag >= 0x0650 && tag <= 0x0653) return int32(tag - 0x0650 + 10);
  return -1;
}

}  // namespace

bool wz_shared::ParseOlympusMakerNoteTag(dng_stream& stream, dng_exif&, uint32 parentCode, uint32 tagCode,
                                         uint32 tagType, uint32 tagCount, uint64, int64 base) {
  if (!OlympusNumeric(tagType) || tagCount == 0) return false;
  auto u32 = [&] { return stream.ReadTagValueAsUInt32(tagType); };
  auto real = [&] { return stream.ReadTagValueAsReal64(tagType); };
  const bool inNote = parentCode == kWZParentOlympusMakerNote;
  const bool inCameraSettings = parentCode == kWZParentOlympusCameraSettings;
  if ((inNote && (tagCode == 0x0088 || tagCode == 0x1036)) || (inCameraSettings && tagCode == 0x0101)) {
    if (!OlympusInteger(tagType) || tagCount != 1) return false;
    const uint64 start = u32();
    if (base < 0 && start < uint64(-base)) return true;
    fPreviewOffset = base < 0 ? start - uint64(-base) : start + uint64(base);
    return true;
  }
  if ((inNote && (tagCode == 0x0089 || tagCode == 0x1037)) || (inCameraSettings && tagCode == 0x0102)) {
    if (!OlympusInteger(tagType) || tagCount != 1) return false;
    fPreviewLength = u32();
    return true;
  }
  if (const int32 index = OlympusCodecIndex(tagCode); index >= 0) {
    if (!OlympusInteger(tagType)) return false;
    fOlympusCodec[index] = u32();
    return true;
  }
  switch (tagCode) {
    case 0x0611: fValidBits = u32(); return true;
    case 0x0612: fMakerCropOrigin[0] = int32(u32()); return true;
    case 0x0613: fMakerCropOrigin[1] = int32(u32()); return true;
    case 0x0614: fMakerImageSize[0] = u32(); return true;
    case 0x0615: fMakerImageSize[1] = u32(); return true;
    case 0x0620: fOlympusRawKind = u32(); return true;
    case 0x0100: {
      // The as-shot levels, red then blue in 1/256: the camera neutral
      // wherever the camera wrote them. The main note's 0x0100 is its
      // thumbnail, and other sub-directories give the tag other meanings.
      if (parentCode != kWZParentOlympusImageProcessing || !OlympusInteger(tagType) || tagCount < 2) return false;
      const real64 red = real() / 256.0, blue = real() / 256.0;
      if (!(red > 0) || !(blue > 0)) return true;
      fMakerNeutral = dng_vector_3(1.0 / red, 1.0, 1.0 / blue);
      return true;
    }
    case 0x010A:
    case 0x0122: {
      // The daylight preset's levels: the calibration measures against
      // them; they stand in for the neutral only where no as-shot levels
      // came before them.
      if (tagCount < 2) return false;
      const real64 scale = OlympusInteger(tagType) ? 1.0 / 256.0 : 1.0;
      fRedBalance = real() * scale;
      fBlueBalance = real() * scale;
      if (fRedBalance > 0 && fBlueBalance > 0 && fMakerNeutral.Count() == 0)
        fMakerNeutral = dng_vector_3(1.0 / fRedBalance, 1.0, 1.0 / fBlueBalance);
      return true;
    }
    case 0x0125:
    case 0x0126: {
      if (tagCount < 3) return false;
      dng_vector v(3);
      for (uint32 i = 0; i < 3; ++i) v[i] = real();
      (tagCode == 0x0125 ? fOlympusNeutral1 : fOlympusNeutral2) = v;
      return true;
    }
    case 0x0600:
      if (tagCount < 4) return false;
      for (real64& b : fMakerBlackLevel) b = real();
      return true;
    case 0x0805:
      if (tagCount < 2) return false;
      fOlympusLevels[0] = u32();
      fOlympusLevels[1] = u32();
      return true;
    case 0x1113: {
      if (tagCount < 4) return false;
      const int32 left = int32(u32()), top = int32(u32()), right = int32(u32()), bottom = int32(u32());
      fMakerCropRect = dng_int_rect(top, left, bottom, right);
      return true;
    }
    case 0x1502: fDistortionFlags = u32(); return true;
    case 0x150A:
      if (tagCount < 4) return false;
      for (real64& k : fDistortionCoefficients) k = real();
      return true;
    default: return false;
  }
}
