// The Samsung maker note as far as the Samsung reader needs it: a bare TIFF
// directory (the make starts "Samsung") whose offsets count from the note's
// start. Tags of a type or count the camera does not write are left alone.
#include "dng/foundation/dng_stream.h"
#include "dng/foundation/dng_tag_types.h"
#include "raw/input/wz_shared.h"

namespace {

bool SamsungInteger(uint32 type) { return type == ttShort || type == ttLong || type == ttSLong; }

}  // namespace

bool wz_shared::ParseSamsungMakerNoteTag(dng_stream& stream, dng_exif&, uint32 tagCode, uint32 tagType, uint32 tagCount,
                                         uint64) {
  auto u32 = [&] { return stream.ReadTagValueAsUInt32(tagType); };
  switch (tagCode) {
    case 0xA010: {
      if (!SamsungInteger(tagType) || tagCount < 4) return false;
      const int32 left = int32(u32()), top = int32(u32()), right = int32(u32()), bottom = int32(u32());
      fMakerCropRect = dng_int_rect(top, left, bottom, right);
      return true;
    }
    case 0xA012:
      if (!SamsungInteger(tagType) || tagCount != 1) return false;
      fSamsungExposureFlag = u32() != 0 ? 1 : 0;
      return true;
    case 0xA021: {
      if (!SamsungInteger(tagType) || tagCount < 4) return false;
      const real64 r = u32(), g1 = u32(), g2 = u32(), b = u32();
      if (g1 + g2 > 0) {
        fSamsungWBRatios[0] = r * 2 / (g1 + g2);
        fSamsungWBRatios[1] = b * 2 / (g1 + g2);
      }
      return true;
    }
    case 0xA028:
      if (!SamsungInteger(tagType) || tagCount < 4) return false;
      for (real64& k : fMakerBlackLevel) k = u32();
      return true;
    case 0xA060:
      if (tagType != ttRational || tagCount != 1) return false;
      fSamsungGain = stream.ReadTagValueAsReal64(tagType);
      return true;
    default: return false;
  }
}
