/*
 * Holds what one TIFF directory says about its image, from parsing to reading and tile layout.
 * ParseTag takes the tags one at a time and stores small values directly, but keeps just type,
 * count and offset for large tables. PostParse then fills in defaults that depend on several tags,
 * and IsValidDNG relies on those when it checks the directory against the DNG rules. For writing,
 * SetSingleStrip, FindTileSize or FindStripSize choose a layout instead. The tile methods serve
 * both directions, and they treat a strip as a tile as wide as the image.
 */
#include "dng/files/dng_ifd.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "dng/files/dng_read_image.h"
#include "dng/files/dng_shared.h"
#include "dng/files/dng_tag_codes.h"
#include "dng/foundation/dng_exception.h"
#include "dng/foundation/dng_tag_types.h"
#include "dng/foundation/dng_stream.h"
#include "dng/foundation/dng_tag_fields.h"

namespace {

// Values past the fourth must repeat the fourth (they describe samples the
// record cannot hold separately).
void ParsePerSample(dng_stream& stream, uint32 type, uint32 count, uint32 values[4]) {
  // Reads all values even though four are kept. Six values of 8 pass, while 8, 8, 8, 8, 8, 16
  // throws, because the last cannot be represented. With fewer than four, the remaining entries
  // keep what they held.
  for (uint32 i = 0; i < count; ++i) {
    const uint32 v = stream.ReadTagValueAsUInt32(type);
    if (i < 4) {
      values[i] = v;
    } else if (v != values[3]) {
      dng_throw_bad_format();
    }
  }
}

// Adds in 64 bits so that the sum cannot wrap: 1000 over 256 gives 1255 / 256 = 4. A zero divisor
// yields 0 instead of trapping, so an unset tile size means no tiles.
uint32 CeilDiv(uint32 a, uint32 b) { return b ? static_cast<uint32>((uint64(a) + b - 1) / b) : 0; }

// Rounds 100 to 112, and leaves 112 as it is. The cap is the largest multiple of 16 that fits in
// 32 bits.
uint32 RoundUp16(uint32 v) { return static_cast<uint32>(std::min<uint64>((uint64(v) + 15) / 16 * 16, 0xFFFFFFF0u)); }

bool Intersects(const dng_int_rect& a, const dng_int_rect& b) { return dng_int_rect_intersection(a, b).NotEmpty(); }

}  // namespace

// Fills the pattern with 255, the same filler ParseTag uses for a missing fourth plane color,
// because 0 is a real color code.
dng_ifd::dng_ifd() { std::memset(fCFAPattern, 255, sizeof fCFAPattern); }

