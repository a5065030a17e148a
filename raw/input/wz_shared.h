// The engine's record of a file's shared tags: the DNG record plus what the
// maker notes tell (white balance, black and white levels, lens and sensor
// data, focus areas, the camera model code). Each tag is routed to the
// parser of the maker note it stands in; the Canon maker note is read here
// whole, and the engine's EXIF record adds the setters the parsers share.
#pragma once

#include <vector>

#include "dng/files/dng_exif.h"
#include "dng/files/dng_shared.h"
#include "dng/foundation/dng_matrix.h"
#include "dng/foundation/dng_rect.h"

// Parent codes of the directories whose tags the maker parsers read.
enum : uint32 {
  kWZParentKodakKDC = 0xFE00,
  kWZParentCanonMakerNote = 0x30000,
  kWZParentEpsonMakerNote = 0x30002,
  kWZParentCanonCRW = 0x40000,
  kWZParentNikonMakerNote = 0x3000A,
  kWZParentPanasonicIFD0 = 0x40009,           // IFD 0's own tags of a magic-85 file
  kWZParentOlympusMakerNote = 0x3000B,        // the note itself
  kWZParentOlympusCameraSettings = 0x3000D,   // its sub-directory 0x2020
  kWZParentOlympusImageProcessing = 0x3000F,  // its sub-directory 0x2040
  kWZParentOlympusSubIFDLast = 0x30010,       // its sub-directories 0x2010..0x2050 before this
  kWZParentPentaxMakerNote = 0x30013,         // "AOC\0" notes and the "PENTAX" private data
  kWZParentSamsungMakerNote = 0x30017,
  kWZParentHasselbladMakerNote = 0x30004,
  kWZParentMamiyaMakerNote = 0x30008,
};

// IFD 0's tag holding a Leaf back's private data.
inline constexpr uint32 kWZLeafPrivateTag = 34310;

// One focus area, as fractions of the image height and width with (0.5,
// 0.5) the centre and the vertical axis pointing down.
struct wz_af_point {
  bool fFlag1 = true;
  bool fFlag2 = false;
  real64 fCenterV = 0.5;
  real64 fCenterH = 0.5;
  real64 fHeight = 0.1;
  real64 fWidth = 0.1;
};

// The EXIF record the engine parses into, and the setters the maker-note
// parsers share. Each sets a value only where the file gave none.
class wz_exif : public dng_exif {
 public:
  std::unique_ptr<dng_exif> Clone() const override { return std::make_unique<wz_exif>(*this); }

  // 1..65534, as decimal text, when no lens ID is set.
  static void SetCanonLensID(dng_exif& exif, uint32 code);
  // 1..65535.
  static void SetISO(dng_exif& exif, uint32 iso);
  // An APEX value in 0..99.99, in millionths reduced by 10 while it divides.
  static void SetMaxApertureValue(dng_exif& exif, real64 apex);
};

// The distortion table some Canon maker notes carry: radii r0..r6 in
// pixels, then factors f0..f6 in units of 1/8192.
struct wz_canon_distortion {
  bool fPresent = false;
  int32 fValues[14] = {};
};

// A Samsung maker note's lens data: distortion coefficients k_i = m_i x
// 10^e_i over the radius in pixels, as (m0, e0, .., m3, e3), and the lateral
// chromatic-aberration table (radius in pixels, red and blue scales in units
// of 0.0001), the three lists of one length.
struct wz_samsung_lens_data {
  int32 fDistortion[8] = {};
  std::vector<uint16> fCARadius;
  std::vector<uint16> fCARed;
  std::vector<uint16> fCABlue;
};

// The lens blocks of a Panasonic raw file's IFD 0. Distortion (tag 281):
// the normalising radius Nd and four parameters A..D. Lateral chromatic
// aberration (tag 283): radii x1..x4 (x4 normalising) and the red and blue
// shifts at them, in thousandths. Valid marks a block of the right size.
struct wz_panasonic_distortion {
  bool fValid = false;
  uint16 fRadius = 0;
  int16 fParams[4] = {0, 0, 0, 0};
};
struct wz_panasonic_chromatic_aberration {
  bool fBlockValid = false;
  bool fPresent = false;
  uint16 fRadii[4] = {0, 0, 0, 0};
  int16 fRed[4] = {0, 0, 0, 0};
  int16 fBlue[4] = {0, 0, 0, 0};
};

