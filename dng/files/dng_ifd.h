// The record of one TIFF image file directory: size, sample layout,
// compression, strips or tiles, the colour-filter description and the
// per-directory DNG tags.
#pragma once

#include "dng/foundation/dng_md5.h"
#include "dng/foundation/dng_rational.h"
#include "dng/foundation/dng_rect.h"
#include "dng/foundation/dng_string.h"
#include "dng/foundation/dng_types.h"

// Gathers what is known about one image directory in plain public fields, which a parser fills tag
// by tag and a writer fills by hand. The field initialisers give the state before any tag is seen.
// When writing, size, sample layout and compression are set first, then one of SetSingleStrip,
// FindStripSize or FindTileSize picks the strip or tile layout, and the tags are built from the
// finished record. The tile counting helpers work from the same fields, so they mean something
// only once the layout is set.
class dng_host;
class dng_image;
class dng_jpeg_image;
class dng_shared;
class dng_stream;

// What a preview directory says about itself.
class dng_preview_info {
 public:
  bool fIsPrimary = true;
  dng_utf8_string fApplicationName;
  dng_utf8_string fApplicationVersion;
  dng_utf8_string fSettingsName;
  dng_digest16 fSettingsDigest;
  int32 fColorSpace = -1;
  dng_utf8_string fDateTime;
  real64 fRawToPreviewGain = 1.0;
  uint32 fCacheVersion = 0;
};

// Bounds fTileOffset and fTileByteCount only. The matching counts are separate fields and can be
// larger, so compare with this limit before indexing the arrays.
inline constexpr uint32 kMaxTileInfo = 32;
inline constexpr uint32 kMaxMaskedAreas = 4;
inline constexpr uint32 kMaxBlackPattern = 8;
inline constexpr uint32 kMaxCFAPattern = 8;
// Sizes the per-sample arrays below. The image writer refuses images with more planes before it
// fills them.
inline constexpr uint32 kMaxSamplesPerPixel = 4;

// PlanarConfiguration values: TIFF's, and one row of each plane in turn.
enum : uint32 {
  pcInterleaved = 1,
  pcPlanar = 2,
  pcRowInterleaved = 100000,
};

enum : uint32 {
  piWhiteIsZero = 0,
  piBlackIsZero = 1,
  piRGB = 2,
  piYCbCr = 6,
  piTransparencyMask = 4,
  piCFA = 32803,
  piLinearRaw = 34892,
};

// The values combine bits: 5 is 4 + 1, a mask at reduced size, and 0x10001 is the preview bit with
// bit 16 added.
enum : uint32 {
  sfMainImage = 0,
  sfPreviewImage = 1,
  sfTransparencyMask = 4,
  sfPreviewMask = 5,
  sfAltPreviewImage = 0x10001,
};

enum : uint32 {
  ccUncompressed = 1,
  ccJPEG = 7,
  ccDeflate = 8,
  // Shares its number with piLinearRaw, but belongs to a different tag, so the two must not be
  // mixed.
  ccLossyJPEG = 34892,
};