// Expects the stream to stand at the tag's value. A false result means the tag is unknown here or
// has the wrong shape, and fields set earlier then remain. Some cases need values from lower
// codes, such as the sample count before the black levels; TIFF sorts entries by ascending code,
// which provides that order.
bool dng_ifd::ParseTag(dng_stream& stream, uint32, uint32 tagCode, uint32 tagType, uint32 tagCount, uint64 tagOffset) {
  switch (tagCode) {
    case tcNewSubFileType:
      fUsesNewSubFileType = true;
      fNewSubFileType = stream.ReadTagValueAsUInt32(tagType);
      // Tells the primary preview from the alternate ones, which have a different subfile type.
      fPreviewInfo.fIsPrimary = fNewSubFileType == sfPreviewImage;
      return true;
    case tcImageWidth: fImageWidth = stream.ReadTagValueAsUInt32(tagType); return true;
    case tcImageLength: fImageLength = stream.ReadTagValueAsUInt32(tagType); return true;
    case tcBitsPerSample: ParsePerSample(stream, tagType, tagCount, fBitsPerSample); return true;
    case tcCompression:
      fCompression = stream.ReadTagValueAsUInt32(tagType);
      // Treats a compression of 0 like the regular code for uncompressed data.
      if (fCompression == 0) fCompression = ccUncompressed;
      return true;
    case tcPhotometricInterpretation: fPhotometricInterpretation = stream.ReadTagValueAsUInt32(tagType); return true;
    case tcFillOrder: fFillOrder = stream.ReadTagValueAsUInt32(tagType); return true;
    case tcOrientation:
      fOrientationType = tagType;
      // Has to be taken before the read below moves the stream. Together with type and byte order
      // it locates the value in the original file.
      fOrientationOffset = stream.PositionInOriginalFile();
      fOrientationBigEndian = stream.IsBigEndian();
      fOrientation = stream.ReadTagValueAsUInt32(tagType);
      return true;
    case tcSamplesPerPixel: fSamplesPerPixel = stream.ReadTagValueAsUInt32(tagType); return true;
    case tcPlanarConfiguration: fPlanarConfiguration = stream.ReadTagValueAsUInt32(tagType); return true;
    case tcXResolution: fXResolution = stream.ReadTagValueAsReal64(tagType); return true;
    case tcYResolution: fYResolution = stream.ReadTagValueAsReal64(tagType); return true;
    case tcResolutionUnit: fResolutionUnit = stream.ReadTagValueAsUInt32(tagType); return true;
    case tcPredictor: fPredictor = stream.ReadTagValueAsUInt32(tagType); return true;
    case tcStripOffsets:
    case tcTileOffsets:
      (tagCode == tcStripOffsets ? fUsesStrips : fUsesTiles) = true;
      fTileOffsetsType = tagType;
      fTileOffsetsCount = tagCount;
      fTileOffsetsOffset = tagOffset;
      // A longer list is not stored, since it would overrun the array. Its type, count and offset
      // above are kept, so the entries can still be found in the file.
      if (tagCount >= 1 && tagCount <= kMaxTileInfo) {
        for (uint32 i = 0; i < tagCount; ++i) fTileOffset[i] = stream.ReadTagValueAsUInt64(tagType);
      }
      return true;
    case tcStripByteCounts:
    case tcTileByteCounts:
      (tagCode == tcStripByteCounts ? fUsesStrips : fUsesTiles) = true;
      fTileByteCountsType = tagType;
      fTileByteCountsCount = tagCount;
      fTileByteCountsOffset = tagOffset;
      // The same limit as for the offsets: larger lists are known by their location alone.
      if (tagCount >= 1 && tagCount <= kMaxTileInfo) {
        for (uint32 i = 0; i < tagCount; ++i) fTileByteCount[i] = stream.ReadTagValueAsUInt32(tagType);
      }
      return true;
    case tcRowsPerStrip:
      fUsesStrips = true;
      // Strips share the tile length field. Their width has no tag, so PostParse sets it to the
      // image width.
      fTileLength = stream.ReadTagValueAsUInt32(tagType);
      return true;
    case tcTileWidth:
      fUsesTiles = true;
      fTileWidth = stream.ReadTagValueAsUInt32(tagType);
      return true;
    case tcTileLength:
      fUsesTiles = true;
      fTileLength = stream.ReadTagValueAsUInt32(tagType);
      return true;
    case tcSubIFDs:
      // Notes where the list of sub-directories lies; the offsets in it are not read here.
      fSubIFDsCount = tagCount;
      fSubIFDsType = tagType;
      fSubIFDsOffset = tagOffset;
      return true;
    case tcExtraSamples:
      fExtraSamplesCount = tagCount;
      // Keeps the first four values, while the count above stays complete, so IsValidDNG still
      // sees that extra samples exist.
      for (uint32 i = 0; i < std::min<uint32>(tagCount, 4); ++i)
        fExtraSamples[i] = stream.ReadTagValueAsUInt32(tagType);
      return true;
    case tcSampleFormat: ParsePerSample(stream, tagType, tagCount, fSampleFormat); return true;
    case tcJPEGTables:
      fJPEGTablesCount = tagCount;
      fJPEGTablesOffset = tagOffset;
      return true;
    case tcJPEGInterchangeFormat: fJPEGInterchangeFormat = stream.ReadTagValueAsUInt32(tagType); return true;
    case tcJPEGInterchangeFormatLength:
      fJPEGInterchangeFormatLength = stream.ReadTagValueAsUInt32(tagType);
      return true;
    case tcYCbCrCoefficients:
      if (tagCount != 3) return false;
      fYCbCrCoefficientR = stream.ReadTagValueAsReal64(tagType);
      fYCbCrCoefficientG = stream.ReadTagValueAsReal64(tagType);
      fYCbCrCoefficientB = stream.ReadTagValueAsReal64(tagType);
      return true;
    case tcYCbCrSubSampling:
      if (tagCount != 2) return false;
      fYCbCrSubSampleH = stream.ReadTagValueAsUInt32(tagType);
      fYCbCrSubSampleV = stream.ReadTagValueAsUInt32(tagType);
      return true;
    case tcYCbCrPositioning: fYCbCrPositioning = stream.ReadTagValueAsUInt32(tagType); return true;
    case tcReferenceBlackWhite:
      if (tagCount != 6) return false;
      for (real64& v : fReferenceBlackWhite) v = stream.ReadTagValueAsReal64(tagType);
      return true;
    case tcCFARepeatPatternDim:
      if (tagCount != 2) return false;
      fCFARepeatPatternRows = stream.ReadTagValueAsUInt32(tagType);
      fCFARepeatPatternCols = stream.ReadTagValueAsUInt32(tagType);
      return true;
    case tcCFAPattern: {
      if (tagType != ttByte) return false;
      const uint32 rows = fCFARepeatPatternRows, cols = fCFARepeatPatternCols;
      // Checks the dimensions before multiplying them, so the product cannot overflow and the
      // loops stay inside the array. A 2 by 2 pattern needs a count of exactly 4.
      if (rows < 1 || rows > kMaxCFAPattern || cols < 1 || cols > kMaxCFAPattern || tagCount != rows * cols) {
        return false;
      }
      for (uint32 r = 0; r < rows; ++r)
        for (uint32 c = 0; c < cols; ++c) fCFAPattern[r][c] = stream.ReadUInt8();
      return true;
    }
    case tcCFAPlaneColor:
      if (tagType != ttByte || (tagCount != 3 && tagCount != 4)) return false;
      // Reads no more bytes than the tag has; with three colors the fourth becomes 255.
      for (uint32 i = 0; i < 4; ++i) fCFAPlaneColor[i] = i < tagCount ? stream.ReadUInt8() : 255;
      return true;
    case tcCFALayout: fCFALayout = stream.ReadTagValueAsUInt32(tagType); return true;
    case tcLinearizationTable:
      fLinearizationTableType = tagType;
      fLinearizationTableCount = tagCount;
      fLinearizationTableOffset = tagOffset;
      return true;
    case tcBlackLevelRepeatDim:
      if (tagCount != 2) return false;
      fBlackLevelRepeatRows = stream.ReadTagValueAsUInt32(tagType);
      fBlackLevelRepeatCols = stream.ReadTagValueAsUInt32(tagType);
      return true;
    case tcBlackLevel: {
      const uint32 rows = fBlackLevelRepeatRows, cols = fBlackLevelRepeatCols, spp = fSamplesPerPixel;
      // Each factor is bounded first, which keeps both the product and the indexes in range. A 2
      // by 2 repeat with 3 samples needs 12 values.
      if (rows < 1 || rows > kMaxBlackPattern || cols < 1 || cols > kMaxBlackPattern || spp < 1 ||
          spp > kMaxSamplesPerPixel || tagCount != rows * cols * spp) {
        return false;
      }
      for (uint32 r = 0; r < rows; ++r)
        for (uint32 c = 0; c < cols; ++c)
          for (uint32 s = 0; s < spp; ++s) fBlackLevel[r][c][s] = stream.ReadTagValueAsReal64(tagType);
      return true;
    }
    case tcBlackLevelDeltaH:
      // The delta tables have one entry per column or row of the active area, so they are noted by
      // location and not loaded.
      fBlackLevelDeltaHType = tagType;
      fBlackLevelDeltaHCount = tagCount;
      fBlackLevelDeltaHOffset = tagOffset;
      return true;
    case tcBlackLevelDeltaV:
      fBlackLevelDeltaVType = tagType;
      fBlackLevelDeltaVCount = tagCount;
      fBlackLevelDeltaVOffset = tagOffset;
      return true;
    case tcWhiteLevel:
      // Depends on the sample count parsed earlier, and a mismatch leaves the levels as they were.
      if (tagCount != fSamplesPerPixel) return false;
      for (uint32 i = 0; i < std::min<uint32>(tagCount, 4); ++i) fWhiteLevel[i] = stream.ReadTagValueAsReal64(tagType);
      return true;
    case tcDefaultScale:
      if (tagCount != 2) return false;
      fDefaultScaleH = stream.ReadTagValueAsURational(tagType);
      fDefaultScaleV = stream.ReadTagValueAsURational(tagType);
      return true;
    case tcDefaultCropOrigin:
      if (tagCount != 2) return false;
      fDefaultCropOriginH = stream.ReadTagValueAsURational(tagType);
      fDefaultCropOriginV = stream.ReadTagValueAsURational(tagType);
      return true;
    case tcDefaultCropSize:
      if (tagCount != 2) return false;
      fDefaultCropSizeH = stream.ReadTagValueAsURational(tagType);
      fDefaultCropSizeV = stream.ReadTagValueAsURational(tagType);
      return true;
    case tcBayerGreenSplit: fBayerGreenSplit = stream.ReadTagValueAsUInt32(tagType); return true;
    case tcChromaBlurRadius: fChromaBlurRadius = stream.ReadTagValueAsURational(tagType); return true;
    case tcAntiAliasStrength: fAntiAliasStrength = stream.ReadTagValueAsURational(tagType); return true;
    case tcBestQualityScale: fBestQualityScale = stream.ReadTagValueAsURational(tagType); return true;
    case tcActiveArea:
      if (tagCount != 4) return false;
      // The file order is top, left, bottom, right, and each read advances the stream, so these
      // lines cannot be swapped.
      fActiveArea.t = stream.ReadTagValueAsInt32(tagType);
      fActiveArea.l = stream.ReadTagValueAsInt32(tagType);
      fActiveArea.b = stream.ReadTagValueAsInt32(tagType);
      fActiveArea.r = stream.ReadTagValueAsInt32(tagType);
      return true;
    case tcMaskedAreas: {
      if (tagCount % 4) return false;
      // Surplus areas are dropped without failing the tag. A count that is not a multiple of 4 was
      // refused above, because it would leave a partial rectangle.
      const uint32 areas = std::min<uint32>(tagCount / 4, kMaxMaskedAreas);
      fMaskedAreaCount = areas;
      for (uint32 i = 0; i < areas; ++i) {
        fMaskedArea[i].t = stream.ReadTagValueAsInt32(tagType);
        fMaskedArea[i].l = stream.ReadTagValueAsInt32(tagType);
        fMaskedArea[i].b = stream.ReadTagValueAsInt32(tagType);
        fMaskedArea[i].r = stream.ReadTagValueAsInt32(tagType);
      }
      return true;
    }
    case tcPreviewApplicationName:
      dng_parse_string_tag(stream, tagCount, fPreviewInfo.fApplicationName, false);
      return true;
    case tcPreviewApplicationVersion:
      dng_parse_string_tag(stream, tagCount, fPreviewInfo.fApplicationVersion, false);
      return true;
    case tcPreviewSettingsName: dng_parse_string_tag(stream, tagCount, fPreviewInfo.fSettingsName, false); return true;
    case tcPreviewDateTime: dng_parse_string_tag(stream, tagCount, fPreviewInfo.fDateTime, false); return true;
    case tcPreviewSettingsDigest:
      if (tagType != ttByte || tagCount != 16) return false;
      stream.ReadBytes(fPreviewInfo.fSettingsDigest.data, 16);
      return true;
    case tcPreviewColorSpace:
      fPreviewInfo.fColorSpace = static_cast<int32>(stream.ReadTagValueAsUInt32(tagType));
      return true;
    case tcSubTileBlockSize:
      if (tagCount != 2) return false;
      fSubTileBlockRows = stream.ReadTagValueAsUInt32(tagType);
      fSubTileBlockCols = stream.ReadTagValueAsUInt32(tagType);
      return true;
    case tcRowInterleaveFactor:
      if (tagCount != 1) return false;
      fRowInterleaveFactor = stream.ReadTagValueAsUInt32(tagType);
      return true;
    case tcCacheVersion:
      if (tagCount != 1) return false;
      fPreviewInfo.fCacheVersion = stream.ReadTagValueAsUInt32(tagType);
      return true;
    case tcRawToPreviewGain:
      if (tagCount != 1) return false;
      fPreviewInfo.fRawToPreviewGain = stream.ReadTagValueAsReal64(tagType);
      return true;
    case tcDefaultUserCrop:
      if (tagCount != 4) return false;
      // Fractions of the default crop, in the order top, left, bottom, right.
      fDefaultUserCropT = stream.ReadTagValueAsURational(tagType);
      fDefaultUserCropL = stream.ReadTagValueAsURational(tagType);
      fDefaultUserCropB = stream.ReadTagValueAsURational(tagType);
      fDefaultUserCropR = stream.ReadTagValueAsURational(tagType);
      return true;
    case tcOpcodeList1:
      // Opcode lists are noted by size and position; nothing in them is parsed here.
      fOpcodeList1Count = tagCount;
      fOpcodeList1Offset = tagOffset;
      return true;
    case tcOpcodeList2:
      fOpcodeList2Count = tagCount;
      fOpcodeList2Offset = tagOffset;
      return true;
    case tcOpcodeList3:
      fOpcodeList3Count = tagCount;
      fOpcodeList3Offset = tagOffset;
      return true;
    default: return false;
  }
}

