// The Canon maker-note parser tag by tag, over little-endian tag data in
// memory, and the EXIF setters it shares.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "dng/foundation/dng_exception.h"
#include "dng/foundation/dng_stream.h"
#include "dng/foundation/dng_tag_types.h"
#include "raw/input/wz_shared.h"
#include "tests/support/ErrorCode.h"

namespace {

// Metres for one step of the raw focus words. The word pair (200, 100) averages to 150 steps,
// about 1.475 m.
constexpr real64 kFocusUnit = 0.00983284169124877;

// Writes the low byte of each word first, whatever the host's byte order, to match the
// SetLittleEndian call in Parse: 0x4190 becomes the bytes 90 41. Bits above the sixteenth are
// dropped.
std::string Words(const std::vector<uint32>& words) {
  std::string b;
  for (uint32 w : words) {
    b += char(w & 0xFF);
    b += char((w >> 8) & 0xFF);
  }
  return b;
}

// Puts the low word first, so the result is one little-endian 32-bit value: 0x00230001 becomes the
// bytes 01 00 23 00.
std::string Longs(const std::vector<uint32>& longs) {
  std::string b;
  for (uint32 v : longs) b += Words({v & 0xFFFF, v >> 16});
  return b;
}

// count 0: the data's size in the type's units.
bool Parse(wz_shared& shared, dng_exif& exif, uint32 tag, uint32 type, const std::string& data, uint32 count = 0) {
  dng_stream stream(data.data(), uint32(data.size()));
  stream.SetLittleEndian();
  // 34 bytes of ttShort give a count of 17. The max keeps a type of size 0 from dividing by zero.
  // A test passes its own count when the tag should claim more or less than the data holds.
  if (count == 0) count = uint32(data.size() / std::max<uint32>(1, tiff_type_size(type)));
  return shared.ParseCanonMakerNoteTag(stream, exif, tag, type, count, 0);
}

// Starts from all zeros and sets the listed index/value pairs. An index must be below count,
// because the write is unchecked.
std::vector<uint32> WordsWith(uint32 count, std::initializer_list<std::pair<uint32, uint32>> set) {
  std::vector<uint32> w(count, 0);
  for (auto [i, v] : set) w[i] = v;
  return w;
}

// The serial number depends on the model. For exactly "Canon EOS-1D", in either case, 0x00230001
// splits into its high word in hex, 23, and its low word padded to five digits, 00001. "Canon
// EOS-1D Mark II" must not match that name, so it gets the whole number in decimal, 2293761. A
// serial of 0 or an empty text is not taken.
TEST(CanonMakerNote, TextsAndSerialNumbers) {
  const struct {
    uint32 tag, type;
    std::string data;
    const char* model;
    bool taken;
    // A member pointer lets one loop check a different EXIF text in each row.
    dng_utf8_string dng_exif::*field;
    const char* expected;
  } cases[] = {
      {0x0007, ttAscii, std::string("Firmware Version 1.0.6\0", 23), "", true, &dng_exif::fFirmware, "1.0.6"},
      {0x0007, ttAscii, std::string("version  2.0\0", 13), "", true, &dng_exif::fFirmware, "2.0"},
      {0x0009, ttAscii, std::string("Kestrin Owner\0", 14), "", true, &dng_exif::fOwnerName, "Kestrin Owner"},
      {0x000C, ttLong, Longs({0x00230001}), "Canon EOS-1D", true, &dng_exif::fCameraSerialNumber, "2300001"},
      {0x000C, ttLong, Longs({0x00230001}), "canon eos-1d", true, &dng_exif::fCameraSerialNumber, "2300001"},
      {0x000C, ttLong, Longs({0x00230001}), "Canon EOS-1D Mark II", true, &dng_exif::fCameraSerialNumber, "2293761"},
      {0x000C, ttLong, Longs({0}), "Canon EOS-1D", false, &dng_exif::fCameraSerialNumber, ""},
      {0x0095, ttAscii, std::string("EF50mm f/1.8\0", 13), "", true, &dng_exif::fLensName, "EF50mm f/1.8"},
      {0x0095, ttAscii, std::string("\0", 1), "", false, &dng_exif::fLensName, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.model) + " tag " + std::to_string(c.tag));
    wz_shared shared;
    dng_exif exif;
    // Must come before the parse, since tag 0x000C formats its number by the model text.
    exif.fModel.Set(c.model);
    EXPECT_EQ(Parse(shared, exif, c.tag, c.type, c.data), c.taken);
    EXPECT_STREQ((exif.*c.field).Get(), c.expected);
    // A value the file already gave stays.
    (exif.*c.field).Set("kept");
    Parse(shared, exif, c.tag, c.type, c.data);
    EXPECT_STREQ((exif.*c.field).Get(), "kept");
  }
}

