/*
 * Turns the parts of a negative and its camera profile into tags of a TIFF directory supplied by
 * the caller. Each constructor converts values into member arrays, builds tags over them with Make
 * and gives the directory the tags' addresses, so the directory must be written while the set
 * exists. The linearization table and the hue/saturation deltas are passed straight from the
 * negative or profile, which must stay alive as well. Parts that are absent or have the wrong
 * shape are left out. The extended profile writer uses the profile set to produce a self-contained
 * block with its own small header.
 */
#include "dng/files/dng_negative_tag_sets.h"

#include <new>

#include "dng/files/dng_linearization_info.h"
#include "dng/files/dng_mosaic_info.h"
#include "dng/files/dng_negative.h"
#include "dng/files/dng_tag_codes.h"
#include "dng/foundation/dng_camera_profile.h"
#include "dng/foundation/dng_exception.h"
#include "dng/foundation/dng_hue_sat_map.h"
#include "dng/foundation/dng_image.h"
#include "dng/foundation/dng_stream.h"
#include "dng/foundation/dng_tone_curve.h"

namespace {

// Converts real64 deltas to rationals over a common denominator. A count of zero gives null, which
// callers take as "no tag"; with any other count, block must be present and hold that many values.
// Allocation failure is turned into the library's own memory exception.
std::unique_ptr<dng_signed_rational[]> Deltas(const dng_memory_block* block, uint32 count, int32 denominator) {
  if (count == 0) return nullptr;
  std::unique_ptr<dng_signed_rational[]> out(new (std::nothrow) dng_signed_rational[count]);
  if (!out) dng_throw_memory_full();
  const real64* values = block->Buffer_T<real64>();
  for (uint32 i = 0; i < count; ++i) out[i].SetReal64(values[i], denominator);
  return out;
}

}  // namespace