// Runs after the last tag, since the defaults depend on fields that may come in any combination.
// The order inside matters too: the crop size needs the active area, and the masked area test
// needs the final active area.
void dng_ifd::PostParse() {
  // With one sample the planar and interleaved layouts are identical, so one name is used.
  // IsValidDNG would otherwise refuse a gray image marked as planar.
  if (fSamplesPerPixel == 1) fPlanarConfiguration = pcInterleaved;
  // Without tile or strip dimensions, the whole image counts as one piece.
  if (fTileWidth == 0) fTileWidth = fImageWidth;
  if (fTileLength == 0) fTileLength = fImageLength;
  // Rectangles use signed coordinates, so oversized dimensions are limited here instead of turning
  // negative.
  const dng_int_rect image(0, 0, static_cast<int32>(std::min<uint32>(fImageLength, 0x7FFFFFFF)),
                           static_cast<int32>(std::min<uint32>(fImageWidth, 0x7FFFFFFF)));
  if (fActiveArea == dng_int_rect()) fActiveArea = image;
  // A zero denominator means the tag was absent. The default is the active area, not the full
  // image.
  if (fDefaultCropSizeH.d == 0) {
    fDefaultCropSizeH = dng_unsigned_rational(fActiveArea.Width(), 1);
  }
  if (fDefaultCropSizeV.d == 0) {
    fDefaultCropSizeV = dng_unsigned_rational(fActiveArea.Height(), 1);
  }
  // White is the largest code the samples can hold: 1.0 for floating point, 16383 for 14 bits.
  // Depths of 32 and more are handled apart, so the shift stays below the width of its type.
  const real64 defaultWhite = fSampleFormat[0] == 3 ? 1.0
                              : fBitsPerSample[0] >= 32
                                  ? 4294967295.0
                                  : static_cast<real64>(static_cast<uint32>((uint64(1) << fBitsPerSample[0]) - 1));
  for (real64& w : fWhiteLevel) {
    // A negative level marks one the file did not give; levels of 0 and above are kept for
    // IsValidDNG to judge.
    if (w < 0.0) w = defaultWhite;
  }
  if (fAntiAliasStrength.d != 0 && fAntiAliasStrength.AsReal64() > 1.0) {
    fAntiAliasStrength = dng_unsigned_rational(1, 1);
  }
  for (uint32 i = 0; i < fMaskedAreaCount; ++i) {
    const dng_int_rect& m = fMaskedArea[i];
    // A masked area must be nonempty, lie fully inside the image and not touch the active area.
    // The intersection equals the area itself just when no part sticks out.
    bool ok = m.NotEmpty() && dng_int_rect_intersection(m, image) == m && !Intersects(m, fActiveArea);
    // Comparing with earlier areas alone is enough to test each pair once.
    for (uint32 j = 0; ok && j < i; ++j) ok = !Intersects(m, fMaskedArea[j]);
    if (!ok) {
      // One bad area discards the whole list, so later code sees either a consistent set or none.
      fMaskedAreaCount = 0;
      break;
    }
  }
}