// The Huffman code of a Pentax maker note (tag 0x0220): the kind (1: 13
// codes, 3: 15), six words (the predictors' start, a validity word, four
// unused), then each symbol's code left-aligned in 12 bits and its length.
// `fPresent`: the maker note holds one; without it the data's code is the
// built-in one.
struct wz_pentax_huffman_table {
  bool fPresent = false;
  uint32 fKind = 1;
  int16 fInitialPredictor = 0;
  uint16 fValidity = 0;
  uint16 fWords[4] = {};
  int16 fCodes[15] = {};
  uint8 fLengths[15] = {};
};

// What a Leaf back's private data (IFD 0's tag 34310) gives: the back's
// model number, ISO index, the CFA's and the image's rotation in degrees,
// the sensor size, the 2 x 2 CFA colour codes in row order (0 blue, 1 red,
// 2 and 3 green), the colour-plane count, two neutrals and four matrices
// (colour matrices 1 and 2, forward matrices 1 and 2 to ProPhoto).
struct wz_leaf_data {
  bool fPresent = false;
  uint32 fModel = 0;
  int32 fISOIndex = -1;
  int32 fCFARotation = 0;
  int32 fImageRotation = 0;
  uint32 fSensorWidth = 0;
  uint32 fSensorHeight = 0;
  uint32 fCFA[4] = {1, 2, 2, 0};
  uint32 fPlanes = 0;
  dng_vector fNeutral[2];
  dng_matrix fMatrix[4];
};

// The Phase One header of an IIQ file, filled by wz_parse_phaseone_header.
// Offsets are file positions, 0 when the header has no such entry.
struct wz_phase_one_header {
  bool fPresent = false;
  bool fBigEndian = false;
  uint32 fRotation = 0;  // 0x100
  uint32 fRawWidth = 0;  // 0x108
  uint32 fRawHeight = 0;
  uint32 fRawFormat = 0;  // 0x10E
  uint64 fRawDataOffset = 0;
  uint64 fCalibrationOffset = 0;  // 0x110
  uint64 fCalibrationLength = 0;
  // 0x112: where the two 16-bit keys stand. They are read in the data's
  // byte order, not the header's.
  uint64 fKeysOffset = 0;
  uint32 fReadoutMode = 0;  // 0x20B
  real64 fSensorTemperature = 0.0;
  uint64 fRowOffsetTable = 0;  // 0x21C
  uint32 fBlackLevel = 0;
  uint32 fCurveScale = 0;
  uint64 fRowBlackTable = 0;  // 0x21F
  uint32 fSplitColumn = 0;
  uint64 fLeftRightRowBlackTable = 0;  // 0x223
  uint32 fSplitRow = 0;
  uint64 fColumnBlackTable = 0;  // 0x225
  uint32 fSensorMode = 0;        // 1: the binned half-resolution mode
};