dng_linearization_tag_set::dng_linearization_tag_set(dng_tiff_directory& directory, const dng_negative& negative,
                                                     uint32 planes) {
  if (planes == 0) planes = negative.RawImage().Planes();
  // The black and white level arrays have room for four planes, so a larger count has to stop
  // here, before they are filled.
  if (planes > 4) dng_throw_program_error("too many raw planes");

  if (const dng_linearization_info* info = negative.GetLinearizationInfo()) {
    const dng_int_rect& area = info->fActiveArea;
    // An empty rectangle means no active area was set, and the tag is omitted. The values go out
    // as top, left, bottom, right.
    if (area.t < area.b && area.l < area.r) {
      fActiveArea[0] = uint32(area.t);
      fActiveArea[1] = uint32(area.l);
      fActiveArea[2] = uint32(area.b);
      fActiveArea[3] = uint32(area.r);
      directory.AddTag(&Make<tag_uint32_ptr>(tcActiveArea, fActiveArea, 4));
    }
    // fMaskedAreas holds four rectangles of four values, so further areas are ignored. Two areas
    // give a count of 8.
    const uint32 masked = info->fMaskedAreaCount > 4 ? 4 : info->fMaskedAreaCount;
    if (masked > 0) {
      for (uint32 i = 0; i < masked; ++i) {
        const dng_int_rect& r = info->fMaskedArea[i];
        fMaskedAreas[4 * i] = uint32(r.t);
        fMaskedAreas[4 * i + 1] = uint32(r.l);
        fMaskedAreas[4 * i + 2] = uint32(r.b);
        fMaskedAreas[4 * i + 3] = uint32(r.r);
      }
      directory.AddTag(&Make<tag_uint32_ptr>(tcMaskedAreas, fMaskedAreas, 4 * masked));
    }
    if (info->fLinearizationTable) {
      directory.AddTag(&Make<tag_uint16_ptr>(tcLinearizationTable, info->fLinearizationTable->Buffer_T<uint16>(),
                                             info->TableEntries()));
    }

    // The clamp to 8 x 8 matches fBlackLevel, which holds 8 * 8 * 4 entries.
    const uint32 rows = info->fBlackLevelRepeatRows > 8 ? 8 : info->fBlackLevelRepeatRows;
    const uint32 cols = info->fBlackLevelRepeatCols > 8 ? 8 : info->fBlackLevelRepeatCols;
    fBlackLevelRepeatDim[0] = uint16(rows);
    fBlackLevelRepeatDim[1] = uint16(cols);
    directory.AddTag(&Make<tag_uint16_ptr>(tcBlackLevelRepeatDim, fBlackLevelRepeatDim, 2));
    // A denominator of zero or less becomes 1, which keeps the rationals valid. The deltas below
    // use the same one.
    const uint32 denominator = info->fBlackDenom > 0 ? uint32(info->fBlackDenom) : 1;
    uint32 k = 0;
    // Planes vary fastest, then columns, then rows. In a 2 x 2 pattern with 3 planes, row 1,
    // column 0, plane 2 lands at index (1 * 2 + 0) * 3 + 2 = 8, and k ends at 12. The pattern size
    // written above must use the same clamped rows and cols, or a reader would split the list
    // wrongly.
    for (uint32 r = 0; r < rows; ++r)
      for (uint32 c = 0; c < cols; ++c)
        for (uint32 p = 0; p < planes; ++p) fBlackLevel[k++].SetReal64(info->fBlackLevel[r][c][p], denominator);
    directory.AddTag(&Make<tag_urational_ptr>(tcBlackLevel, fBlackLevel, k));

    // Deltas may be negative, hence signed rationals where the black level itself is unsigned.
    // Members own the arrays so that they outlast this constructor.
    fBlackDeltaH = Deltas(info->fBlackDeltaH.get(), info->DeltaHCount(), int32(denominator));
    if (fBlackDeltaH)
      directory.AddTag(&Make<tag_srational_ptr>(tcBlackLevelDeltaH, fBlackDeltaH.get(), info->DeltaHCount()));
    fBlackDeltaV = Deltas(info->fBlackDeltaV.get(), info->DeltaVCount(), int32(denominator));
    if (fBlackDeltaV)
      directory.AddTag(&Make<tag_srational_ptr>(tcBlackLevelDeltaV, fBlackDeltaV.get(), info->DeltaVCount()));
  }

  // White levels are written even without linearization info. One tag covers the planes, so a
  // single value above 65535 moves them all to 32 bits: with 65535, 65535 and 70000 the 16-bit
  // copy of the last would be 4464, and that array goes unused.
  bool fitsShort = true;
  for (uint32 p = 0; p < planes; ++p) {
    fWhiteLevel32[p] = negative.WhiteLevel(p);
    fWhiteLevel16[p] = static_cast<uint16>(fWhiteLevel32[p]);
    fitsShort = fitsShort && fWhiteLevel32[p] <= 0xFFFF;
  }
  if (fitsShort)
    directory.AddTag(&Make<tag_uint16_ptr>(tcWhiteLevel, fWhiteLevel16, planes));
  else
    directory.AddTag(&Make<tag_uint32_ptr>(tcWhiteLevel, fWhiteLevel32, planes));
}