// Checks both directions: each cell must name a known plane color, and each plane must occur in
// the pattern. With plane colors 0, 1, 2, the cells 0 1 1 2 pass, while 0 1 1 1 fails because
// plane 2 is never sampled.
bool dng_ifd::IsValidCFA(dng_shared& shared, uint32) {
  const uint32 rows = fCFARepeatPatternRows, cols = fCFARepeatPatternCols;
  if (rows < 1 || rows > kMaxCFAPattern || cols < 1 || cols > kMaxCFAPattern) return false;
  // The profile's plane count is limited to the array size, as it indexes both arrays below.
  const uint32 n = std::min<uint32>(shared.fCameraProfile.fColorPlanes, kMaxSamplesPerPixel);
  bool seen[kMaxSamplesPerPixel] = {};
  for (uint32 r = 0; r < rows; ++r) {
    for (uint32 c = 0; c < cols; ++c) {
      bool found = false;
      for (uint32 p = 0; p < n; ++p) {
        if (fCFAPattern[r][c] == fCFAPlaneColor[p]) {
          seen[p] = true;
          found = true;
        }
      }
      if (!found) return false;
    }
  }
  for (uint32 p = 0; p < n; ++p) {
    if (!seen[p]) return false;
  }
  return fCFALayout >= 1 && fCFALayout <= 9;
}