class wz_shared : public dng_shared {
 public:
  int32 fModelCode = 362;
  // The camera's as-shot neutral (camera space, green 1); empty when the
  // file gives none.
  dng_vector fMakerNeutral;
  real64 fMakerBlackLevel[4] = {0, 0, 0, 0};
  bool fCanonProcessingFlag = false;
  int32 fCanonWhiteBalance = -1;
  uint32 fMakerWhiteLevel = 0;
  uint64 fRawDataOffset = 0;
  real64 fWhiteRecordA[2] = {0, 0};  // red / green, blue / green
  real64 fWhiteRecordB[2] = {0, 0};  // green / red, green / blue
  int32 fWBShiftTemperature = 0;
  int32 fWBShiftTint = 0;
  uint32 fCanonTemperature = 0;
  uint32 fCanonModelID = 0;
  uint32 fCameraInfoLensType[3] = {0, 0, 0};
  bool fCanonFlag0203 = false;
  bool fCanonFlag4021 = false;
  bool fVignetteTable1Valid = false;
  bool fVignetteTable2Valid = false;
  uint32 fVignetteScale[2] = {0, 0};
  uint16 fVignetteTable1[12] = {};  // six radii, then six gains
  uint32 fVignetteTable1Extra = 0;
  uint16 fVignetteTable2[14] = {};  // seven radii, then seven gains (8192 = 1)
  uint16 fCanon4008Values[3] = {0, 0, 0};
  uint32 fSensorWidth = 0;
  uint32 fSensorHeight = 0;
  dng_int_rect fSensorArea{-1, -1, -1, -1};  // t, l, b, r from left, top, right, bottom
  int32 fAspectCrop[4] = {-1, -1, -1, -1};
  // Canon shooting settings from the maker note's lighting (0x4018) and
  // multiple-exposure (0x4021) records; off without them.
  bool fHighlightTonePriority = false;
  bool fMultipleExposure = false;
  uint32 fSonyModelID = 0;
  // What the Sony readers read of the private data and the maker note,
  // filled by wz_parse_sony_private once a SONY file is parsed.
  uint64 fSonyPrivateOffset = 0;
  uint32 fSonyPrivateVersion = 0;   // top byte 3 for the ARW bodies
  uint32 fSonyRawKind = 0;          // 1 packed 12-bit, 2 blocks of 16, 3 column-coded
  uint16 fSonyCurve[8] = {};        // knots c0..c3, then offsets d0..d3
  real64 fSonyRatio[2] = {-1, -1};  // red, blue white-balance ratios; negative when absent
  uint32 fSonyProcessingMode = 0;
  // The private data named an enciphered block that did not decipher into a
  // directory: its black levels and ratios are not known.
  bool fSonyBlockUnread = false;
  // The black levels came from 0x7310, which the bodies write at the 14-bit
  // scale whatever the data's depth.
  bool fSonyBlackAt14Bits = false;
  dng_int_rect fMakerCropRect;
  // What the Nikon reader takes of the Nikon maker note (see
  // ParseNikonMakerNoteTag); the white as shot is the reader's own output.
  dng_utf8_string fNikonWhiteBalance;  // 0x0005
  uint32 fNikonActiveDLighting = 0;    // 0x0022
  uint32 fNikonCaptureRotation = 0;    // degrees, 0x0E01's Nikon Capture record
  uint64 fNikonCurveDataOffset = 0;    // 0x0096, compression data
  uint32 fNikonCurveDataCount = 0;
  uint64 fNikonCurve1Offset = 0;        // 0x008C
  bool fNikonByteOrder = false;         // the maker note is big-endian
  dng_vector fNikonColorBalance;        // 0x0097 deciphered: green over red, 1, green over blue
  int64 fNikonSerialKey = -1;           // 0x001D
  int64 fNikonShutterCount = -1;        // 0x00A7
  uint64 fNikonColorBalanceOffset = 0;  // 0x0097, until deciphered
  uint32 fNikonColorBalanceCount = 0;
  real64 fNikonWBLevels[2] = {-1, -1};  // P7000/P7100 red, blue over green (0x0014)
  // What the Olympus reader takes of the Olympus maker note (see
  // ParseOlympusMakerNoteTag).
  uint32 fMakerImageSize[2] = {0, 0};  // width, height: 0x0614, 0x0615
  int32 fMakerCropOrigin[2] = {0, 0};  // h, v: 0x0612, 0x0613
  uint32 fValidBits = 0;               // 0x0611
  uint32 fOlympusRawKind = 0;          // 0x0620
  real64 fRedBalance = -1;             // 0x010A or 0x0122; negative when absent
  real64 fBlueBalance = -1;
  uint32 fOlympusCodec[14] = {};                     // 0x0640..0x0649, 0x0650..0x0653
  uint32 fOlympusLevels[2] = {0, 0};                 // 0x0805
  dng_vector fOlympusNeutral1;                       // 0x0125
  dng_vector fOlympusNeutral2;                       // 0x0126
  uint32 fDistortionFlags = 0;                       // 0x1502
  real64 fDistortionCoefficients[4] = {0, 0, 0, 0};  // 0x150A: k0, k1, k2, s
  // What the Pentax reader takes of the Pentax maker note (see
  // ParsePentaxMakerNoteTag); the sensor area is fMakerCropRect.
  uint64 fPreviewOffset = 0;  // the maker note's embedded JPEG
  uint32 fPreviewLength = 0;
  uint8 fPentaxOneStop = 0;
  // The Pentax note's picture offset (left, top) and size (width, height);
  // bit 0 and bit 1 of the parts say which were read.
  uint32 fPentaxImageArea[4] = {0, 0, 0, 0};
  uint32 fPentaxImageAreaParts = 0;
  wz_pentax_huffman_table fPentaxHuffman;
  // What the Samsung reader takes of the Samsung maker note (see
  // ParseSamsungMakerNoteTag); the sensor area is fMakerCropRect.
  real64 fSamsungWBRatios[2] = {0, 0};  // red, blue over green; 0 when absent
  uint32 fSamsungExposureFlag = 0;
  real64 fSamsungGain = 1.0;  // WB2000; no tag sets it (see ParseSamsungMakerNoteTag)
  dng_xy_coordinate fCameraWhiteXY;
  std::vector<wz_af_point> fAFPoints;
  wz_canon_distortion fCanonDistortion;
  wz_samsung_lens_data fSamsungLens;
  // The Samsung maker note's key (0xA020) and the values stored under it,
  // deciphered into the fields above whichever comes first.
  struct samsung_stored {
    std::vector<uint32> key;
    bool hasWB = false, hasBlack = false, hasDistortion = false;
    uint32 wb[4] = {0, 0, 0, 0};
    uint32 black[4] = {0, 0, 0, 0};
    uint32 distortion[8] = {0, 0, 0, 0, 0, 0, 0, 0};
    std::vector<uint16> aberration;  // the count, then radius, red and blue
  } fSamsungStored;
  // The Fujifilm maker note's development dynamic range (0x1403): 100, 200
  // or 400; 0 when absent.
  uint32 fFujiDynamicRange = 0;
  // What IFD 0 of a Panasonic raw file (magic 85) gives; the sensor border
  // (tags 4..7) goes to fMakerCropRect.
  uint32 fPanasonicSensorSize[2] = {0, 0};      // width, height (tags 2, 3)
  real64 fPanasonicBlackLevels[3] = {0, 0, 0};  // red, green, blue (tags 28..30)
  uint32 fPanasonicDataFormat = 0;              // tag 45
  // The colour filter's code (tag 9) at the stored frame's first sample:
  // 1 RGGB, 2 GRBG, 3 GBRG, 4 BGGR; 0 when absent.
  uint32 fPanasonicCfaCode = 0;
  // White balance as shot: the levels R, G, B (tags 36..38) or, without
  // them, the red and blue balances in 1/256 (tags 17, 18); 0 when absent.
  uint32 fPanasonicWBLevels[3] = {0, 0, 0};
  uint32 fPanasonicBalance[2] = {0, 0};
  uint64 fPanasonicDataOffset = 0;     // tag 280
  uint64 fPanasonicPreviewOffset = 0;  // tag 46, the embedded JPEG
  uint32 fPanasonicPreviewLength = 0;
  wz_panasonic_distortion fPanasonicDistortion;
  wz_panasonic_chromatic_aberration fPanasonicChromaticAberration;
  // What the Hasselblad reader takes of the Hasselblad maker note (see
  // ParseHasselbladMakerNoteTag); offsets are stream positions, 0 when
  // absent.
  int32 fHasselbladModel = 0;                // 17, then the block's own
  uint64 fHasselbladFlags = 0;               // 19: low word, then high
  uint32 fHasselbladCoating = 0;             // 22
  uint64 fHasselbladCalibration = 0;         // 25: the calibration block
  uint32 fHasselbladCalibrationSize = 0;     // its bytes
  uint32 fHasselbladCalibrationVersion = 0;  // block offset 32
  uint32 fHasselbladDarkWindow[2] = {0, 0};  // block offsets 48 and 58
  dng_vector fHasselbladGains;               // block offsets 80..86
  uint64 fHasselbladDarkData = 0;            // 26
  uint32 fHasselbladDarkRows = 0;            // 27
  uint32 fHasselbladDarkColumns = 0;
  uint64 fHasselbladSeamRecord = 0;  // 41: signed rationals
  uint32 fHasselbladSeamCount = 0;
  // What the CIFF walk of a Canon CRW file gives beside the fields above
  // (raw data offset, image size, preview, white-balance mode and colour
  // temperature): the sensor's raw size, the raw data's byte count, the
  // decoder table of compressed data and the orientation code.
  uint32 fRawSize[2] = {0, 0};  // width, height
  uint64 fRawDataSize = 0;
  uint32 fCRWDecoderTable = 0;
  uint32 fMakerOrientation = 1;
  // Epson maker note: the red and blue white-balance multipliers (0 when
  // absent); the four black levels are fMakerBlackLevel.
  real64 fEpsonMultipliers[2] = {0, 0};
  // What the Kodak readers take of the Kodak private directory (see
  // ParseKodakTag); the EasyShare image size is fMakerImageSize.
  int32 fKodakWBPreset = -1;            // 0x03FC
  int32 fKodakColorTemperature = -1;    // 0x0846, kelvin
  dng_vector fKodakWBNeutrals[6];       // 0x0848..0x084D, one per preset
  real64 fKodakBaseISO = 0;             // 0x0903
  uint32 fKodakLinearizationCount = 0;  // 0x090D, 16-bit values
  uint64 fKodakLinearizationOffset = 0;
  uint64 fKodakBlackDeltaHOffset = 0;  // 0x040F, signed 16-bit per column
  uint64 fKodakBlackDeltaVOffset = 0;  // 0x0410, signed 16-bit per row
  uint32 fKodakRawSize[2] = {0, 0};    // width, height: 0xFA13, 0xFA14
  bool fKodakIFDTags = false;          // any of 0xFA13, 0xFA14, 0xFA31, 0xFA32
  // A Leaf back's private data (see ParseLeafData); its crop is
  // fMakerCropRect and its JPEG preview fPreviewOffset and fPreviewLength.
  wz_leaf_data fLeafData;
  // What the Mamiya reader takes of the Mamiya maker note (see
  // ParseMamiyaMakerNoteTag); its black level is fMakerBlackLevel.
  real64 fMamiyaWBRatios[2] = {0, 0};  // red, blue over green; 0 when absent
  wz_phase_one_header fPhaseOne;