// Tag 0x0001 keeps its ISO in word 16, either as a number marked by bit 0x4000 (0x4190 is 0x4000 +
// 400) or as a small code such as 18 for 200. The code 21 and the word 0x7FFF set nothing, and a
// tag of 16 words ends just before word 16.
TEST(CanonMakerNote, ISOSpeeds) {
  const struct {
    uint32 tag;
    std::vector<uint32> words;
    // The rows for tag 0x0004 fit 100/32 * 2^((w1 + w2)/32): 100 + 124 = 224 gives 2^7 and ISO
    // 400, while 48 + 48 = 96 gives 2^3 and 25, which is dropped. 0 here means that the field was
    // left unset.
    uint32 iso;
  } cases[] = {
      {0x0001, WordsWith(17, {{16, 0x4190}}), 400},
      {0x0001, WordsWith(17, {{16, 0x7FFF}}), 0},
      {0x0001, WordsWith(17, {{16, 21}}), 0},
      {0x0001, WordsWith(17, {{16, 18}}), 200},
      {0x0001, WordsWith(16, {}), 0},
      {0x0004, WordsWith(3, {{1, 100}, {2, 124}}), 400},
      {0x0004, WordsWith(3, {{1, 48}, {2, 48}}), 0},  // 25 is below 50
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "tag " << c.tag << " words " << c.words.size());
    wz_shared shared;
    dng_exif exif;
    // False is expected even in the rows that store an ISO, so for these tags the result does not
    // tell whether a value was found.
    EXPECT_FALSE(Parse(shared, exif, c.tag, ttShort, Words(c.words)));
    EXPECT_EQ(exif.fISOSpeedRatings[0], c.iso);
  }
}

TEST(CanonMakerNote, CameraSettingsLensAndShotInfo) {
  wz_shared shared;
  dng_exif exif;
  EXPECT_FALSE(
      Parse(shared, exif, 0x0001, ttShort, Words(WordsWith(27, {{22, 254}, {23, 105}, {24, 24}, {25, 1}, {26, 128}}))));
  EXPECT_STREQ(exif.fLensID.Get(), "254");
  // The tag lists the long end of the zoom first (word 23 is 105, word 24 is 24), while fLensInfo
  // starts with the short end, so the parser has to swap them.
  EXPECT_EQ(exif.fLensInfo[0], dng_unsigned_rational(24, 1));
  EXPECT_EQ(exif.fLensInfo[1], dng_unsigned_rational(105, 1));
  EXPECT_EQ(exif.fMaxApertureValue, dng_unsigned_rational(4, 1));

  // Word 15 is signed and counts 1/32 steps: 0xFFF0 is -16, and -16/32 is the -1/2 expected below.
  // Read as unsigned it would be 65520.
  EXPECT_FALSE(Parse(shared, exif, 0x0004, ttShort, Words(WordsWith(16, {{7, 3}, {15, uint32(-16) & 0xFFFF}}))));
  EXPECT_EQ(shared.fCanonWhiteBalance, 3);
  EXPECT_EQ(exif.fExposureBiasValue, dng_signed_rational(-1, 2));
}