// Expects PostParse to have run and the profile in shared to hold its color plane count. The
// checks build on each other: later ones use sizes, depths and layouts that earlier ones have
// bounded.
bool dng_ifd::IsValidDNG(dng_shared& shared, uint32 parentCode) {
  const uint32 t = fNewSubFileType;
  // The subfile type must be stated in the file; relying on its default is not enough.
  if (!fUsesNewSubFileType || (t != sfMainImage && t != sfPreviewImage && t != sfTransparencyMask &&
                               t != sfPreviewMask && t != sfAltPreviewImage)) {
    return false;
  }
  const bool isMain = t == sfMainImage;
  const bool isFloat = fSampleFormat[0] == 3;
  const uint32 colorPlanes = shared.fCameraProfile.fColorPlanes;
  // The upper limit also keeps the signed casts of these dimensions further down in range.
  if (fImageWidth < 1 || fImageWidth > 65000 || fImageLength < 1 || fImageLength > 65000) return false;

  const uint32 pi = fPhotometricInterpretation;
  // Ties the color interpretation to the role. Masks need the mask type, mosaic data belongs to
  // the main image and more than one color plane, and gray, RGB and YCbCr belong to previews.
  // Linear raw is accepted for both the main image and previews.
  if (t == sfTransparencyMask || t == sfPreviewMask) {
    if (pi != piTransparencyMask) return false;
  } else if (pi == piCFA) {
    if (!isMain || colorPlanes <= 1) return false;
  } else if (pi == piBlackIsZero || pi == piRGB || pi == piYCbCr) {
    if (isMain) return false;
  } else if (pi != piLinearRaw) {
    return false;
  }
  if (isFloat && pi != piCFA && pi != piLinearRaw && pi != piTransparencyMask) return false;

  uint32 minBits = 8, maxBits = 16;
  uint32 minSamples = 1, maxSamples = 1;
  if (pi == piRGB || pi == piYCbCr) {
    minSamples = maxSamples = 3;
  } else if (pi == piCFA) {
    // A mosaic image may have up to four samples, while linear raw needs one sample for each color
    // plane.
    minSamples = 1, maxSamples = 4, maxBits = 32;
  } else if (pi == piLinearRaw) {
    minSamples = maxSamples = colorPlanes;
    maxBits = 32;
  }
  if (isFloat) {
    minBits = 16;
    maxBits = 32;
  }
  if (fSamplesPerPixel < minSamples || fSamplesPerPixel > maxSamples) return false;
  for (uint32 i = 0; i < kMaxSamplesPerPixel; ++i) {
    const uint32 b = fBitsPerSample[i];
    // The samples in use must share one depth, and the rest must be 0. For three samples, 8, 8, 8,
    // 0 passes and 8, 8, 8, 8 fails.
    if (i < fSamplesPerPixel) {
      if (b < minBits || b > maxBits) return false;
      if (isFloat && b != 16 && b != 24 && b != 32) return false;
      // This range belongs to previews and masks, which may have 8 or 16 bits but nothing between.
      // Mosaic and linear raw data have a maximum of 32, so their depths of 10, 12 or 14 bits get
      // past this line.
      if (minBits == 8 && maxBits == 16 && b != 8 && b != 16) return false;
      if (b != fBitsPerSample[0]) return false;
    } else if (b != 0) {
      return false;
    }
  }
  switch (fCompression) {
    case ccUncompressed:
    case ccDeflate: break;
    case ccJPEG:
      if (pi == piRGB || fBitsPerSample[0] > 16) return false;
      break;
    case ccLossyJPEG:
      if (pi != piLinearRaw || fBitsPerSample[0] != 8) return false;
      break;
    default: return false;
  }
  if (fCompression == ccDeflate) {
    const uint32 p = fPredictor;
    // Floating point and integer data each have their own list of predictors, with 1, no
    // prediction, in both. The other compressions accept 1 alone.
    if (isFloat ? (p != 1 && p != 3 && p != 34894 && p != 34895) : (p != 1 && p != 2 && p != 34892 && p != 34893)) {
      return false;
    }
  } else if (fPredictor != 1) {
    return false;
  }
  if (fFillOrder != 1 || fPlanarConfiguration != pcInterleaved || fExtraSamplesCount != 0) return false;
  for (uint32 i = 0; i < std::min<uint32>(fSamplesPerPixel, kMaxSamplesPerPixel); ++i) {
    if (fSampleFormat[i] != (isFloat ? 3u : 1u)) return false;
  }
  if (fOrientation > 9) return false;
  // Equal flags mean that the file used both layouts or neither, and exactly one is needed to
  // interpret the offsets.
  if (fUsesStrips == fUsesTiles) return false;
  // Multiplies in 64 bits. A 6000 by 4000 image in 256 by 256 tiles has 24 times 16, so 384 tiles,
  // and needs that many offsets and byte counts.
  const uint64 tiles = uint64(TilesAcross()) * TilesDown();
  if (fTileOffsetsCount != tiles || fTileByteCountsCount != tiles) return false;
  if (pi == piCFA && !IsValidCFA(shared, parentCode)) return false;

  const dng_int_rect image(0, 0, int32(fImageLength), int32(fImageWidth));
  // Equality with the intersection proves that the active area lies inside the image.
  if (fActiveArea.IsEmpty() || dng_int_rect_intersection(fActiveArea, image) != fActiveArea) return false;
  // Readers older than DNG 1.1 would ignore the active area, so a reduced one requires the file to
  // exclude them.
  if (fActiveArea != image && shared.fDNGBackwardVersion < dngVersion_1_1_0_0) return false;
  if (fLinearizationTableCount) {
    // The table maps stored integers to 16-bit values, so it makes sense for integer samples of at
    // most 16 bits and needs no more than 65536 entries.
    if (fLinearizationTableType != ttShort || fLinearizationTableCount < 2 || fLinearizationTableCount > 65536 ||
        isFloat || fBitsPerSample[0] > 16) {
      return false;
    }
  }
  if (fBlackLevelRepeatRows < 1 || fBlackLevelRepeatRows > kMaxBlackPattern || fBlackLevelRepeatCols < 1 ||
      fBlackLevelRepeatCols > kMaxBlackPattern) {
    return false;
  }
  const uint32 activeW = fActiveArea.Width(), activeH = fActiveArea.Height();
  // Horizontal deltas go by column and vertical ones by row of the active area, not of the full
  // image.
  if (fBlackLevelDeltaHCount && fBlackLevelDeltaHCount != activeW) return false;
  if (fBlackLevelDeltaVCount && fBlackLevelDeltaVCount != activeH) return false;
  const real64 maxValue =
      isFloat ? 1.0 : static_cast<real64>((uint64(1) << std::min<uint32>(fBitsPerSample[0], 32)) - 1);
  for (uint32 i = 0; i < std::min<uint32>(fSamplesPerPixel, kMaxSamplesPerPixel); ++i) {
    if (fWhiteLevel[i] < 1.0) return false;
    // With a table, the white level refers to the table's output. For 12-bit data the limit is
    // therefore 4095 without a table and 65535 with one.
    if (!isFloat && fWhiteLevel[i] > (fLinearizationTableCount ? 65535.0 : maxValue)) return false;
  }
  for (uint32 r = 0; r < kMaxBlackPattern; ++r)
    for (uint32 c = 0; c < kMaxBlackPattern; ++c)
      for (uint32 s = 0; s < kMaxSamplesPerPixel; ++s)
        if (!(fBlackLevel[r][c][s] < fWhiteLevel[s])) return false;

  if (!(fDefaultScaleH.AsReal64() > 0.0) || !(fDefaultScaleV.AsReal64() > 0.0)) return false;
  if (!(fBestQualityScale.AsReal64() >= 1.0)) return false;
  const real64 oh = fDefaultCropOriginH.AsReal64(), ov = fDefaultCropOriginV.AsReal64();
  const real64 sh = fDefaultCropSizeH.AsReal64(), sv = fDefaultCropSizeV.AsReal64();
  // The crop is measured inside the active area. With a width of 6000 and an origin of 8, a size
  // of 5992 still fits and 5993 does not.
  if (oh < 0.0 || ov < 0.0 || oh >= activeW || ov >= activeH) return false;
  if (!(sh > 0.0) || !(sv > 0.0) || sh > activeW || sv > activeH) return false;
  if (oh + sh > activeW || ov + sv > activeH) return false;
  const real64 ut = fDefaultUserCropT.AsReal64(), ul = fDefaultUserCropL.AsReal64();
  const real64 ub = fDefaultUserCropB.AsReal64(), ur = fDefaultUserCropR.AsReal64();
  // The edges are fractions from 0 to 1, and the far edge must lie strictly beyond the near one.
  if (ut < 0.0 || ul < 0.0 || ub > 1.0 || ur > 1.0 || !(ub > ut) || !(ur > ul)) return false;
  if (!isMain) {
    // Images other than the main one may not be cropped. Origin and size are rationals, so they
    // are rounded before being compared with whole pixels.
    if (std::lround(oh) != 0 || std::lround(ov) != 0) return false;
    if (std::llround(sh) != int64(fImageWidth) || std::llround(sv) != int64(fImageLength)) return false;
    if (ut != 0.0 || ul != 0.0 || ub != 1.0 || ur != 1.0) return false;
  }
  if (fRowInterleaveFactor == 0) return false;
  // A factor of 1 means no interleaving. Larger ones cannot exceed the number of rows and need a
  // file that excludes readers before DNG 1.2.
  if (fRowInterleaveFactor > 1 &&
      (fRowInterleaveFactor > fImageLength || shared.fDNGBackwardVersion < dngVersion_1_2_0_0)) {
    return false;
  }
  // A block of 1 by 1 is the plain pixel order and needs no checks. Other blocks must divide the
  // tile evenly: 8 rows fit a tile of 256 rows, but 7 do not.
  if (fSubTileBlockRows != 1 || fSubTileBlockCols != 1) {
    if (fSubTileBlockRows < 2 || fSubTileBlockRows > fTileLength || fSubTileBlockCols < 1 ||
        fSubTileBlockCols > fTileWidth || fTileLength % fSubTileBlockRows || fTileWidth % fSubTileBlockCols ||
        shared.fDNGBackwardVersion < dngVersion_1_2_0_0) {
      return false;
    }
  }
  return true;
}

