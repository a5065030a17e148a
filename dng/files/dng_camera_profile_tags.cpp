/*
 * Collects the tags of a camera profile, either one at a time through ParseTag or from a
 * self-contained TIFF-like block that ParseExtended walks, handing each entry to ParseTag. Small
 * values are read at once, while hue/saturation maps, the look table and the tone curve are only
 * recorded as offset, count and byte order. Order matters: a color matrix sets the plane count
 * that the reduction and forward matrices need, and a table's dimensions must come before its
 * data.
 */
#include "dng/files/dng_camera_profile_tags.h"

#include <algorithm>

#include "dng/files/dng_tag_codes.h"
#include "dng/foundation/dng_exception.h"
#include "dng/foundation/dng_tag_types.h"
#include "dng/foundation/dng_stream.h"
#include "dng/foundation/dng_tag_fields.h"

namespace {

// Map and table sizes in 64 bits: hues x sats x vals x 3 can pass 2^32.
bool MapCountMatches(uint32 count, uint32 hues, uint32 sats, uint32 vals) {
  // Two sizes are valid: the full table, or one without the entries for the first saturation step.
  // With 90 hues, 30 sats and 1 val these are 8100 and 7830 floats. Dimensions still at zero make
  // both sizes 0, which the test on count rejects.
  const uint64 full = uint64(hues) * sats * vals * 3;
  const uint64 skipped = sats ? uint64(hues) * (sats - 1) * vals * 3 : 0;
  return count != 0 && (uint64(count) == full || uint64(count) == skipped);
}

void ParseDims(dng_stream& stream, uint32 type, uint32 count, uint32& hues, uint32& sats, uint32& vals) {
  hues = stream.ReadTagValueAsUInt32(type);
  // A missing saturation count becomes 0, so no data tag can match afterwards; a missing value
  // count becomes 1, which makes the table two-dimensional.
  sats = count > 1 ? stream.ReadTagValueAsUInt32(type) : 0;
  vals = count > 2 ? stream.ReadTagValueAsUInt32(type) : 1;
}

}  // namespace

bool dng_camera_profile_tags::ParseTag(dng_stream& stream, uint32, uint32 tagCode, uint32 tagType, uint32 tagCount,
                                       uint64 tagOffset) {
  const bool color = fColorPlanes >= 2;
  switch (tagCode) {
    case tcUniqueCameraModel: dng_parse_string_tag(stream, tagCount, fUniqueCameraModel, true); return true;
    case tcColorMatrix1:
    case tcColorMatrix2: {
      bool setPlanes = false;
      if (fColorPlanes == 0) {
        // The first color matrix fixes the plane count from its size: 9 entries give 3 planes and
        // 12 give 4. Later matrices are parsed against that count.
        fColorPlanes = std::min<uint32>(tagCount / 3, 4);
        setPlanes = true;
      }
      if (fColorPlanes < 2) return false;
      dng_matrix& m = tagCode == tcColorMatrix1 ? fColorMatrix1 : fColorMatrix2;
      if (!dng_parse_matrix_tag(stream, tagType, tagCount, fColorPlanes, 3, m)) return false;
      // A second matrix that arrives before any plane count is known serves as the first, and its
      // own slot is emptied.
      if (tagCode == tcColorMatrix2 && setPlanes) {
        fColorMatrix1 = fColorMatrix2;
        fColorMatrix2 = dng_matrix();
      }
      return true;
    }
    case tcReductionMatrix1:
    case tcReductionMatrix2:
    case tcForwardMatrix1:
    case tcForwardMatrix2: {
      if (!color) return false;
      dng_matrix& m = tagCode == tcReductionMatrix1   ? fReductionMatrix1
                      : tagCode == tcReductionMatrix2 ? fReductionMatrix2
                      : tagCode == tcForwardMatrix1   ? fForwardMatrix1
                                                      : fForwardMatrix2;
      // These matrices are 3 rows by fColorPlanes columns, the transpose of the color matrix
      // shape.
      return dng_parse_matrix_tag(stream, tagType, tagCount, 3, fColorPlanes, m);
    }
    case tcCalibrationIlluminant1: fCalibrationIlluminant1 = stream.ReadTagValueAsUInt32(tagType); return true;
    case tcCalibrationIlluminant2: fCalibrationIlluminant2 = stream.ReadTagValueAsUInt32(tagType); return true;
    case tcProfileCalibrationSignature:
      dng_parse_string_tag(stream, tagCount, fProfileCalibrationSignature, false);
      return true;
    case tcProfileName: dng_parse_string_tag(stream, tagCount, fProfileName, false); return true;
    case tcProfileCopyright: dng_parse_string_tag(stream, tagCount, fProfileCopyright, false); return true;
    case tcProfileEmbedPolicy: fEmbedPolicy = stream.ReadTagValueAsUInt32(tagType); return true;
    case tcProfileHueSatMapDims:
      if (tagCount == 0) return false;
      ParseDims(stream, tagType, tagCount, fProfileHues, fProfileSats, fProfileVals);
      return true;
    case tcProfileHueSatMapData1:
    case tcProfileHueSatMapData2:
      if (tagType != ttFloat || !MapCountMatches(tagCount, fProfileHues, fProfileSats, fProfileVals)) return false;
      // fBigEndian is shared by both maps, the look table and the tone curve, so the last of these
      // tags parsed sets it for all.
      fBigEndian = stream.IsBigEndian();
      (tagCode == tcProfileHueSatMapData1 ? fHueSatDeltas1Offset : fHueSatDeltas2Offset) = tagOffset;
      (tagCode == tcProfileHueSatMapData1 ? fHueSatDeltas1Count : fHueSatDeltas2Count) = tagCount;
      return true;
    case tcProfileToneCurve:
      // The curve is stored as pairs of floats, so the count must be even and cover at least two
      // points.
      if (tagType != ttFloat || tagCount < 4 || (tagCount & 1)) return false;
      fBigEndian = stream.IsBigEndian();
      fToneCurveOffset = tagOffset;
      fToneCurveCount = tagCount;
      return true;
    case tcProfileLookTableDims:
      if (tagCount == 0) return false;
      ParseDims(stream, tagType, tagCount, fLookTableHues, fLookTableSats, fLookTableVals);
      return true;
    case tcProfileLookTableData:
      if (tagType != ttFloat || !MapCountMatches(tagCount, fLookTableHues, fLookTableSats, fLookTableVals)) {
        return false;
      }
      fBigEndian = stream.IsBigEndian();
      fLookTableOffset = tagOffset;
      fLookTableCount = tagCount;
      return true;
    case tcProfileHueSatMapEncoding: fHueSatMapEncoding = stream.ReadTagValueAsUInt32(tagType); return true;
    case tcProfileLookTableEncoding: fLookTableEncoding = stream.ReadTagValueAsUInt32(tagType); return true;
    case tcBaselineExposureOffset: fBaselineExposureOffset = stream.ReadTagValueAsSRational(tagType); return true;
    case tcDefaultBlackRender: fDefaultBlackRender = stream.ReadTagValueAsUInt32(tagType); return true;
    default: return false;
  }
}