dng_mosaic_tag_set::dng_mosaic_tag_set(dng_tiff_directory& directory, const dng_mosaic_info& info) {
  // A pattern size of zero both ways means the data has no colour filter array, so the directory
  // gets no mosaic tags.
  if (info.fCFAPatternSize.v == 0 && info.fCFAPatternSize.h == 0) return;
  const uint32 rows = uint32(info.fCFAPatternSize.v) > 8 ? 8 : uint32(info.fCFAPatternSize.v);
  const uint32 cols = uint32(info.fCFAPatternSize.h) > 8 ? 8 : uint32(info.fCFAPatternSize.h);
  const uint32 colors = info.fColorPlanes > 4 ? 4 : info.fColorPlanes;
  fCFARepeatPatternDim[0] = uint16(rows);
  fCFARepeatPatternDim[1] = uint16(cols);
  // The source is a fixed grid, but the tag wants the cells packed by the actual column count: in
  // a 2 x 2 pattern, row 1, column 0 goes to index 2.
  for (uint32 r = 0; r < rows; ++r)
    for (uint32 c = 0; c < cols; ++c) fCFAPattern[r * cols + c] = info.fCFAPattern[r][c];
  for (uint32 i = 0; i < colors; ++i) fCFAPlaneColor[i] = info.fCFAPlaneColor[i];
  directory.AddTag(&Make<tag_uint16_ptr>(tcCFARepeatPatternDim, fCFARepeatPatternDim, 2));
  directory.AddTag(&Make<tag_uint8_ptr>(tcCFAPattern, fCFAPattern, rows * cols));
  directory.AddTag(&Make<tag_uint8_ptr>(tcCFAPlaneColor, fCFAPlaneColor, colors));
  directory.AddTag(&Make<tag_uint16>(tcCFALayout, uint16(info.fCFALayout)));
  // The green split concerns the two green sites of a Bayer cell, so it is written just for 2 x 2
  // patterns with three colours.
  if (rows == 2 && cols == 2 && info.fColorPlanes == 3)
    directory.AddTag(&Make<tag_uint32>(tcBayerGreenSplit, info.fBayerGreenSplit));
}

dng_color_tag_set::dng_color_tag_set(dng_tiff_directory& directory, const dng_negative& negative) {
  const uint32 channels = negative.ColorChannels();
  // Single-channel negatives get none of these colour tags, and the member arrays limit the rest
  // to four channels.
  if (channels <= 1 || channels > 4) return;

  bool calibrationWritten = false;
  const struct {
    uint16 code;
    const dng_matrix& m;
  } calibrations[] = {{tcCameraCalibration1, negative.CameraCalibration1()},
                      {tcCameraCalibration2, negative.CameraCalibration2()}};
  for (const auto& c : calibrations) {
    // A calibration matrix must be channels x channels; an unset one fails this test and is
    // skipped.
    if (c.m.Rows() != channels || c.m.Cols() != channels) continue;
    directory.AddTag(&Make<tag_matrix>(c.code, c.m));
    calibrationWritten = true;
  }
  // The signature qualifies the calibration matrices, so it is written if at least one of them
  // was.
  if (calibrationWritten && negative.CameraCalibrationSignature().NotEmpty())
    directory.AddTag(&Make<tag_string>(tcCameraCalibrationSignature, negative.CameraCalibrationSignature(), false));
  if (negative.AsShotProfileName().NotEmpty())
    directory.AddTag(&Make<tag_string>(tcAsShotProfileName, negative.AsShotProfileName(), false));

  const dng_vector& balance = negative.AnalogBalanceVector();
  // Channels without a stored balance get 1.0, a neutral gain, so the tag has a value for every
  // channel.
  for (uint32 i = 0; i < channels; ++i) fAnalogBalance[i].SetReal64(i < balance.Count() ? balance[i] : 1.0, 1000000);
  directory.AddTag(&Make<tag_urational_ptr>(tcAnalogBalance, fAnalogBalance, channels));

  // The white balance is stored one way only: the camera neutral wins, and the xy chromaticity is
  // the fallback. Writing both would give readers two competing answers.
  if (negative.HasCameraNeutral()) {
    const dng_vector& neutral = negative.CameraNeutral();
    const uint32 n = neutral.Count() < channels ? neutral.Count() : channels;
    for (uint32 i = 0; i < n; ++i) fAsShotNeutral[i].SetReal64(neutral[i], 1000000);
    directory.AddTag(&Make<tag_urational_ptr>(tcAsShotNeutral, fAsShotNeutral, n));
  } else if (negative.HasCameraWhiteXY()) {
    fAsShotWhiteXY[0].SetReal64(negative.CameraWhiteXY().x, 1000000);
    fAsShotWhiteXY[1].SetReal64(negative.CameraWhiteXY().y, 1000000);
    directory.AddTag(&Make<tag_urational_ptr>(tcAsShotWhiteXY, fAsShotWhiteXY, 2));
  }
  directory.AddTag(&Make<tag_urational>(tcLinearResponseLimit, negative.LinearResponseLimitR()));
}