  wz_shared() = default;
  ~wz_shared() override = default;

  // A maker-note tag goes to its maker's parser; a maker note that is
  // damaged loses only its own values (cancel and memory full still pass).
  bool ParseTag(dng_stream& stream, dng_exif& exif, uint32 parentCode, bool isMainIFD, uint32 tagCode, uint32 tagType,
                uint32 tagCount, uint64 tagOffset, int64 offsetDelta) override;

  // The stream stands at the tag's value. Reads stay within the tag's bytes.
  bool ParseCanonMakerNoteTag(dng_stream& stream, dng_exif& exif, uint32 tagCode, uint32 tagType, uint32 tagCount,
                              uint64 tagOffset);

  // The Nikon maker note's tags the Nikon reader uses: the white-balance
  // text (0x0005), the red and blue white-balance levels as the camera
  // neutral (0x000C, rationals: 1 / red, 1, 1 / blue), the Active D-Lighting
  // value (0x0022), where the curve (0x008C) and the compression data
  // (0x0096) lie, the NRW level record (0x0014), the colour balance
  // (0x0097, deciphered once the serial key of 0x001D and the shutter count
  // of 0x00A7 are known too) and the note's byte order. Everything else is
  // left.
  void DecipherNikonColorBalance(dng_stream& stream);
  bool ParseNikonMakerNoteTag(dng_stream& stream, dng_exif& exif, uint32 tagCode, uint32 tagType, uint32 tagCount,
                              uint64 tagOffset);