bool dng_camera_profile_tags::ParseExtended(dng_stream& stream) {
  const bool oldBigEndian = stream.IsBigEndian();
  // Puts the caller's byte order back on every way out, early returns and exceptions included. The
  // stream position is not restored.
  struct Restore {
    dng_stream& s;
    bool big;
    ~Restore() { s.SetBigEndian(big); }
  } restore{stream, oldBigEndian};
  try {
    const uint64 start = stream.Position();
    const uint16 mark = stream.ReadUInt16();
    // Both bytes of either mark are equal, so it reads the same whatever byte order the stream had
    // before.
    if (mark == 0x4D4D) {
      stream.SetBigEndian(true);
    } else if (mark == 0x4949) {
      stream.SetLittleEndian(true);
    } else {
      return false;
    }
    if (stream.ReadUInt16() != magicExtendedProfile) return false;
    const uint32 dirOffset = stream.ReadUInt32();
    const uint64 dir = start + dirOffset;
    if (dir + 2 > stream.Length()) return false;
    stream.SetPositionUnchecked(dir);
    const uint32 entries = stream.ReadUInt16();
    if (entries == 0) return false;
    for (uint32 i = 0; i < entries; ++i) {
      // Seeks afresh for each 12-byte entry because reading the previous value moved the position.
      stream.SeekForRead(dir + 2 + 12 * uint64(i));
      const uint32 tag = stream.ReadUInt16();
      const uint32 type = stream.ReadUInt16();
      const uint32 count = stream.ReadUInt32();
      const uint64 bytes = uint64(count) * tiff_type_size(type);
      uint64 location = stream.Position();
      // Values of up to four bytes sit in the entry itself; larger ones are reached by an offset
      // counted from the start of the block, not of the stream.
      if (bytes > 4) location = start + stream.ReadUInt32();
      // Values must lie wholly inside the stream before anything reads them;
      // a profile missing some of its data (a cut file) is no profile.
      if (location + bytes > stream.Length()) return false;
      stream.SetPositionUnchecked(location);
      // The result is ignored, so an unknown or refused tag does not fail the profile. If a later
      // entry does, the fields set so far keep their values.
      ParseTag(stream, 0, tag, type, count, location);
    }
    return true;
  } catch (const dng_exception&) {
    return false;
  }
}