// The size follows from the dimensions just for uncompressed data; 0 tells the caller that it
// cannot be derived.
uint32 dng_ifd::TileByteCount(const dng_int_rect& tile) const {
  if (fCompression != ccUncompressed) return 0;
  const uint64 w = tile.Width(), h = tile.Height();
  uint64 bits = w * fBitsPerSample[0];
  // Interleaved samples share one row, so they are multiplied in before rounding to bytes.
  if (fPlanarConfiguration == pcInterleaved) bits *= fSamplesPerPixel;
  // Each row starts on a byte boundary: 101 samples of 12 bits are 1212 bits and take 152 bytes.
  uint64 bytes = (bits + 7) / 8;
  // Here each sample has a row of its own with its own padding, so the multiplication comes after
  // rounding. Planar data gets neither factor, because a tile then holds a single plane.
  if (fPlanarConfiguration == pcRowInterleaved) bytes *= fSamplesPerPixel;
  const uint64 total = bytes * h;
  // The tile sizes of damaged files must not wrap into small counts.
  if (total > 0xFFFFFFFFu) dng_throw_bad_format();
  return static_cast<uint32>(total);
}

// Picks the memory type that can hold the samples: 12 bits go to 16 and 24 bits to 32. Floating
// point is tested first, since a 16-bit float would otherwise be taken for an integer.
uint32 dng_ifd::PixelType() const {
  if (fSampleFormat[0] == 3) return ttFloat;
  if (fBitsPerSample[0] > 16) return ttLong;
  if (fBitsPerSample[0] > 8) return ttShort;
  return ttByte;
}