  // The Epson maker note's tags the Epson reader uses (see
  // wz_makernote_epson): image size, black levels, white-balance
  // multipliers and the embedded preview.
  bool ParseEpsonMakerNoteTag(dng_stream& stream, uint32 tagCode, uint32 tagType, uint32 tagCount, uint64 tagOffset);

  // IFD 0's maker tags of a Panasonic raw file (see wz_makernote_panasonic).
  bool ParsePanasonicTag(dng_stream& stream, uint32 tagCode, uint32 tagType, uint32 tagCount, uint64 tagOffset);
  // The Olympus maker note's and its sub-directories' tags the Olympus
  // reader uses, wherever in the note they stand: the data's geometry
  // (0x0611..0x0615, 0x1113), its kind (0x0620), the compressed data's
  // parameters, the white balance, black levels (0x0600), the levels of
  // 0x0805, the two neutrals of 0x0125/0x0126 and the distortion data;
  // and the embedded preview, in the directory (`parentCode`) that holds
  // it, from the note's `base`.
  bool ParseOlympusMakerNoteTag(dng_stream& stream, dng_exif& exif, uint32 parentCode, uint32 tagCode, uint32 tagType,
                                uint32 tagCount, uint64 tagOffset, int64 base);

  // The Pentax maker note's tags the Pentax reader uses: the preview's
  // length and offset (0x0003, 0x0004), the black levels (0x0200), the
  // white-balance levels R, G, G, B as the camera neutral (0x0201), the
  // sensor area as left, top, right, bottom with the last two exclusive
  // (0x0216), the white level (0x0217), the one-stop exposure flag
  // (0x0218) and the Huffman table (0x0220).
  bool ParsePentaxMakerNoteTag(dng_stream& stream, dng_exif& exif, uint32 tagCode, uint32 tagType, uint32 tagCount,
                               uint64 tagOffset);