TEST(CanonMakerNote, WordsBeyondTheTagAreNeverRead) {
  // Shot info with 20 words holds no word 20: no focus distance from it.
  {
    wz_shared shared;
    dng_exif exif;
    Parse(shared, exif, 0x0004, ttShort, Words(WordsWith(20, {{19, 200}})));
    // A denominator of 0 marks a rational that was never set.
    EXPECT_EQ(exif.fApproxFocusDistance.d, 0u);
    // One more word makes the pair complete, and 200 and 100 average to 150 steps. The record can
    // be reused only because the short tag before it stored nothing; a distance once set is not
    // replaced.
    Parse(shared, exif, 0x0004, ttShort, Words(WordsWith(21, {{19, 200}, {20, 100}})));
    EXPECT_NEAR(exif.fApproxFocusDistance.AsReal64(), 150 * kFocusUnit, 0.01);
  }
  // Processing info needs word 10.
  {
    wz_shared shared;
    dng_exif exif;
    shared.fModelCode = 10;
    Parse(shared, exif, 0x00A0, ttShort, Words(WordsWith(10, {})));
    EXPECT_FALSE(shared.fCanonProcessingFlag);
    Parse(shared, exif, 0x00A0, ttShort, Words(WordsWith(11, {{10, 134}})));
    EXPECT_TRUE(shared.fCanonProcessingFlag);
  }
  // Colour data: an UNDEFINED count is bytes; words it does not hold are
  // skipped (the black levels at 231 here).
  {
    wz_shared shared;
    dng_exif exif;
    shared.fModelCode = 4;
    std::vector<uint32> w = WordsWith(150, {{63, 2000}, {64, 1024}, {65, 1024}, {66, 1500}});
    // The count of 150 is in bytes here, which makes 75 words although the stream holds 150. The
    // next call leaves the count to Parse, which passes 300 bytes, and the tag is taken.
    EXPECT_FALSE(Parse(shared, exif, 0x4001, ttUndefined, Words(w), 150)) << "75 words are fewer than 136";
    EXPECT_TRUE(shared.fMakerNeutral.IsEmpty());
    EXPECT_TRUE(Parse(shared, exif, 0x4001, ttUndefined, Words(w)));
    ASSERT_EQ(shared.fMakerNeutral.Count(), 3u);
    // Words 63 to 66 are red, green, green, blue, and the neutral is green over each level, so
    // green itself comes out as 1.
    EXPECT_DOUBLE_EQ(shared.fMakerNeutral[0], 1024.0 / 2000);
    EXPECT_DOUBLE_EQ(shared.fMakerNeutral[1], 1.0);
    EXPECT_DOUBLE_EQ(shared.fMakerNeutral[2], 1024.0 / 1500);
    EXPECT_EQ(shared.fMakerBlackLevel[0], 0.0);
    // A count that claims more than the data holds reads only the data.
    shared.fModelCode = 19;
    // The claimed 800 words would include the white level at word 724, but the data ends after
    // 300. The level therefore stays 0 while the as-shot record at 63 is still taken.
    EXPECT_TRUE(Parse(shared, exif, 0x4001, ttShort, Words(WordsWith(300, {{63, 1}, {64, 1}, {65, 1}, {66, 1}})), 800));
    EXPECT_EQ(shared.fMakerWhiteLevel, 0u);
  }
}

TEST(CanonMakerNote, ColourDataRecordsAndLevels) {
  wz_shared shared;
  dng_exif exif;
  shared.fModelCode = 19;  // base 63, record A 4, record B 3, white 724, black 231
  std::vector<uint32> w(800, 0);
  const uint32 asShot[4] = {2048, 1024, 1024, 1536}, a[4] = {1000, 500, 500, 250}, b[4] = {400, 800, 800, 200};
  for (uint32 i = 0; i < 4; ++i) {
    w[63 + i] = asShot[i];
    // Records lie five words apart from the base: record 4 starts at 63 + 4 * 5 = 83 and record 3
    // at 63 + 3 * 5 = 78. The fifth word of each is left at 0.
    w[63 + 20 + i] = a[i];
    w[63 + 15 + i] = b[i];
    // Four different values, so that a black level stored in the wrong place would show.
    w[231 + i] = 1024 + i;
  }
  w[724] = 15000;
  EXPECT_TRUE(Parse(shared, exif, 0x4001, ttShort, Words(w)));
  EXPECT_DOUBLE_EQ(shared.fMakerNeutral[0], 0.5);
  // The two records are kept as opposite ratios. Record A is level over green, 1000/500 and
  // 250/500; record B is green over level, 800/400 and 800/200. Code that treats them alike would
  // invert one of them.
  EXPECT_DOUBLE_EQ(shared.fWhiteRecordA[0], 2.0);
  EXPECT_DOUBLE_EQ(shared.fWhiteRecordA[1], 0.5);
  EXPECT_DOUBLE_EQ(shared.fWhiteRecordB[0], 2.0);
  EXPECT_DOUBLE_EQ(shared.fWhiteRecordB[1], 4.0);
  EXPECT_EQ(shared.fMakerWhiteLevel, 15000u);
  EXPECT_EQ(shared.fMakerBlackLevel[3], 1027.0);
  // An as-shot record with a zero word: not taken, nothing changes.
  wz_shared other;
  other.fModelCode = 19;
  w[64] = 0;
  EXPECT_FALSE(Parse(other, exif, 0x4001, ttShort, Words(w)));
  EXPECT_EQ(other.fMakerWhiteLevel, 0u);
}