// Tells 8-bit lossy JPEG from lossless JPEG, which DNG stores under the same ccJPEG code. With
// that code, the color layout decides: one gray sample or three interleaved YCbCr samples count as
// baseline.
bool dng_ifd::IsBaselineJPEG() const {
  if (fBitsPerSample[0] != 8 || fSampleFormat[0] != 1) return false;
  if (fCompression == ccLossyJPEG) return true;
  if (fCompression != ccJPEG) return false;
  if (fPhotometricInterpretation == piBlackIsZero && fSamplesPerPixel == 1) return true;
  return fPhotometricInterpretation == piYCbCr && fSamplesPerPixel == 3 && fPlanarConfiguration == pcInterleaved;
}

bool dng_ifd::CanRead() const {
  dng_read_image reader;
  return reader.CanRead(*this);
}

bool dng_ifd::ReadImage(dng_host& host, dng_stream& stream, dng_image& image, dng_jpeg_image* jpegImage,
                        dng_digest16* jpegDigest) const {
  dng_read_image reader;
  reader.Read(host, *this, stream, image, jpegImage, jpegDigest);
  // The result reports truncated data, so true is the bad case and not a sign of success.
  return reader.DataWasTruncated();
}

uint32 dng_ifd::TilesAcross() const { return CeilDiv(fImageWidth, fTileWidth); }

