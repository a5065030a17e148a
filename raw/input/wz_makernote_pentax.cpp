// The Pentax maker note as far as the Pentax reader needs it. The note
// ("AOC\0" and a byte-order mark, or the "PENTAX" DNG private data) is a
// TIFF directory whose offsets are file positions; dng_info hands each of
// its tags here with the stream in the note's byte order. The documented
// tags give the picture's area (0x0038 offset, 0x0039 size), the white
// level (0x007E) and highlight correction (0x0069); 0x0216 is the battery
// record and not read. Tags of a type or count the camera does not write
// are left alone.
#include "dng/foundation/dng_stream.h"
#include "dng/foundation/dng_tag_types.h"
#include "raw/input/wz_shared.h"

namespace {

bool PentaxInteger(uint32 type) { return type == ttByte || type == ttShort || type == ttLong || type == ttUndefined; }

// The sensor area once both the offset and the size are known.
void PentaxSensorArea(wz_shared& shared) {
  if (shared.fPentaxImageAreaParts != 3) return;
  const int64 left = shared.fPentaxImageArea[0], top = shared.fPentaxImageArea[1];
  const int64 right = left + shared.fPentaxImageArea[2], bottom = top + shared.fPentaxImageArea[3];
  if (right > 0x7FFFFFFF || bottom > 0x7FFFFFFF) return;
  shared.fMakerCropRect = dng_int_rect(int32(top), int32(left), int32(bottom), int32(right));
}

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
    case 0x0038:
      // ImageAreaOffset: left and top of the picture within the raw data.
      if (!PentaxInteger(tagType) || tagCount < 2) return false;
      fPentaxImageArea[0] = u32();
      fPentaxImageArea[1] = u32();
      fPentaxImageAreaParts |= 1;
      PentaxSensorArea(*this);
      return true;
    case 0x0039:
      // RawImageSize: width and height of that picture.
      if (!PentaxInteger(tagType) || tagCount < 2) return false;
      fPentaxImageArea[2] = u32();
      fPentaxImageArea[3] = u32();
      fPentaxImageAreaParts |= 2;
      PentaxSensorArea(*this);
      return true;
    case 0x0069:
      // DynamicRangeExpansion: its first byte switches highlight correction,
      // which takes a stop of headroom.
      if (!PentaxInteger(tagType) || tagCount < 1) return false;
      fPentaxOneStop = uint8(u32() != 0);
      return true;
    case 0x007E:
      if (!PentaxInteger(tagType) || tagCount != 1) return false;
      fMakerWhiteLevel = u32();
      return true;
    case 0x0220: {
      if (tagType != ttUndefined || tagCount < 14) return false;
      wz_pentax_huffman_table t;
      t.fPresent = true;
      t.fKind = stream.ReadUInt16();
      t.fInitialPredictor = int16(stream.ReadUInt16());
      t.fValidity = stream.ReadUInt16();
      for (uint16& w : t.fWords) w = stream.ReadUInt16();
      const uint32 count = t.fKind == 3 ? 15 : 13;
      // A table the tag cannot hold whole keeps lengths of 0: unusable.
      if (tagCount >= 14 + count * 3) {
        for (uint32 i = 0; i < count; ++i) t.fCodes[i] = int16(stream.ReadUInt16());
        for (uint32 i = 0; i < count; ++i) t.fLengths[i] = stream.ReadUInt8();
      }
      fPentaxHuffman = t;
      return true;
    }
    default: return false;
  }
}
