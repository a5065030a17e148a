// The Pentax maker note as far as the Pentax reader needs it. The note
// ("AOC\0" and a byte-order mark, or the "PENTAX" DNG private data) is a
// TIFF directory whose offsets are file positions; dng_info hands each of
// its tags here with the stream in the note's byte order. Tags of a type or
// count the camera does not write are left alone.
#include "dng/foundation/dng_stream.h"
#include "dng/foundation/dng_tag_types.h"
#include "raw/input/wz_shared.h"

namespace {

bool PentaxInteger(uint32 type) { return type == ttByte || type == ttShort || type == ttLong || type == ttUndefined; }

}  // namespace

bool wz_shared::ParsePentaxMakerNoteTag(dng_stream& stream, dng_exif&, uint32 tagCode, uint32 tagType, uint32 tagCount,
                                        uint64) {
  auto u32 = [&] { return stream.ReadTagValueAsUInt32(tagType); };
  switch (tagCode) {
    case 0x0003:
      if (!PentaxInteger(tagType) || tagCount != 1) return false;
      fPreviewLength = u32();
      return true;
    case 0x0004:
      if (!PentaxInteger(tagType) || tagCount != 1) return false;
      fPreviewOffset = u32();
      return true;
    case 0x0200:
      if (!PentaxInteger(tagType) || tagCount < 4) return false;
      for (real64& b : fMakerBlackLevel) b = u32();
      return true;
    case 0x0201: {
      if (!PentaxInteger(tagType) || tagCount < 4) return false;
      const real64 r = u32(), g1 = u32(), g2 = u32(), b = u32();
      if (r > 0 && b > 0 && g1 + g2 > 0) fMakerNeutral = dng_vector_3((g1 + g2) / 2 / r, 1.0, (g1 + g2) / 2 / b);
      return true;
    }
    case 0x0216: {
      if (!PentaxInteger(tagType) || tagCount < 4) return false;
      const int32 left = int32(u32()), top = int32(u32()), right = int32(u32()), bottom = int32(u32());
      fMakerCropRect = dng_int_rect(top, left, bottom, right);
      return true;
    }
    case 0x0217:
      if (!PentaxInteger(tagType) || tagCount != 1) return false;
      fMakerWhiteLevel = u32();
      return true;
    case 0x0218:
      if (!PentaxInteger(tagType) || tagCount != 1) return false;
      fPentaxOneStop = uint8(u32() != 0);
      return true;
    case 0x0220: {
      if (tagType != ttUndefined || tagCount < 14) return false;
      wz_pentax_huffman_table t;
      t.fKind = stream.ReadUInt16();
      t.fInitialPredictor = int16(stream.ReadUInt16());
      t.fValidity = stream.ReadUInt16();
      for (uint16& w : t.fWords) w = stream.ReadUInt16();
      const uint32 count = t.fKind == 3 ? 15 : 13;
      // A table the tag cannot hold whole stays unusable (validity 0).
      if (tagCount < 14 + count * 3) {
        t.fValidity = 0;
      } else {
        for (uint32 i = 0; i < count; ++i) t.fCodes[i] = int16(stream.ReadUInt16());
        for (uint32 i = 0; i < count; ++i) t.fLengths[i] = stream.ReadUInt8();
      }
      fPentaxHuffman = t;
      return true;
    }
    default: return false;
  }
}