uint32 dng_ifd::TilesDown() const { return CeilDiv(fImageLength, fTileLength); }

uint32 dng_ifd::TileCount() const {
  // Planar files store a separate set of tiles for each sample, so 384 tiles of three samples
  // become 1152. The result stops at the 32-bit maximum instead of wrapping.
  uint64 n = uint64(TilesAcross()) * TilesDown();
  if (fPlanarConfiguration == pcPlanar) n *= fSamplesPerPixel;
  return static_cast<uint32>(std::min<uint64>(n, 0xFFFFFFFFu));
}

dng_int_rect dng_ifd::TileArea(uint32 rowIndex, uint32 colIndex) const {
  // Works in 64 bits and clamps at the end, because an index times a tile size can exceed the
  // signed 32-bit range.
  const int64 t = int64(rowIndex) * fTileLength;
  const int64 l = int64(colIndex) * fTileWidth;
  int64 b = t + fTileLength;
  const int64 r = l + fTileWidth;
  // The last strip ends with the image, while tiles keep their full size past the edge. With 1000
  // rows and a length of 300, row index 3 covers 900 to 1000 as a strip but 900 to 1200 as a tile.
  if (fUsesStrips) b = std::min<int64>(b, fImageLength);
  auto c = [](int64 v) { return static_cast<int32>(std::clamp<int64>(v, INT32_MIN, INT32_MAX)); };
  return dng_int_rect(c(t), c(l), c(b), c(r));
}

void dng_ifd::SetSingleStrip() {
  fTileWidth = fImageWidth;
  fTileLength = fImageLength;
  // Both flags are set, because IsValidDNG refuses a directory where they are equal.
  fUsesTiles = false;
  fUsesStrips = true;
}

// Aims at roughly square tiles of about the given size, then evens them out so that the last one
// is not a sliver. For 65536 pixels the side is 256; an image 520 wide needs 3 tiles, so the width
// becomes 174, rounded to 176, instead of 256, 256 and 8. The size is a target, since rounding up
// to 16 can exceed it.
void dng_ifd::FindTileSize(uint32 bytesPerTile) {
  const uint32 bytesPerSample = (fBitsPerSample[0] + 7) / 8;
  // At least 1, so an unset depth or sample count cannot cause a division by zero.
  const uint64 unit = std::max<uint64>(uint64(bytesPerSample) * fSamplesPerPixel, 1);
  const uint32 pixels = static_cast<uint32>(bytesPerTile / unit);
  fTileWidth = std::max<uint32>(1, std::min<uint32>(static_cast<uint32>(std::floor(std::sqrt(real64(pixels)) + 0.5)),
                                                    std::max<uint32>(fImageWidth, 1)));
  const uint32 across = CeilDiv(fImageWidth, fTileWidth);
  fTileWidth = RoundUp16(CeilDiv(fImageWidth, std::max<uint32>(across, 1)));
  // Uses the final width, so the length makes up for what the width lost: 65536 / 176 gives 372
  // rows before evening out.
  fTileLength = std::clamp<uint32>(pixels / std::max<uint32>(fTileWidth, 1), 1, std::max<uint32>(fImageLength, 1));
  const uint32 down = CeilDiv(fImageLength, fTileLength);
  fTileLength = RoundUp16(CeilDiv(fImageLength, std::max<uint32>(down, 1)));
  fUsesTiles = true;
  fUsesStrips = false;
}

// Aims at 131072 bytes per strip. For 6000 by 4000 pixels of 16 bits, that gives 10 rows and 400
// strips, and rounding makes it 16 rows, or 192000 bytes, so the target is no upper limit.
void dng_ifd::FindStripSize() {
  const uint32 bytesPerSample = (fBitsPerSample[0] + 7) / 8;
  const uint64 unit = std::max<uint64>(uint64(bytesPerSample) * fSamplesPerPixel, 1);
  // Stays exactly the image width, without rounding, so there is one strip across.
  fTileWidth = fImageWidth;
  const uint64 rows = 131072 / unit / std::max<uint32>(fImageWidth, 1);
  // Takes at least one row even when a single row exceeds the target, and no more rows than the
  // image has.
  const uint32 clamped = static_cast<uint32>(std::clamp<uint64>(rows, 1, std::max<uint32>(fImageLength, 1)));
  const uint32 strips = CeilDiv(fImageLength, clamped);
  // Rounding can go past the image end, as when 10 rows become 16; TileArea cuts the strip back
  // because fUsesStrips is set below.
  fTileLength = RoundUp16(CeilDiv(fImageLength, std::max<uint32>(strips, 1)));
  fUsesStrips = true;
  fUsesTiles = false;
}
