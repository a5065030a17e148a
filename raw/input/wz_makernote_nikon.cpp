// The Nikon maker note as far as the Nikon reader needs it. The note is a
// TIFF directory (behind "Nikon\0\2" and its own TIFF header, or bare in
// the D1 family's files); dng_info hands each of its tags here with the
// stream in the note's byte order: white balance, the curve and compression
// data, the P7000/P7100 level record (0x0014), the colour balance of
// 0x0097 deciphered under the serial number (0x001D) and shutter count
// (0x00A7), and the rotation Nikon Capture recorded (0x0E01). Tags whose type or count is not what the
// camera writes are left alone.
#include <cstring>

#include "dng/foundation/dng_stream.h"
#include "dng/foundation/dng_tag_fields.h"
#include "dng/foundation/dng_tag_types.h"
#include "raw/input/wz_shared.h"

namespace {

// The key bytes of the enciphered blocks, by the serial key's low byte and
// by the shutter count's bytes XORed, as exiftool's tables give them.
constexpr uint8 kNikonKeyBySerial[256] = {
    0xc1, 0xbf, 0x6d, 0x0d, 0x59, 0xc5, 0x13, 0x9d, 0x83, 0x61, 0x6b, 0x4f, 0xc7, 0x7f, 0x3d, 0x3d, 0x53, 0x59, 0xe3,
    0xc7, 0xe9, 0x2f, 0x95, 0xa7, 0x95, 0x1f, 0xdf, 0x7f, 0x2b, 0x29, 0xc7, 0x0d, 0xdf, 0x07, 0xef, 0x71, 0x89, 0x3d,
    0x13, 0x3d, 0x3b, 0x13, 0xfb, 0x0d, 0x89, 0xc1, 0x65, 0x1f, 0xb3, 0x0d, 0x6b, 0x29, 0xe3, 0xfb, 0xef, 0xa3, 0x6b,
    0x47, 0x7f, 0x95, 0x35, 0xa7, 0x47, 0x4f, 0xc7, 0xf1, 0x59, 0x95, 0x35, 0x11, 0x29, 0x61, 0xf1, 0x3d, 0xb3, 0x2b,
    0x0d, 0x43, 0x89, 0xc1, 0x9d, 0x9d, 0x89, 0x65, 0xf1, 0xe9, 0xdf, 0xbf, 0x3d, 0x7f, 0x53, 0x97, 0xe5, 0xe9, 0x95,
    0x17, 0x1d, 0x3d, 0x8b, 0xfb, 0xc7, 0xe3, 0x67, 0xa7, 0x07, 0xf1, 0x71, 0xa7, 0x53, 0xb5, 0x29, 0x89, 0xe5, 0x2b,
    0xa7, 0x17, 0x29, 0xe9, 0x4f, 0xc5, 0x65, 0x6d, 0x6b, 0xef, 0x0d, 0x89, 0x49, 0x2f, 0xb3, 0x43, 0x53, 0x65, 0x1d,
    0x49, 0xa3, 0x13, 0x89, 0x59, 0xef, 0x6b, 0xef, 0x65, 0x1d, 0x0b, 0x59, 0x13, 0xe3, 0x4f, 0x9d, 0xb3, 0x29, 0x43,
    0x2b, 0x07, 0x1d, 0x95, 0x59, 0x59, 0x47, 0xfb, 0xe5, 0xe9, 0x61, 0x47, 0x2f, 0x35, 0x7f, 0x17, 0x7f, 0xef, 0x7f,
    0x95, 0x95, 0x71, 0xd3, 0xa3, 0x0b, 0x71, 0xa3, 0xad, 0x0b, 0x3b, 0xb5, 0xfb, 0xa3, 0xbf, 0x4f, 0x83, 0x1d, 0xad,
    0xe9, 0x2f, 0x71, 0x65, 0xa3, 0xe5, 0x07, 0x35, 0x3d, 0x0d, 0xb5, 0xe9, 0xe5, 0x47, 0x3b, 0x9d, 0xef, 0x35, 0xa3,
    0xbf, 0xb3, 0xdf, 0x53, 0xd3, 0x97, 0x53, 0x49, 0x71, 0x07, 0x35, 0x61, 0x71, 0x2f, 0x43, 0x2f, 0x11, 0xdf, 0x17,
    0x97, 0xfb, 0x95, 0x3b, 0x7f, 0x6b, 0xd3, 0x25, 0xbf, 0xad, 0xc7, 0xc5, 0xc5, 0xb5, 0x8b, 0xef, 0x2f, 0xd3, 0x07,
    0x6b, 0x25, 0x49, 0x95, 0x25, 0x49, 0x6d, 0x71, 0xc7,
};
constexpr uint8 kNikonKeyByCount[256] = {
    0xa7, 0xbc, 0xc9, 0xad, 0x91, 0xdf, 0x85, 0xe5, 0xd4, 0x78, 0xd5, 0x17, 0x46, 0x7c, 0x29, 0x4c, 0x4d, 0x03, 0xe9,
    0x25, 0x68, 0x11, 0x86, 0xb3, 0xbd, 0xf7, 0x6f, 0x61, 0x22, 0xa2, 0x26, 0x34, 0x2a, 0xbe, 0x1e, 0x46, 0x14, 0x68,
    0x9d, 0x44, 0x18, 0xc2, 0x40, 0xf4, 0x7e, 0x5f, 0x1b, 0xad, 0x0b, 0x94, 0xb6, 0x67, 0xb4, 0x0b, 0xe1, 0xea, 0x95,
    0x9c, 0x66, 0xdc, 0xe7, 0x5d, 0x6c, 0x05, 0xda, 0xd5, 0xdf, 0x7a, 0xef, 0xf6, 0xdb, 0x1f, 0x82, 0x4c, 0xc0, 0x68,
    0x47, 0xa1, 0xbd, 0xee, 0x39, 0x50, 0x56, 0x4a, 0xdd, 0xdf, 0xa5, 0xf8, 0xc6, 0xda, 0xca, 0x90, 0xca, 0x01, 0x42,
    0x9d, 0x8b, 0x0c, 0x73, 0x43, 0x75, 0x05, 0x94, 0xde, 0x24, 0xb3, 0x80, 0x34, 0xe5, 0x2c, 0xdc, 0x9b, 0x3f, 0xca,
    0x33, 0x45, 0xd0, 0xdb, 0x5f, 0xf5, 0x52, 0xc3, 0x21, 0xda, 0xe2, 0x22, 0x72, 0x6b, 0x3e, 0xd0, 0x5b, 0xa8, 0x87,
    0x8c, 0x06, 0x5d, 0x0f, 0xdd, 0x09, 0x19, 0x93, 0xd0, 0xb9, 0xfc, 0x8b, 0x0f, 0x84, 0x60, 0x33, 0x1c, 0x9b, 0x45,
    0xf1, 0xf0, 0xa3, 0x94, 0x3a, 0x12, 0x77, 0x33, 0x4d, 0x44, 0x78, 0x28, 0x3c, 0x9e, 0xfd, 0x65, 0x57, 0x16, 0x94,
    0x6b, 0xfb, 0x59, 0xd0, 0xc8, 0x22, 0x36, 0xdb, 0xd2, 0x63, 0x98, 0x43, 0xa1, 0x04, 0x87, 0x86, 0xf7, 0xa6, 0x26,
    0xbb, 0xd6, 0x59, 0x4d, 0xbf, 0x6a, 0x2e, 0xaa, 0x2b, 0xef, 0xe6, 0x78, 0xb6, 0x4e, 0xe0, 0x2f, 0xdc, 0x7c, 0xbe,
    0x57, 0x19, 0x32, 0x7e, 0x2a, 0xd0, 0xb8, 0xba, 0x29, 0x00, 0x3c, 0x52, 0x7d, 0xa8, 0x49, 0x3b, 0x2d, 0xeb, 0x25,
    0x49, 0xfa, 0xa3, 0xaa, 0x39, 0xa7, 0xc5, 0xa7, 0x50, 0x11, 0x36, 0xfb, 0xc6, 0x67, 0x4a, 0xf5, 0xa5, 0x12, 0x65,
    0x7e, 0xb0, 0xdf, 0xaf, 0x4e, 0xb3, 0x61, 0x7f, 0x2f,
};

// Colour balance versions 0215..0217 (the D3100, D5100, D7000, D4, D800):
// the levels G, R, B, G in the note's order, 16 bits each, 4 bytes into the
// part enciphered from byte 284.
constexpr uint32 kNikonBalanceStart = 284, kNikonBalanceLevels = 4;

bool NikonBalanceVersion(const char v[4]) {
  return v[0] == '0' && v[1] == '2' && v[2] == '1' && v[3] >= '5' && v[3] <= '7';
}

}  // namespace

