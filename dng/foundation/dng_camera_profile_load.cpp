// Reading a profile from its parsed tags. Kept apart from the rest of the
// profile: it needs the tag record of the file layer, which only callers
// that parse files link.
#include "dng/files/dng_camera_profile_tags.h"
#include "dng/foundation/dng_camera_profile.h"
#include "dng/foundation/dng_exception.h"
#include "dng/foundation/dng_memory.h"
#include "dng/foundation/dng_stream.h"

void dng_read_hue_sat_deltas(dng_stream& stream, dng_hue_sat_map& map, uint32 hues, uint32 sats, uint32 vals,
                             bool skipSat0) {
  if (vals == 0) vals = 1;
  const uint32 firstSat = (skipSat0 && sats > 0) ? 1 : 0;
  // The data must be present before the map is allocated.
  const uint64 entries = dng_checked_multiply(dng_checked_multiply(hues, sats - firstSat), vals);
  const uint64 bytes = dng_checked_multiply(entries, 12);
  if (stream.Position() > stream.Length() || bytes > stream.Length() - stream.Position()) dng_throw_end_of_file();
  map.SetDimensions(hues, sats, vals);
  for (uint32 v = 0; v < vals; ++v) {
    for (uint32 h = 0; h < hues; ++h) {
      for (uint32 s = firstSat; s < sats; ++s) {
        dng_hue_sat_map::HSBModify modify;
        modify.fHueShift = stream.ReadReal32();
        modify.fSatScale = stream.ReadReal32();
        modify.fValScale = stream.ReadReal32();
        map.SetEntry(h, s, v, modify);
      }
    }
  }
}

namespace {

void ReadMap(dng_stream& stream, const dng_camera_profile_tags& tags, dng_hue_sat_map& map, uint64 offset, uint32 count,
             uint32 hues, uint32 sats, uint32 vals) {
  if (offset == 0 || count == 0) return;
  // Interpolation needs two saturation columns; one would make the kernels
  // read the cell before the first.
  if (hues == 0 || sats < 2) dng_throw_bad_format("hue/saturation map needs a hue and two saturation divisions");
  TempBigEndian order(stream, tags.fBigEndian);
  stream.SeekForRead(offset);
  const uint64 skipCount = uint64(hues) * (sats ? sats - 1 : 0) * (vals ? vals : 1) * 3;
  dng_read_hue_sat_deltas(stream, map, hues, sats, vals, sats > 0 && count == skipCount);
}

}  // namespace

void dng_camera_profile::LoadFromTags(dng_stream& stream, const dng_camera_profile_tags& tags) {
  fUniqueCameraModelRestriction = tags.fUniqueCameraModel;
  if (tags.fProfileName.NotEmpty()) fName = tags.fProfileName;
  fCopyright = tags.fProfileCopyright;
  fEmbedPolicy = tags.fEmbedPolicy;
  fCalibrationIlluminant1 = tags.fCalibrationIlluminant1;
  SetColorMatrix1(tags.fColorMatrix1);
  if (tags.fForwardMatrix1.NotEmpty()) SetForwardMatrix1(tags.fForwardMatrix1);
  if (tags.fReductionMatrix1.NotEmpty()) SetReductionMatrix1(tags.fReductionMatrix1);
  if (tags.fColorMatrix2.NotEmpty()) {
    fCalibrationIlluminant2 = tags.fCalibrationIlluminant2;
    SetColorMatrix2(tags.fColorMatrix2);
    if (tags.fForwardMatrix2.NotEmpty()) SetForwardMatrix2(tags.fForwardMatrix2);
    if (tags.fReductionMatrix2.NotEmpty()) SetReductionMatrix2(tags.fReductionMatrix2);
  }
  fProfileCalibrationSignature = tags.fProfileCalibrationSignature;
  ReadMap(stream, tags, fHueSatDeltas1, tags.fHueSatDeltas1Offset, tags.fHueSatDeltas1Count, tags.fProfileHues,
          tags.fProfileSats, tags.fProfileVals);
  ReadMap(stream, tags, fHueSatDeltas2, tags.fHueSatDeltas2Offset, tags.fHueSatDeltas2Count, tags.fProfileHues,
          tags.fProfileSats, tags.fProfileVals);
  ReadMap(stream, tags, fLookTable, tags.fLookTableOffset, tags.fLookTableCount, tags.fLookTableHues,
          tags.fLookTableSats, tags.fLookTableVals);
  if ((tags.fToneCurveCount & 1) == 0) {
    TempBigEndian order(stream, tags.fBigEndian);
    const uint32 points = tags.fToneCurveCount / 2;
    if (points) {
      stream.SeekForRead(tags.fToneCurveOffset);
      if (stream.Position() > stream.Length() || uint64(points) * 8 > stream.Length() - stream.Position()) {
        dng_throw_end_of_file();
      }
    }
    fToneCurve.SetInvalid();
    for (uint32 j = 0; j < points; ++j) {
      const real64 x = stream.ReadReal32();
      const real64 y = stream.ReadReal32();
      fToneCurve.fCoord.push_back(dng_point_real64(y, x));
    }
  }
  fHueSatMapEncoding = tags.fHueSatMapEncoding;
  fLookTableEncoding = tags.fLookTableEncoding;
  SetBaselineExposureOffset(tags.fBaselineExposureOffset.d ? tags.fBaselineExposureOffset.AsReal64() : 0.0);
  fDefaultBlackRender = tags.fDefaultBlackRender;
  ClearFingerprint();
}

bool dng_camera_profile::ParseExtended(dng_stream& stream) {
  try {
    dng_camera_profile_tags tags;
    if (!tags.ParseExtended(stream)) return false;
    LoadFromTags(stream, tags);
    return true;
  } catch (const dng_exception&) {
    return false;
  }
}
