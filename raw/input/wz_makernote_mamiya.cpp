// The Mamiya ZD's maker note as far as the Mamiya reader needs it: a TIFF
// directory whose offsets are file positions; dng_info hands each of its
// tags here with the stream at the tag's value.
#include "dng/foundation/dng_stream.h"
#include "dng/foundation/dng_tag_types.h"
#include "raw/input/wz_shared.h"

namespace {

bool MamiyaInteger(uint32 type) { return type == ttByte || type == ttShort || type == ttLong; }

}  // namespace

bool wz_shared::ParseMamiyaMakerNoteTag(dng_stream& stream, uint32 tagCode, uint32 tagType, uint32 tagCount) {
  switch (tagCode) {
    case 0x00B3: {
      if (!MamiyaInteger(tagType) || tagCount < 4) return false;
      const real64 r = stream.ReadTagValueAsUInt32(tagType), g1 = stream.ReadTagValueAsUInt32(tagType),
                   g2 = stream.ReadTagValueAsUInt32(tagType), b = stream.ReadTagValueAsUInt32(tagType);
      if (g1 + g2 > 0) fMamiyaWBRatios[0] = 2 * r / (g1 + g2), fMamiyaWBRatios[1] = 2 * b / (g1 + g2);
      return true;
    }
    case 0x009B: {
      if (!MamiyaInteger(tagType) || tagCount < 1) return false;
      const uint32 black = stream.ReadTagValueAsUInt32(tagType);
      if (black < 4096)
        for (real64& k : fMakerBlackLevel) k = black;
      return true;
    }
    default: return false;
  }
}