void wz_nikon_decipher(uint8* data, uint32 count, uint32 serialKey, uint32 shutterCount) {
  const uint32 key = (shutterCount ^ shutterCount >> 8 ^ shutterCount >> 16 ^ shutterCount >> 24) & 0xFF;
  const uint32 ci = kNikonKeyBySerial[serialKey & 0xFF];
  uint32 cj = kNikonKeyByCount[key], ck = 0x60;
  for (uint32 i = 0; i < count; ++i) {
    cj = (cj + ci * ck) & 0xFF;
    ck = (ck + 1) & 0xFF;
    data[i] = uint8(data[i] ^ cj);
  }
}

// Once the serial key, the shutter count and the enciphered balance are all
// known (in whichever order the note gave them), the balance as a neutral.
void wz_shared::DecipherNikonColorBalance(dng_stream& stream) {
  if (fNikonSerialKey < 0 || fNikonShutterCount < 0 || fNikonColorBalanceOffset == 0) return;
  const uint64 at = fNikonColorBalanceOffset;
  fNikonColorBalanceOffset = 0;
  if (fNikonColorBalanceCount < kNikonBalanceStart + kNikonBalanceLevels + 8 ||
      at + kNikonBalanceStart + kNikonBalanceLevels + 8 > stream.Length())
    return;
  char version[4];
  stream.SetPositionUnchecked(at);
  stream.ReadBytes(version, 4);
  if (!NikonBalanceVersion(version)) return;
  uint8 bytes[kNikonBalanceLevels + 8];
  stream.SetPositionUnchecked(at + kNikonBalanceStart);
  stream.ReadBytes(bytes, sizeof bytes);
  wz_nikon_decipher(bytes, sizeof bytes, uint32(fNikonSerialKey), uint32(fNikonShutterCount));
  uint32 level[4];
  for (uint32 k = 0; k < 4; ++k) {
    const uint8* b = bytes + kNikonBalanceLevels + 2 * k;
    level[k] = stream.IsBigEndian() ? uint32(b[0]) << 8 | b[1] : uint32(b[1]) << 8 | b[0];
  }
  // G, R, B, G: the neutral is green over each.
  if (level[0] == 0 || level[1] == 0 || level[2] == 0) return;
  fNikonColorBalance = dng_vector_3(real64(level[0]) / level[1], 1.0, real64(level[0]) / level[2]);
}