class dng_ifd {
 public:
  bool fUsesNewSubFileType = false;
  uint32 fNewSubFileType = 0;
  uint32 fImageWidth = 0;
  uint32 fImageLength = 0;
  // One entry per sample; entries from fSamplesPerPixel on carry no meaning.
  uint32 fBitsPerSample[kMaxSamplesPerPixel] = {0, 0, 0, 0};
  uint32 fCompression = ccUncompressed;
  uint32 fPredictor = 1;
  // Zero is a real value here (piWhiteIsZero), so an unset field starts at all ones instead.
  uint32 fPhotometricInterpretation = 0xFFFFFFFF;
  uint32 fFillOrder = 1;
  uint32 fOrientation = 0;
  uint32 fOrientationType = 0;
  // All ones cannot be the place of a tag, which keeps an unset offset apart from a real one.
  uint64 fOrientationOffset = ~uint64(0);
  bool fOrientationBigEndian = false;
  uint32 fSamplesPerPixel = 1;
  uint32 fPlanarConfiguration = pcInterleaved;
  real64 fXResolution = 0.0;
  real64 fYResolution = 0.0;
  uint32 fResolutionUnit = 0;
  bool fUsesStrips = false;
  bool fUsesTiles = false;
  uint32 fTileWidth = 0;
  uint32 fTileLength = 0;
  uint32 fTileOffsetsType = 0;
  uint32 fTileOffsetsCount = 0;
  uint64 fTileOffsetsOffset = 0;
  // Holds offsets for up to 32 tiles. The full table lies in the file, described by the type,
  // count and offset fields above.
  uint64 fTileOffset[kMaxTileInfo] = {};
  uint32 fTileByteCountsType = 0;
  uint32 fTileByteCountsCount = 0;
  uint64 fTileByteCountsOffset = 0;
  uint32 fTileByteCount[kMaxTileInfo] = {};
  uint32 fSubIFDsCount = 0;
  uint32 fSubIFDsType = 0;
  uint64 fSubIFDsOffset = 0;
  uint32 fExtraSamplesCount = 0;
  uint32 fExtraSamples[kMaxSamplesPerPixel] = {0, 0, 0, 0};
  // TIFF's codes: 1 is unsigned integer, the default, and 3 is floating point, which the writer
  // sets for ttFloat images.
  uint32 fSampleFormat[kMaxSamplesPerPixel] = {1, 1, 1, 1};
  uint32 fJPEGTablesCount = 0;
  uint64 fJPEGTablesOffset = 0;
  uint64 fJPEGInterchangeFormat = 0;
  uint32 fJPEGInterchangeFormatLength = 0;
  real64 fYCbCrCoefficientR = 0.0;
  real64 fYCbCrCoefficientG = 0.0;
  real64 fYCbCrCoefficientB = 0.0;
  uint32 fYCbCrSubSampleH = 0;
  uint32 fYCbCrSubSampleV = 0;
  uint32 fYCbCrPositioning = 0;
  real64 fReferenceBlackWhite[6] = {};
  uint32 fCFARepeatPatternRows = 0;
  uint32 fCFARepeatPatternCols = 0;
  uint8 fCFAPattern[kMaxCFAPattern][kMaxCFAPattern];
  uint8 fCFAPlaneColor[kMaxSamplesPerPixel] = {0, 1, 2, 255};
  uint32 fCFALayout = 1;
  uint32 fLinearizationTableType = 0;
  uint32 fLinearizationTableCount = 0;
  uint64 fLinearizationTableOffset = 0;
  uint32 fBlackLevelRepeatRows = 1;
  uint32 fBlackLevelRepeatCols = 1;
  // With the default 1 by 1 repeat, only the [0][0] entry of each sample applies.
  real64 fBlackLevel[kMaxBlackPattern][kMaxBlackPattern][kMaxSamplesPerPixel] = {};
  uint32 fBlackLevelDeltaHType = 0;
  uint32 fBlackLevelDeltaHCount = 0;
  uint64 fBlackLevelDeltaHOffset = 0;
  uint32 fBlackLevelDeltaVType = 0;
  uint32 fBlackLevelDeltaVCount = 0;
  uint64 fBlackLevelDeltaVOffset = 0;
  // A white level cannot be negative, so -1 marks a sample whose level was not given.
  real64 fWhiteLevel[kMaxSamplesPerPixel] = {-1.0, -1.0, -1.0, -1.0};
  dng_unsigned_rational fDefaultScaleH{1, 1};
  dng_unsigned_rational fDefaultScaleV{1, 1};
  dng_unsigned_rational fBestQualityScale{1, 1};
  dng_unsigned_rational fDefaultCropOriginH{0, 1};
  dng_unsigned_rational fDefaultCropOriginV{0, 1};
  // A zero denominator means "not given". FitCrop in the image writer reads it that way and falls
  // back to the full extent.
  dng_unsigned_rational fDefaultCropSizeH{0, 0};
  dng_unsigned_rational fDefaultCropSizeV{0, 0};
  // The user crop is given as fractions of the default crop, so 0, 0, 1, 1 selects all of it.
  dng_unsigned_rational fDefaultUserCropT{0, 1};
  dng_unsigned_rational fDefaultUserCropL{0, 1};
  dng_unsigned_rational fDefaultUserCropB{1, 1};
  dng_unsigned_rational fDefaultUserCropR{1, 1};
  uint32 fBayerGreenSplit = 0;
  // Zero denominator again for "not given"; the writer leaves the tag out in that case.
  dng_unsigned_rational fChromaBlurRadius{0, 0};
  dng_unsigned_rational fAntiAliasStrength{1, 1};
  dng_int_rect fActiveArea;
  uint32 fMaskedAreaCount = 0;
  dng_int_rect fMaskedArea[kMaxMaskedAreas];
  uint32 fRowInterleaveFactor = 1;
  uint32 fSubTileBlockRows = 1;
  uint32 fSubTileBlockCols = 1;
  dng_preview_info fPreviewInfo;
  uint32 fOpcodeList1Count = 0;
  uint64 fOpcodeList1Offset = 0;
  uint32 fOpcodeList2Count = 0;
  uint64 fOpcodeList2Offset = 0;
  uint32 fOpcodeList3Count = 0;
  uint64 fOpcodeList3Offset = 0;
  bool fLosslessJPEGBug16 = false;
  uint32 fSampleBitShift = 0;
  uint64 fThisIFD = 0;
  uint64 fNextIFD = 0;
  int32 fCompressionQuality = -1;
  bool fPatchFirstJPEGByte = false;

  dng_ifd();
  virtual ~dng_ifd() = default;

  // The parent code is not looked at.
  virtual bool ParseTag(dng_stream& stream, uint32 parentCode, uint32 tagCode, uint32 tagType, uint32 tagCount,
                        uint64 tagOffset);
  virtual void PostParse();
  virtual bool IsValidDNG(dng_shared& shared, uint32 parentCode);
  virtual bool IsValidCFA(dng_shared& shared, uint32 parentCode);
  virtual uint32 TileByteCount(const dng_int_rect& tile) const;
  virtual uint32 PixelType() const;
  virtual bool IsBaselineJPEG() const;
  // Whether this directory's pixels can be read, and reading them, through
  // a reader made for the purpose; a derived directory brings its own.
  virtual bool CanRead() const;
  // True when some data ended early and the image holds samples the file
  // does not.
  virtual bool ReadImage(dng_host& host, dng_stream& stream, dng_image& image, dng_jpeg_image* jpegImage = nullptr,
                         dng_digest16* jpegDigest = nullptr) const;

  uint32 TilesAcross() const;
  uint32 TilesDown() const;
  // Saturates instead of wrapping, like TileCount.
  uint32 TilesPerImage() const {
    // One factor is widened first so that the product is 64-bit. 65536 by 65536 tiles gives
    // 4294967296, which would wrap to 0 in 32 bits; here it returns 4294967295.
    const uint64 n = uint64(TilesAcross()) * TilesDown();
    return n > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<uint32>(n);
  }
  uint32 TileCount() const;
  dng_int_rect TileArea(uint32 rowIndex, uint32 colIndex) const;
  void SetSingleStrip();
  // The default of 131072 bytes is what the writer passes for lossless JPEG; for deflate it asks
  // for 524288.
  void FindTileSize(uint32 bytesPerTile = 128 * 1024);
  void FindStripSize();
};
