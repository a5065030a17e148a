// The Nikon maker note as far as the Nikon reader needs it. The note is a
// TIFF directory (behind "Nikon\0\2" and its own TIFF header, or bare in
// the D1 family's files); dng_info hands each of its tags here with the
// stream in the note's byte order. Tags whose type or count is not what
// the camera writes are left alone.
#include "dng/foundation/dng_stream.h"
#include "dng/foundation/dng_tag_fields.h"
#include "dng/foundation/dng_tag_types.h"
#include "raw/input/wz_shared.h"

bool wz_shared::ParseNikonMakerNoteTag(dng_stream& stream, dng_exif&, uint32 tagCode, uint32 tagType, uint32 tagCount,
                                       uint64 tagOffset) {
  fNikonByteOrder = stream.IsBigEndian();
  switch (tagCode) {
    case 0x0005:
      if (tagType != ttAscii) return false;
      dng_parse_string_tag(stream, tagCount, fNikonWhiteBalance);
      return true;
    case 0x000C: {
      if (tagType != ttRational || tagCount < 2) return false;
      const real64 red = stream.ReadTagValueAsReal64(tagType), blue = stream.ReadTagValueAsReal64(tagType);
      if (!(red > 0) || !(blue > 0)) return true;
      fMakerNeutral = dng_vector_3(1.0 / red, 1.0, 1.0 / blue);
      return true;
    }
    case 0x0022:
      if ((tagType != ttShort && tagType != ttLong) || tagCount != 1) return false;
      fNikonActiveDLighting = stream.ReadTagValueAsUInt32(tagType);
      return true;
    case 0x008C:
      if (tagType != ttUndefined) return false;
      fNikonCurve1Offset = tagOffset;
      return true;
    case 0x0096:
      if (tagType != ttUndefined) return false;
      fNikonCurveDataOffset = tagOffset;
      fNikonCurveDataCount = tagCount;
      return true;
    default: return false;
  }
}