TEST(CanonMakerNote, CustomFunctionWalkStaysInTheTag) {
  // Four bytes times this count is 2^32, which wraps to 0 in 32 bits, so a bounds check on the
  // byte size in uint32 would let it through.
  const uint32 huge = 0x40000000;
  const struct {
    // Long 0 is the tag's size and long 1 the number of groups. In the rows here a group has its
    // entry count in its third long, and each entry is an identifier, a value count and the
    // values. The last row ends in a lone identifier, yet the 0x0203 entry before it still counts.
    std::vector<uint32> longs;
    bool flag;
  } cases[] = {
      // one group, two entries; 0x0203 = 1 after an entry of two values
      {{0, 1, 0, 0, 2, 0x0101, 2, 7, 8, 0x0203, 1, 1}, true},
      {{0, 1, 0, 0, 1, 0x0203, 1, 0}, false},
      // counts that claim far more than the tag holds
      {{0, huge, 0, 0, huge, 0x0101, huge, 0}, false},
      {{0, 3, 0, 0, huge, 0x0203, 1, 1, 0x0101}, true},
  };
  for (const auto& c : cases) {
    std::vector<uint32> longs = c.longs;
    // The table leaves long 0 at zero, and the real size in bytes goes in here: 12 longs give 48.
    longs[0] = uint32(4 * longs.size());
    wz_shared shared;
    dng_exif exif;
    shared.fModelCode = 3;
    EXPECT_FALSE(Parse(shared, exif, 0x0099, ttLong, Longs(longs)));
    EXPECT_EQ(shared.fCanonFlag0203, c.flag);
  }
}

TEST(CanonMakerNote, FocusPoints) {
  // Two points on a 1000 x 800 frame.
  std::vector<uint32> w = {
      0, 0, 9, 2, 0, 0, 1000, 800, 100, 50, 80, 40, 100, uint32(-200) & 0xFFFF, uint32(-80) & 0xFFFF, 40, 0b01, 0b10};
  wz_shared shared;
  dng_exif exif;
  shared.fModelCode = 4;
  // Word 3, not word 2, sizes the arrays from word 8 on: two widths, two heights, two horizontal
  // and two vertical offsets, then two masks with one bit per point.
  EXPECT_FALSE(Parse(shared, exif, 0x0026, ttShort, Words(w)));
  ASSERT_EQ(shared.fAFPoints.size(), 2u);
  // Offsets count from the frame's centre and vertical ones point up, while the stored centre runs
  // downwards from 0 to 1: 0.5 + 100/1000 = 0.6 across, and 0.5 - (-80)/800 = 0.6 down.
  EXPECT_DOUBLE_EQ(shared.fAFPoints[0].fCenterH, 0.6);
  EXPECT_DOUBLE_EQ(shared.fAFPoints[0].fCenterV, 0.6);
  EXPECT_DOUBLE_EQ(shared.fAFPoints[1].fCenterH, 0.3);
  EXPECT_DOUBLE_EQ(shared.fAFPoints[1].fWidth, 0.05);
  EXPECT_DOUBLE_EQ(shared.fAFPoints[1].fHeight, 0.05);
  // The first mask, 0b01, sets fFlag2 of point 0, and the second, 0b10, sets fFlag1 of point 1, so
  // the masks come in the reverse order of the flag names.
  EXPECT_TRUE(shared.fAFPoints[0].fFlag2 && !shared.fAFPoints[0].fFlag1);
  EXPECT_TRUE(shared.fAFPoints[1].fFlag1 && !shared.fAFPoints[1].fFlag2);

  // The record still holds two points from the parse above, so an empty list also proves that old
  // points are cleared. A count of 10 is more than these 18 words can describe.
  for (uint32 valid : {0u, 10u}) {
    w[3] = valid;
    EXPECT_FALSE(Parse(shared, exif, 0x0026, ttShort, Words(w)));
    EXPECT_TRUE(shared.fAFPoints.empty()) << valid;
  }
}

