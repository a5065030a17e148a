// The Kodak private directory (tag 33424) as far as the Kodak readers need
// it; dng_info hands each of its tags here with the stream at the tag's
// value. Tags of a type or count the cameras do not write are left alone.
#include "dng/files/dng_tag_codes.h"
#include "dng/foundation/dng_stream.h"
#include "dng/foundation/dng_tag_types.h"
#include "raw/input/wz_shared.h"

namespace {

bool KodakInteger(uint32 type) {
  return type == ttByte || type == ttShort || type == ttLong || type == ttSShort || type == ttSLong;
}

bool KodakNumber(uint32 type) {
  return KodakInteger(type) || type == ttRational || type == ttSRational || type == ttFloat || type == ttDouble;
}

}  // namespace

bool wz_shared::ParseKodakTag(dng_stream& stream, dng_exif&, uint32 parentCode, uint32 tagCode, uint32 tagType,
                              uint32 tagCount, uint64 tagOffset) {
  if (parentCode != tcKodakPrivateIFD || tagCount == 0) return false;
  switch (tagCode) {
    case 0x03FC:
      if (!KodakInteger(tagType)) return false;
      fKodakWBPreset = stream.ReadTagValueAsInt32(tagType);
      return true;
    case 0x0846:
      if (!KodakInteger(tagType)) return false;
      fKodakColorTemperature = stream.ReadTagValueAsInt32(tagType);
      return true;
    case 0x0848:
    case 0x0849:
    case 0x084A:
    case 0x084B:
    case 0x084C:
    case 0x084D: {
      if (!KodakNumber(tagType) || tagCount < 3) return false;
      real64 v[3];
      for (real64& x : v) x = stream.ReadTagValueAsReal64(tagType);
      // Only a usable neutral is kept.
      if (v[0] > 0 && v[1] > 0 && v[2] > 0) fKodakWBNeutrals[tagCode - 0x0848] = dng_vector_3(v[0], v[1], v[2]);
      return true;
    }
    case 0x0903:
      if (!KodakNumber(tagType)) return false;
      fKodakBaseISO = stream.ReadTagValueAsReal64(tagType);
      return true;
    case 0x090D:
      if (tagType != ttShort) return false;
      fKodakLinearizationCount = tagCount;
      fKodakLinearizationOffset = tagOffset;
      return true;
    case 0x040F:
    case 0x0410:
      if (tagType != ttShort && tagType != ttSShort) return false;
      (tagCode == 0x040F ? fKodakBlackDeltaHOffset : fKodakBlackDeltaVOffset) = tagOffset;
      return true;
    case 0xFA13:
    case 0xFA14:
    case 0xFA31:
    case 0xFA32: {
      if (!KodakInteger(tagType)) return false;
      const uint32 v = stream.ReadTagValueAsUInt32(tagType);
      if (tagCode == 0xFA13 || tagCode == 0xFA14) {
        fKodakRawSize[tagCode - 0xFA13] = v;
      } else {
        fMakerImageSize[tagCode - 0xFA31] = v;
      }
      fKodakIFDTags = true;
      return true;
    }
    default: return false;
  }
}
