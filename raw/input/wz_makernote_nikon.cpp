// The Nikon maker note as far as the Nikon reader needs it. The note is a
// TIFF directory (behind "Nikon\0\2" and its own TIFF header, or bare in
// the D1 family's files); dng_info hands each of its tags here with the
// stream in the note's byte order: white balance, the curve and compression
// data, the P7000/P7100 level record (0x0014) and the rotation Nikon
// Capture recorded (0x0E01). Tags whose type or count is not what the
// camera writes are left alone.
#include <cstring>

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
    case 0x0014: {
      // The COOLPIX NRW record: "NRW " and a four-character version, then
      // binary fields in the note's byte order. Version 0100 (the P6000)
      // keeps its levels elsewhere; the later ones hold the black level
      // (16 bits at 0x20) and the levels as shot (R, G, G, B, 32 bits each
      // at 0x38; red and blue stored halved).
      if (tagType != ttUndefined || tagCount < 0x48) return false;
      char head[8];
      stream.ReadBytes(head, 8);
      if (std::memcmp(head, "NRW ", 4) != 0 || std::memcmp(head + 4, "0100", 4) == 0) return false;
      const uint64 start = stream.Position() - 8;
      stream.SetPositionUnchecked(start + 0x20);
      const real64 black = stream.ReadUInt16();
      stream.SetPositionUnchecked(start + 0x38);
      uint32 levels[4];
      for (uint32& v : levels) v = stream.ReadUInt32();
      for (real64& b : fMakerBlackLevel) b = black;
      if (levels[1] != 0) {
        fNikonWBLevels[0] = 2.0 * levels[0] / levels[1];
        fNikonWBLevels[1] = 2.0 * levels[3] / levels[1];
      }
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
    case 0x0E01: {
      // The editing record Nikon Capture leaves: little-endian entries from
      // byte 22 on, each a 32-bit id, 14 bytes, a 32-bit size that counts
      // four more bytes than the value, then the value. Entry 0x76A43207 is
      // the rotation in degrees (16 bits).
      if (tagType != ttUndefined || tagCount < 44) return false;
      const uint64 start = stream.Position(), end = start + tagCount;
      if (end > stream.Length()) return false;
      const bool bigEndian = stream.IsBigEndian();
      stream.SetLittleEndian(true);
      for (uint64 at = start + 22; at + 22 < end;) {
        stream.SetPositionUnchecked(at);
        const uint32 id = stream.ReadUInt32();
        stream.SetPositionUnchecked(at + 18);
        const uint32 stored = stream.ReadUInt32();
        if (stored < 4 || stored - 4 > end - (at + 22)) break;
        const uint32 size = stored - 4;
        if (id == 0x76A43207 && size >= 2) {
          const uint32 degrees = stream.ReadUInt16();
          if (degrees == 0 || degrees == 90 || degrees == 180 || degrees == 270) fNikonCaptureRotation = degrees;
          break;
        }
        at += 22 + size;
      }
      stream.SetBigEndian(bigEndian);
      return true;
    }
    default: return false;
  }
}