TEST(CanonMakerNote, RadialGainTables) {
  std::vector<uint32> v1(50, 0);
  // Word 2 = 1 marks this layout, six gains followed by six radii. The other layout is marked by
  // word 3 = 2 and holds seven radius/gain pairs from word 19 on.
  v1[2] = 1;
  v1[6] = 77;
  v1[11] = 3000;
  v1[12] = 2000;
  for (uint32 i = 0; i < 6; ++i) {
    v1[13 + i] = 8000 - 100 * i;  // gains
    v1[19 + i] = 500 * (i + 1);   // radii
  }
  std::vector<uint32> v2(66, 0);
  v2[3] = 2;
  v2[11] = 3000;
  v2[12] = 2000;
  for (uint32 i = 0; i < 7; ++i) {
    v2[19 + 2 * i] = 400 * i;
    v2[20 + 2 * i] = 8192 + 100 * i;
  }
  std::vector<uint32> bad2 = v2;
  // One below the 8192 that the valid table starts with, which is enough to have the table
  // refused.
  bad2[20] = 8191;
  std::vector<uint32> neither = v2;
  // The mark 2 in the wrong word must select neither layout.
  neither[2] = 2;
  neither[3] = 0;
  std::vector<uint32> bad1 = v1;
  bad1[20] = bad1[19];  // radii must rise

  const struct {
    const char* name;
    std::vector<uint32> words;
    bool valid1, valid2;
  } cases[] = {{"version 1", v1, true, false},
               {"version 2", v2, false, true},
               {"version 2, first gain 8191", bad2, false, false},
               {"version 1, radii not rising", bad1, false, false},
               {"word 2 = 2, word 3 = 0", neither, false, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    wz_shared shared;
    dng_exif exif;
    shared.fModelCode = 45;
    // The tag counts as taken even when its table is refused, so callers have to look at the two
    // valid flags.
    EXPECT_TRUE(Parse(shared, exif, 0x4015, ttShort, Words(c.words)));
    EXPECT_EQ(shared.fVignetteTable1Valid, c.valid1);
    EXPECT_EQ(shared.fVignetteTable2Valid, c.valid2);
    const bool any = c.valid1 || c.valid2;
    // The scale words are present in all five rows but are stored only together with a table that
    // passed.
    EXPECT_EQ(shared.fVignetteScale[0], any ? 3000u : 0u);
    if (c.valid1) {
      // The stored table puts the six radii first and the gains from index 6, the reverse of the
      // tag's order.
      EXPECT_EQ(shared.fVignetteTable1[0], 500);
      EXPECT_EQ(shared.fVignetteTable1[6], 8000);
      EXPECT_EQ(shared.fVignetteTable1Extra, 77u);
    }
    if (c.valid2) {
      // Index 13 is the seventh and last gain, 8192 + 100 * 6.
      EXPECT_EQ(shared.fVignetteTable2[13], 8792);
    }
  }
}

TEST(CanonMakerNote, ModelIdentifierAndModelDependentTags) {
  wz_shared shared;
  dng_exif exif;
  // Without a model identifier the model-dependent tags are skipped.
  EXPECT_FALSE(Parse(shared, exif, 0x4008, ttShort, Words({1, 2, 3})));
  // The call returns false with and without a model, so only the stored values show whether the
  // tag was read.
  EXPECT_EQ(shared.fCanon4008Values[0], 0);
  EXPECT_TRUE(Parse(shared, exif, 0x0010, ttLong, Longs({0x80000218})));
  EXPECT_EQ(shared.fCanonModelID, 0x80000218u);
  EXPECT_EQ(shared.fModelCode, 10);
  EXPECT_FALSE(Parse(shared, exif, 0x4008, ttShort, Words({1, 2, 3})));
  EXPECT_EQ(shared.fCanon4008Values[2], 3);

  // White-balance table of models 0 and 5.
  shared.fModelCode = 0;
  // In a file this value comes from word 7 of tag 0x0004, so that tag has to be read before the
  // table can be used.
  shared.fCanonWhiteBalance = 9;
  // Each white-balance setting has 24 words, so setting 6 starts at word 144, and 24 * 6 + 3 words
  // just reach its third value.
  std::vector<uint32> table =
      WordsWith(24 * 6 + 3, {{0, 1024}, {1, 512}, {2, 256}, {144, 5000}, {145, 512}, {146, 2048}});
  Parse(shared, exif, 0x00A4, ttShort, Words(table));
  EXPECT_TRUE(shared.fMakerNeutral.IsEmpty()) << "index 9 changes nothing";
  shared.fCanonWhiteBalance = 0;
  Parse(shared, exif, 0x00A4, ttShort, Words(table));
  // Setting 0 uses words 0 to 2 as green over level: 512/1024 and 512/256.
  EXPECT_DOUBLE_EQ(shared.fMakerNeutral[0], 0.5);
  EXPECT_DOUBLE_EQ(shared.fMakerNeutral[2], 2.0);
  shared.fCanonWhiteBalance = 6;
  Parse(shared, exif, 0x00A4, ttShort, Words(table));
  EXPECT_DOUBLE_EQ(shared.fMakerNeutral[0], 5.0);
  EXPECT_DOUBLE_EQ(shared.fMakerNeutral[2], 2.0);

  // Sensor area, and the aspect crop only for its models.
  EXPECT_TRUE(Parse(shared, exif, 0x00E0, ttShort, Words({0, 5344, 3516, 0, 0, 84, 64, 5267, 3519})));
  // The tag gives left, top, right, bottom in words 5 to 8, while dng_int_rect takes top, left,
  // bottom, right. The edges are stored as they stand, with nothing added.
  EXPECT_EQ(shared.fSensorArea, dng_int_rect(64, 84, 3519, 5267));
  EXPECT_FALSE(Parse(shared, exif, 0x009A, ttLong, Longs({0, 3000, 2000, 10, 20})));
  shared.fModelCode = 11;
  EXPECT_TRUE(Parse(shared, exif, 0x009A, ttLong, Longs({0, 3000, 2000, 10, 20})));
  EXPECT_EQ(shared.fAspectCrop[1], 2000);
}

// 0xFFFF in either word means infinity. An upper word of 0 sets nothing, a lower word of 0 leaves
// the upper one to count alone, and otherwise the accepted pair is averaged: (100, 50) gives 75
// steps.
TEST(CanonMakerNote, FocusDistance) {
  const struct {
    uint32 upper, lower;
    real64 metres;  // -1: none set, 0: infinity
  } cases[] = {
      {0xFFFF, 5, 0}, {5, 0xFFFF, 0}, {0, 5, -1}, {5, 10, -1}, {100, 0, 100 * kFocusUnit}, {100, 50, 75 * kFocusUnit}};
  for (const auto& c : cases) {
    dng_exif exif;
    wz_shared::SetCanonFocusDistance(exif, c.upper, c.lower);
    if (c.metres < 0) {
      EXPECT_EQ(exif.fApproxFocusDistance.d, 0u) << c.upper;
    } else if (c.metres == 0) {
      EXPECT_EQ(exif.fApproxFocusDistance, dng_unsigned_rational(0xFFFFFFFF, 1)) << c.upper;
    } else {
      EXPECT_NEAR(exif.fApproxFocusDistance.AsReal64(), c.metres, 0.005) << c.upper;
      wz_shared::SetCanonFocusDistance(exif, 0xFFFF, 0);
      EXPECT_NEAR(exif.fApproxFocusDistance.AsReal64(), c.metres, 0.005) << "a set distance stays";
    }
  }
}

TEST(CanonMakerNote, FocusDistanceAndLensNameFromAStream) {
  const std::string words = Words({200, 100});
  dng_stream stream(words.data(), uint32(words.size()));
  stream.SetLittleEndian();
  dng_exif exif;
  wz_shared::ParseCanonFocusDistance(stream, exif);
  EXPECT_NEAR(exif.fApproxFocusDistance.AsReal64(), 150 * kFocusUnit, 0.005);

  // The explicit length keeps the terminating zero, which is part of the tag's count of 15.
  const std::string name("Lens (unknown)\0", 15);
  const struct {
    uint32 type;
    // A name equal to this text is refused; null and the empty text refuse nothing.
    const char* rejected;
    bool taken;
  } cases[] = {
      {ttAscii, nullptr, true}, {ttAscii, "", true}, {ttAscii, "Lens (unknown)", false}, {ttByte, nullptr, false}};
  for (const auto& c : cases) {
    dng_stream text(name.data(), uint32(name.size()));
    dng_exif e;
    EXPECT_EQ(wz_parse_lens_name_tag(text, e, kWZParentCanonMakerNote, 0x0095, c.type, 15, c.rejected), c.taken);
    EXPECT_EQ(e.fLensName.NotEmpty(), c.taken);
  }
}

// Each refused value is tried while its field is still empty, so a setter that let it through
// would show. The accepted ones mark the limits: 65534 for the lens identifier, 65535 for the ISO.
TEST(CanonMakerNote, ExifSetters) {
  dng_exif exif;
  wz_exif::SetCanonLensID(exif, 0);
  wz_exif::SetCanonLensID(exif, 65535);
  EXPECT_TRUE(exif.fLensID.IsEmpty());
  wz_exif::SetCanonLensID(exif, 65534);
  EXPECT_STREQ(exif.fLensID.Get(), "65534");
  wz_exif::SetISO(exif, 70000);
  EXPECT_EQ(exif.fISOSpeedRatings[0], 0u);
  wz_exif::SetISO(exif, 65535);
  EXPECT_EQ(exif.fISOSpeedRatings[0], 65535u);
  wz_exif::SetMaxApertureValue(exif, 99.995);
  EXPECT_EQ(exif.fMaxApertureValue.d, 0u);
  wz_exif::SetMaxApertureValue(exif, 2.97);
  EXPECT_EQ(exif.fMaxApertureValue, dng_unsigned_rational(297, 100));
}

// Every read fails with the given code.
class failing_stream : public dng_stream {
 public:
  explicit failing_stream(int32 code) : fCode(code) {}

 protected:
  // A length beyond the 92 bytes asked for, so that the read gets as far as PhysicalRead and fails
  // with the chosen code.
  uint64 PhysicalLength() override { return 4096; }
  void PhysicalRead(void*, uint32, uint64) override { dng_throw_exception(fCode); }

 private:
  int32 fCode;
};

TEST(CanonMakerNote, ADamagedMakerNoteCostsOnlyItsOwnTag) {
  const struct {
    // 0 in passed means that ParseTag returned normally. Read and format errors stay within the
    // tag, but a cancel or a lack of memory concerns the whole job and must reach the caller.
    int32 thrown, passed;
  } cases[] = {{dng_error_read_failure, 0},
               {dng_error_end_of_file, 0},
               {dng_error_bad_format, 0},
               {dng_error_user_cancel, dng_error_user_cancel},
               {dng_error_memory_full, dng_error_memory_full}};
  for (const auto& c : cases) {
    wz_shared shared;
    dng_exif exif;
    failing_stream stream(c.thrown);
    bool taken = false;
    EXPECT_EQ(DngErrorOf([&] {
                // Calls ParseTag rather than the Parse helper, which goes straight to
                // ParseCanonMakerNoteTag, because the error handling of the general entry point is
                // what is checked.
                taken = shared.ParseTag(stream, exif, kWZParentCanonMakerNote, false, 0x0001, ttShort, 46, 0, 0);
              }),
              c.passed)
        << c.thrown;
    if (c.passed == 0) {
      EXPECT_TRUE(taken) << "a tag that failed is dropped";
    }
    // The tags after it are still read.
    const std::string owner("Owner\0", 6);
    dng_stream ok(owner.data(), uint32(owner.size()));
    // Uses the same record and EXIF with a new stream, so a failed tag, even a cancelled one, must
    // leave both usable.
    EXPECT_TRUE(shared.ParseTag(ok, exif, kWZParentCanonMakerNote, false, 0x0009, ttAscii, 6, 0, 0));
    EXPECT_STREQ(exif.fOwnerName.Get(), "Owner");
  }
}

}  // namespace
