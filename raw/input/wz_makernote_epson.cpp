// The Epson maker note as far as the Epson reader needs it. The note
// ("EPSON\0\x01\0", then a TIFF directory whose offsets are file positions)
// is handed here tag by tag with the stream in the note's byte order: the
// image size (0x020B width, 0x020C height), the four black levels (0x0200,
// four shorts in the 2 x 2 pattern's order), the white-balance record
// (0x0E80, the red and blue multipliers as 16-bit words at bytes 48 and 50,
// in units of 1/256) and the embedded JPEG preview (0x0280). Tags of a type
// or count the camera does not write are left alone.
#include "dng/foundation/dng_stream.h"
#include "dng/foundation/dng_tag_types.h"
#include "raw/input/wz_shared.h"

bool wz_shared::ParseEpsonMakerNoteTag(dng_stream& stream, uint32 tagCode, uint32 tagType, uint32 tagCount,
                                       uint64 tagOffset) {
  const bool integer = tagType == ttShort || tagType == ttLong;
  switch (tagCode) {
    case 0x0200:
      if (tagType != ttShort || tagCount != 4) return false;
      for (real64& b : fMakerBlackLevel) b = stream.ReadUInt16();
      return true;
    case 0x020B:
    case 0x020C:
      if (!integer || tagCount != 1) return false;
      fMakerImageSize[tagCode == 0x020B ? 0 : 1] = stream.ReadTagValueAsUInt32(tagType);
      return true;
    case 0x0280:
      if (tagType != ttUndefined || tagCount == 0) return false;
      fPreviewOffset = tagOffset;
      fPreviewLength = tagCount;
      return true;
    case 0x0E80:
      if (tagType != ttUndefined || tagCount < 52) return false;
      stream.SetPositionUnchecked(tagOffset + 48);
      fEpsonMultipliers[0] = stream.ReadUInt16() / 256.0;
      fEpsonMultipliers[1] = stream.ReadUInt16() / 256.0;
      return true;
    default: return false;
  }
}
