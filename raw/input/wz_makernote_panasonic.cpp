// The maker tags of a Panasonic raw file's IFD 0 (magic 85), which dng_info
// hands here under kWZParentPanasonicIFD0: sensor size and border, black
// levels, the white balance as shot (the neutral), raw-data format and
// offset, the embedded JPEG and the lens blocks.
// The lens blocks carry checksums whose rule is not known here: they are
// not checked, and a block of the right size counts as valid. Within a block
// the engine reads 16-bit words in the file's byte order: distortion (32
// bytes) A at word 2, B at 4, C at 8, D at 11 and Nd at 12; chromatic
// aberration (64 bytes) its enabled flag in bit 0 of word 1, the radii at
// words 2..5, the red shifts at 6..9 and the blue ones at 10..13.
#include <algorithm>

#include "dng/foundation/dng_stream.h"
#include "dng/foundation/dng_tag_types.h"
#include "raw/input/wz_shared.h"

namespace {

bool PanasonicWordBlock(uint32 tagType, uint32 tagCount, uint32 bytes) {
  return (tagType == ttUndefined && tagCount == bytes) ||
         ((tagType == ttShort || tagType == ttSShort) && tagCount == bytes / 2);
}

bool PanasonicNumber(uint32 tagType, uint32 tagCount) {
  return (tagType == ttShort || tagType == ttLong) && tagCount == 1;
}

// The camera neutral as shot, from the levels when all three are given,
// else from the two balances.
void PanasonicNeutral(wz_shared& shared) {
  const uint32* l = shared.fPanasonicWBLevels;
  const uint32* b = shared.fPanasonicBalance;
  if (l[0] && l[1] && l[2]) {
    shared.fMakerNeutral = dng_vector_3(real64(l[1]) / l[0], 1.0, real64(l[1]) / l[2]);
  } else if (b[0] && b[1]) {
    shared.fMakerNeutral = dng_vector_3(256.0 / b[0], 1.0, 256.0 / b[1]);
  }
}

}  // namespace

bool wz_shared::ParsePanasonicTag(dng_stream& stream, uint32 tagCode, uint32 tagType, uint32 tagCount,
                                  uint64 tagOffset) {
  switch (tagCode) {
    case 2:
    case 3:
      if (!PanasonicNumber(tagType, tagCount)) return false;
      fPanasonicSensorSize[tagCode - 2] = stream.ReadTagValueAsUInt32(tagType);
      return true;
    case 4:
    case 5:
    case 6:
    case 7: {
      if (!PanasonicNumber(tagType, tagCount)) return false;
      const int32 v = int32(std::min<uint32>(stream.ReadTagValueAsUInt32(tagType), 0x7FFFFFFF));
      if (tagCode == 4) fMakerCropRect.t = v;
      if (tagCode == 5) fMakerCropRect.l = v;
      if (tagCode == 6) fMakerCropRect.b = v;
      if (tagCode == 7) fMakerCropRect.r = v;
      return true;
    }
    case 28:
    case 29:
    case 30:
      if (!PanasonicNumber(tagType, tagCount)) return false;
      fPanasonicBlackLevels[tagCode - 28] = stream.ReadTagValueAsUInt32(tagType);
      return true;
    case 17:
    case 18:
      if (!PanasonicNumber(tagType, tagCount)) return false;
      fPanasonicBalance[tagCode - 17] = stream.ReadTagValueAsUInt32(tagType);
      PanasonicNeutral(*this);
      return true;
    case 36:
    case 37:
    case 38:
      if (!PanasonicNumber(tagType, tagCount)) return false;
      fPanasonicWBLevels[tagCode - 36] = stream.ReadTagValueAsUInt32(tagType);
      PanasonicNeutral(*this);
      return true;
    case 9:
      if (!PanasonicNumber(tagType, tagCount)) return false;
      fPanasonicCfaCode = stream.ReadTagValueAsUInt32(tagType);
      return true;
    case 45:
      if (!PanasonicNumber(tagType, tagCount)) return false;
      fPanasonicDataFormat = stream.ReadTagValueAsUInt32(tagType);
      return true;
    case 46:
      if (tagType != ttUndefined) return false;
      fPanasonicPreviewOffset = tagOffset;
      fPanasonicPreviewLength = tagCount;
      return true;
    case 280:
      if (!PanasonicNumber(tagType, tagCount)) return false;
      fPanasonicDataOffset = stream.ReadTagValueAsUInt32(tagType);
      return true;
    case 281: {
      if (!PanasonicWordBlock(tagType, tagCount, 32)) return false;
      uint16 w[16];
      for (uint16& v : w) v = stream.ReadUInt16();
      wz_panasonic_distortion& d = fPanasonicDistortion;
      d.fValid = true;
      d.fParams[0] = int16(w[2]);
      d.fParams[1] = int16(w[4]);
      d.fParams[2] = int16(w[8]);
      d.fParams[3] = int16(w[11]);
      d.fRadius = w[12];
      return true;
    }
    case 283: {
      if (!PanasonicWordBlock(tagType, tagCount, 64)) return false;
      uint16 w[32];
      for (uint16& v : w) v = stream.ReadUInt16();
      wz_panasonic_chromatic_aberration& ca = fPanasonicChromaticAberration;
      ca.fBlockValid = true;
      ca.fPresent = (w[1] & 1) != 0;
      for (uint32 i = 0; i < 4; ++i) {
        ca.fRadii[i] = w[2 + i];
        ca.fRed[i] = int16(w[6 + i]);
        ca.fBlue[i] = int16(w[10 + i]);
      }
      return true;
    }
    default: return false;
  }
}