bool wz_shared::ParseNikonMakerNoteTag(dng_stream& stream, dng_exif& exif, uint32 tagCode, uint32 tagType,
                                       uint32 tagCount, uint64 tagOffset) {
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
    case 0x001D: {
      // The serial number keys the enciphered blocks: as a number when it
      // is one, else the bodies' fixed key (0x22 for the D50).
      if (tagType != ttAscii) return false;
      dng_utf8_string serial;
      dng_parse_string_tag(stream, tagCount, serial);
      const char* text = serial.Get();
      bool digits = text[0] != 0;
      uint32 key = 0;
      for (const char* c = text; *c; ++c) {
        if (*c < '0' || *c > '9') digits = false;
        key = key * 10 + uint32(*c - '0');
      }
      fNikonSerialKey = digits ? int64(key) : exif.fModel.EndsWith("D50") ? 0x22 : 0x60;
      DecipherNikonColorBalance(stream);
      return true;
    }
    case 0x0097:
      if (tagType != ttUndefined) return false;
      fNikonColorBalanceOffset = tagOffset;
      fNikonColorBalanceCount = tagCount;
      DecipherNikonColorBalance(stream);
      return true;
    case 0x00A7:
      if (tagType != ttLong || tagCount != 1) return false;
      fNikonShutterCount = stream.ReadUInt32();
      DecipherNikonColorBalance(stream);
      return true;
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
