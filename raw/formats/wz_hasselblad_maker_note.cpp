// The Hasselblad maker note as far as the Hasselblad reader needs it: a bare
// TIFF directory (the make starts "Hasselblad") whose offsets count from
// the file's start. Tags of a type or count the camera does not write are
// left alone.
#include "dng/foundation/dng_stream.h"
#include "dng/foundation/dng_tag_types.h"
#include "raw/input/wz_shared.h"

namespace {

constexpr uint32 kHasselbladCalibrationSignature = 0x4E494147;

}  // namespace

// Returns true only for a tag it has taken. Fields are stored for later readers; the tables
// themselves are not read here.
bool wz_shared::ParseHasselbladMakerNoteTag(dng_stream& stream, uint32 tagCode, uint32 tagType, uint32 tagCount,
                                            uint64 tagOffset) {
  switch (tagCode) {
    case 17:
      if (tagType != ttLong || tagCount != 1) return false;
      fHasselbladModel = int32(stream.ReadUInt32());
      return true;
    case 19: {
      if (tagType != ttLong || (tagCount != 1 && tagCount != 2)) return false;
      const uint64 low = stream.ReadUInt32();
      const uint64 high = tagCount == 2 ? stream.ReadUInt32() : 0;
      // The first value is the low half. A tag with one value leaves bits 32 and up clear.
      fHasselbladFlags = low | high << 32;
      return true;
    }
    case 22:
      if (tagType != ttLong || tagCount != 1) return false;
      fHasselbladCoating = stream.ReadUInt32();
      return true;
    case 25: {
      if (tagType != ttUndefined || tagCount < 512) return false;
      // Read in the stream's byte order, so the signature matches in either order. It is tested
      // before any field is set, so a foreign block changes nothing.
      if (stream.ReadUInt32() != kHasselbladCalibrationSignature) return false;
      // Seeks from the start of the block each time, so these reads may come in any order.
      auto u16 = [&](uint32 at) {
        stream.SeekForRead(tagOffset + at);
        return uint32(stream.ReadUInt16());
      };
      fHasselbladCalibration = tagOffset;
      fHasselbladCalibrationSize = tagCount;
      fHasselbladCalibrationVersion = u16(32);
      fHasselbladDarkWindow[0] = u16(48);
      fHasselbladDarkWindow[1] = u16(58);
      // Overwrites a model taken earlier from tag 17.
      fHasselbladModel = int32(u16(66));
      const real64 scale = real64(1u << (u16(80) & 31));
      fHasselbladGains = dng_vector(3);
      // Gains share one binary shift: with a shift of 14, 24576 / 16384 = 1.5.
      for (uint32 i = 0; i < 3; ++i) fHasselbladGains[i] = u16(82 + 2 * i) / scale;
      return true;
    }
    case 26: fHasselbladDarkData = tagOffset; return true;
    case 27:
      if (tagType != ttShort || tagCount != 2) return false;
      fHasselbladDarkRows = stream.ReadUInt16();
      fHasselbladDarkColumns = stream.ReadUInt16();
      return true;
    case 41:
      if (tagType != ttSRational || tagCount < 1) return false;
      // Only the place and count are kept; the values are read when the opcodes are built.
      fHasselbladSeamRecord = tagOffset;
      fHasselbladSeamCount = tagCount;
      return true;
    default: return false;
  }
}