// The first colour matrix sets the channel count c that the other matrices are checked against. If
// it isn't c x 3 with c above 1, the profile adds no tags at all, not even its name.
dng_camera_profile_tag_set::dng_camera_profile_tag_set(dng_tiff_directory& directory,
                                                       const dng_camera_profile& profile) {
  const uint32 c = profile.ColorMatrix1().Rows();
  if (profile.ColorMatrix1().Cols() != 3 || c <= 1) return;
  const bool matrix2 = profile.ColorMatrix2().Cols() == 3 && profile.ColorMatrix2().Rows() == c;
  // Forward and reduction matrices have the transposed shape of a colour matrix, 3 x c. Reduction
  // matrices are written only when c exceeds 3.
  auto threeByC = [&](const dng_matrix& m) { return m.Rows() == 3 && m.Cols() == c; };

  directory.AddTag(&Make<tag_uint16>(tcCalibrationIlluminant1, uint16(profile.CalibrationIlluminant1())));
  directory.AddTag(&Make<tag_matrix>(tcColorMatrix1, profile.ColorMatrix1()));
  if (threeByC(profile.ForwardMatrix1()))
    directory.AddTag(&Make<tag_matrix>(tcForwardMatrix1, profile.ForwardMatrix1()));
  if (c > 3 && threeByC(profile.ReductionMatrix1()))
    directory.AddTag(&Make<tag_matrix>(tcReductionMatrix1, profile.ReductionMatrix1()));
  // Everything tied to the second illuminant depends on a second colour matrix with the same row
  // count, including the second hue/saturation map further down.
  if (matrix2) {
    directory.AddTag(&Make<tag_uint16>(tcCalibrationIlluminant2, uint16(profile.CalibrationIlluminant2())));
    directory.AddTag(&Make<tag_matrix>(tcColorMatrix2, profile.ColorMatrix2()));
    if (threeByC(profile.ForwardMatrix2()))
      directory.AddTag(&Make<tag_matrix>(tcForwardMatrix2, profile.ForwardMatrix2()));
    if (c > 3 && threeByC(profile.ReductionMatrix2()))
      directory.AddTag(&Make<tag_matrix>(tcReductionMatrix2, profile.ReductionMatrix2()));
  }

  const struct {
    uint16 code;
    const dng_utf8_string& text;
  } texts[] = {{tcProfileName, profile.Name()},
               {tcProfileCalibrationSignature, profile.ProfileCalibrationSignature()},
               {tcProfileCopyright, profile.Copyright()}};
  for (const auto& t : texts)
    if (t.text.NotEmpty()) directory.AddTag(&Make<tag_string>(t.code, t.text, false));
  directory.AddTag(&Make<tag_uint32>(tcProfileEmbedPolicy, profile.EmbedPolicy()));

  const dng_hue_sat_map& map1 = profile.HueSatDeltas1();
  const dng_hue_sat_map& map2 = profile.HueSatDeltas2();
  const bool write1 = map1.IsValid();
  const bool write2 = map2.IsValid() && matrix2;
  // Each delta is three floats, so a 90 x 30 x 1 map has 2700 deltas and a count of 8100. The
  // product is taken in 64 bits because a TIFF count has 32; without that, a huge map would wrap
  // to a small count instead of throwing.
  auto data = [&](uint16 code, const dng_hue_sat_map& map) {
    const uint64 count = uint64(map.DeltasCount()) * 3;
    if (count > 0xFFFFFFFFu) dng_throw_exception(dng_error_too_big_for_tiff);
    directory.AddTag(&Make<tag_data_ptr>(code, ttFloat, uint32(count), map.GetConstDeltas()));
  };
  if (write1 || write2) {
    // One dimensions tag serves both maps, so they need equal divisions. The first map supplies
    // them when it is valid, otherwise the second.
    const dng_hue_sat_map& dims = write1 ? map1 : map2;
    fHueSatMapDims[0] = dims.HueDivisions();
    fHueSatMapDims[1] = dims.SatDivisions();
    fHueSatMapDims[2] = dims.ValDivisions();
    directory.AddTag(&Make<tag_uint32_ptr>(tcProfileHueSatMapDims, fHueSatMapDims, 3));
    // Zero is the encoding a reader assumes when the tag is absent, so it isn't written. The look
    // table below follows the same rule.
    if (profile.HueSatMapEncoding() != 0)
      directory.AddTag(&Make<tag_uint32>(tcProfileHueSatMapEncoding, profile.HueSatMapEncoding()));
    if (write1) data(tcProfileHueSatMapData1, map1);
    if (write2) data(tcProfileHueSatMapData2, map2);
  }

  const dng_hue_sat_map& look = profile.LookTable();
  if (look.IsValid()) {
    fLookTableDims[0] = look.HueDivisions();
    fLookTableDims[1] = look.SatDivisions();
    fLookTableDims[2] = look.ValDivisions();
    directory.AddTag(&Make<tag_uint32_ptr>(tcProfileLookTableDims, fLookTableDims, 3));
    data(tcProfileLookTableData, look);
    if (profile.LookTableEncoding() != 0)
      directory.AddTag(&Make<tag_uint32>(tcProfileLookTableEncoding, profile.LookTableEncoding()));
  }

  const dng_signed_rational& offset = profile.BaselineExposureOffset();
  // A zero offset has no effect and is omitted; the test on d also skips a rational with no valid
  // denominator.
  if (offset.d != 0 && offset.n != 0) directory.AddTag(&Make<tag_srational>(tcBaselineExposureOffset, offset));
  if (profile.DefaultBlackRender() != 0)
    directory.AddTag(&Make<tag_uint32>(tcDefaultBlackRender, profile.DefaultBlackRender()));

  const dng_tone_curve_points& curve = profile.ToneCurve();
  if (curve.IsValid()) {
    // Points are flattened to input, output pairs: (0,0) and (1,1) become 0, 0, 1, 1, a count of
    // 4. The vector must be complete before its data pointer is taken, since a later push_back
    // could move the storage.
    for (const auto& p : curve.fCoord) {
      fToneCurve.push_back(static_cast<real32>(p.h));
      fToneCurve.push_back(static_cast<real32>(p.v));
    }
    directory.AddTag(&Make<tag_data_ptr>(tcProfileToneCurve, ttFloat, uint32(fToneCurve.size()), fToneCurve.data()));
  }
}

// Writes a TIFF-like block: byte-order mark, identifier, directory offset, then the directory. The
// header is 2 + 2 + 4 = 8 bytes, so the directory starts at offset 8, directly after it.
void tiff_dng_extended_color_profile::Put(dng_stream& stream) const {
  const bool bigEndian = stream.IsBigEndian();
  // The mark follows the stream's byte order, as the values after it are written in that order.
  // Both of its bytes are equal, so it can be read before the order is known.
  stream.WriteUInt16(bigEndian ? 0x4D4D : 0x4949);
  stream.WriteUInt16(0x4352);
  stream.WriteUInt32(8);
  dng_tiff_directory directory;
  dng_camera_profile_tag_set tags(directory, fProfile);
  // The base of 8 agrees with the offset in the header; a change to the header's length has to be
  // made in both places. The tags object must still be in scope here.
  directory.Put(stream, dng_tag_offset_explicit_base, 8);
}