  // The Samsung maker note's tags the Samsung reader uses: the sensor area
  // (0xA010, the first four values: left, top, right, bottom, the last two
  // exclusive), the white-balance levels R, G, G, B as ratios over green
  // (0xA021), the black levels (0xA028) and the smart-range flag that halves
  // the ISO (0xA012). No tag is known to hold the WB2000's gain, so it keeps
  // 1.0: a guessed tag (0xA060 looks like a temperature) would raise the
  // exposure by whole stops. The lens data the Samsung lens opcode reads is
  // not parsed.
  bool ParseSamsungMakerNoteTag(dng_stream& stream, dng_exif& exif, uint32 tagCode, uint32 tagType, uint32 tagCount,
                                uint64 tagOffset);

  // The Hasselblad maker note's tags the Hasselblad reader uses: the model
  // code (17), the option bits (19), the cover-glass coating (22), the
  // calibration block (25, at least 512 bytes beginning with its signature
  // word, with its version, dark-window values, model code and channel
  // gains), the dark reference rows (26) and their size (27), and the seam
  // record (41).
  bool ParseHasselbladMakerNoteTag(dng_stream& stream, uint32 tagCode, uint32 tagType, uint32 tagCount,
                                   uint64 tagOffset);
  // The Mamiya maker note's tags the Mamiya reader uses: the white-balance
  // levels R, G, G, B as red and blue over the greens' mean (0x00B3) and a
  // black level below 4096 for all four cells (0x009B).
  bool ParseMamiyaMakerNoteTag(dng_stream& stream, uint32 tagCode, uint32 tagType, uint32 tagCount);

  // A Leaf back's private data (IFD 0's tag 34310) as packets: "PKTS", a
  // 4-byte version, a 40-byte name, a 4-byte big-endian size and the value
  // (numbers as text, or the JPEG preview's bytes). Damaged data loses its
  // own values only (cancel and memory full pass).
  bool ParseLeafData(dng_stream& stream, uint32 tagCount, uint64 tagOffset);

  // Two 16-bit values at the stream (upper, lower): see SetCanonFocusDistance.
  static void ParseCanonFocusDistance(dng_stream& stream, dng_exif& exif);
  // Sets the approximate focus distance, in metres, when none is set: 0xFFFF
  // in either is infinity; a zero upper or one below the lower gives nothing.
  static void SetCanonFocusDistance(dng_exif& exif, uint32 upper, uint32 lower);
  // The neutral of as-shot levels given red, green, green, blue (a level
  // multiplies its colour): the greens' mean over red and over blue. None
  // where a level is not above 0.
  void SetMakerNeutralFromLevels(const real64 (&rggb)[4]);

 protected:
  // The other makers' parsers and the main directory's maker tags. None is
  // read yet: they take nothing.
  virtual bool ParseOtherMakerTag(dng_stream& stream, dng_exif& exif, uint32 parentCode, uint32 tagCode, uint32 tagType,
                                  uint32 tagCount, uint64 tagOffset);
  // The Kodak private directory's tags the Kodak readers use (see
  // wz_makernote_kodak): white-balance preset, temperature and the six
  // preset neutrals, base ISO, where the curve and the black deltas lie,
  // the raw and image sizes.
  virtual bool ParseKodakTag(dng_stream& stream, dng_exif& exif, uint32 parentCode, uint32 tagCode, uint32 tagType,
                             uint32 tagCount, uint64 tagOffset);
  virtual bool ParseMainIFDMakerTag(dng_stream& stream, dng_exif& exif, uint32 parentCode, uint32 tagCode,
                                    uint32 tagType, uint32 tagCount, uint64 tagOffset);
};

// Nikon's cipher of its enciphered maker-note blocks, from a block's first
// enciphered byte: XORing twice restores the bytes.
void wz_nikon_decipher(uint8* data, uint32 count, uint32 serialKey, uint32 shutterCount);

// An ASCII tag's text becomes the EXIF lens name when it is not empty,
// differs from the rejected text (when given) and no lens name is set.
// Returns whether the tag was taken.
bool wz_parse_lens_name_tag(dng_stream& stream, dng_exif& exif, uint32 parentCode, uint32 tagCode, uint32 tagType,
                            uint32 tagCount, const char* rejected = nullptr);
