// The tag rules of the IFD, shared and EXIF records, fed one tag at a time.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "DngFilesTestSupport.h"
#include "dng/files/dng_tag_codes.h"

namespace tag_records_test {

using namespace dng_test;

namespace {

// The encoded values of a tag, in little-endian order.
struct Value {
  std::string bytes;
  uint32 type;
  // Counts values, not bytes: a SHORT takes two bytes and a rational eight. The image ID cases
  // below set it apart from the bytes on purpose.
  uint32 count;
};

Value Shorts(std::vector<uint64> v) {
  std::string s;
  TiffBuilder b(false);
  for (uint64 x : v) b.Put(s, x, 2);
  return {s, ttShort, uint32(v.size())};
}
Value Longs(std::vector<uint64> v) {
  std::string s;
  TiffBuilder b(false);
  for (uint64 x : v) b.Put(s, x, 4);
  return {s, ttLong, uint32(v.size())};
}
// Takes a flat list of numerators and denominators, so the count is half the list: {24, 1, 70, 1}
// gives 16 bytes and a count of 2. Signed values use the same layout with type ttSRational.
Value Rationals(std::vector<uint64> v, uint32 type = ttRational) {
  std::string s;
  TiffBuilder b(false);
  for (uint64 x : v) b.Put(s, x, 4);
  return {s, type, uint32(v.size() / 2)};
}
Value Doubles(std::vector<double> v) {
  std::string s;
  for (double d : v) s.append(reinterpret_cast<const char*>(&d), 8);
  return {s, ttDouble, uint32(v.size())};
}
// The terminator belongs to the value and to the count, as TIFF asks of ASCII: four spaces give
// five bytes and a count of 5.
Value Text(const std::string& t, uint32 type = ttAscii) {
  return {t + std::string(1, '\0'), type, uint32(t.size() + 1)};
}
// Adds no terminator. Data with zero bytes needs an explicit length in the std::string, which
// would otherwise end at the first zero.
Value Raw(const std::string& t, uint32 type = ttByte) { return {t, type, uint32(t.size())}; }

// The stream holds nothing but the values, so they start at its position 0. The result tells
// whether the tag was taken; an error thrown by ParseTag passes through to the caller, which can
// catch it with DngErrorOf.
bool Offer(dng_ifd& ifd, uint32 tag, const Value& v) {
  dng_stream s(v.bytes.data(), uint32(v.bytes.size()));
  return ifd.ParseTag(s, 0, tag, v.type, v.count, 0);
}

// ParseTag wants an EXIF record as well. This one lives for a single call, so whatever lands in it
// is lost.
bool Offer(dng_shared& shared, uint32 tag, const Value& v, uint32 parent = 0) {
  dng_exif exif;
  dng_stream s(v.bytes.data(), uint32(v.bytes.size()));
  return shared.ParseTag(s, exif, parent, false, tag, v.type, v.count, 0, 0);
}

// The mirror of the overload above, with a throwaway shared record. The parent defaults to the
// EXIF directory, so GPS tags have to name tcGPSInfo, and tcLensInfo is offered with parent 0.
bool Offer(dng_exif& exif, uint32 tag, const Value& v, uint32 parent = tcExifIFD) {
  dng_shared shared;
  dng_stream s(v.bytes.data(), uint32(v.bytes.size()));
  return exif.ParseTag(s, shared, parent, false, tag, v.type, v.count, 0);
}

// Builds the flat list that Rationals takes, in ten-thousandths. The cast through uint32 keeps a
// negative numerator to 32 bits: -0.5 becomes -5000, or 0xFFFFEC78, over 10000. The scaled value
// has to fit int32.
std::vector<uint64> SRationals(std::vector<double> v) {
  std::vector<uint64> out;
  for (double x : v) {
    out.push_back(uint64(uint32(int32(std::lround(x * 10000)))));
    out.push_back(10000);
  }
  return out;
}

}  // namespace

// Feeds single tags to ParseTag first, then checks what PostParse and FindStripSize derive from
// the fields. Each part has its own dng_ifd, so earlier tags can't decide a later result.
TEST(TagRecordsTest, IfdTags) {
  {
    dng_ifd ifd;
    EXPECT_TRUE(Offer(ifd, tcBitsPerSample, Shorts({16, 16, 12})));
    EXPECT_EQ(ifd.fBitsPerSample[2], 12u);
    // A fifth sample is accepted when its depth equals the others. One that differs throws instead
    // of just being refused, and the sample format behaves the same way.
    EXPECT_TRUE(Offer(ifd, tcBitsPerSample, Shorts({16, 16, 16, 16, 16})));
    EXPECT_EQ(DngErrorOf([&] { Offer(ifd, tcBitsPerSample, Shorts({16, 16, 16, 16, 12})); }), dng_error_bad_format);
    EXPECT_EQ(DngErrorOf([&] { Offer(ifd, tcSampleFormat, Shorts({1, 1, 1, 1, 3})); }), dng_error_bad_format);
    EXPECT_TRUE(Offer(ifd, tcCompression, Shorts({0})));
    EXPECT_EQ(ifd.fCompression, 1u);
  }
  {
    dng_ifd ifd;
    // The repeat size has to come first, because it settles how many pattern bytes are right: 2 x
    // 2 asks for 4, so 3 are refused and the entries keep their 255.
    Offer(ifd, tcCFARepeatPatternDim, Shorts({2, 2}));
    EXPECT_FALSE(Offer(ifd, tcCFAPattern, Raw(std::string("\0\1\1", 3))));
    EXPECT_EQ(ifd.fCFAPattern[0][0], 255);
    EXPECT_TRUE(Offer(ifd, tcCFAPattern, Raw(std::string("\0\1\1\2", 4))));
    EXPECT_EQ(ifd.fCFAPattern[1][1], 2);
    EXPECT_TRUE(Offer(ifd, tcCFAPlaneColor, Raw(std::string("\0\1\2", 3))));
    EXPECT_EQ(ifd.fCFAPlaneColor[3], 255);
    EXPECT_FALSE(Offer(ifd, tcCFAPlaneColor, Raw(std::string("\0\1", 2))));
  }
  // PostParse defaults: a single strip, white levels by depth, masked areas.
  struct Case {
    uint32 bits, format;
    double white;
  };
  // Integer samples get 2^bits - 1, so 14 bits give 16383 and 32 bits give 4294967295, the largest
  // uint32. The 32-bit floating point case, format 3, gets 1.0.
  for (const Case& c : {Case{14, 1, 16383.0}, Case{32, 1, 4294967295.0}, Case{32, 3, 1.0}, Case{8, 1, 255.0}}) {
    dng_ifd ifd;
    ifd.fImageWidth = 40;
    ifd.fImageLength = 30;
    ifd.fBitsPerSample[0] = c.bits;
    ifd.fSampleFormat[0] = c.format;
    // Runs after the fields are set, since the defaults come from them. With no tile size given,
    // the whole image becomes one strip.
    ifd.PostParse();
    EXPECT_EQ(ifd.fTileWidth, 40u);
    EXPECT_EQ(ifd.fTileLength, 30u);
    for (double w : ifd.fWhiteLevel) EXPECT_EQ(w, c.white);
    EXPECT_EQ(ifd.fActiveArea, dng_int_rect(0, 0, 30, 40));
    EXPECT_EQ(ifd.fDefaultCropSizeH, dng_unsigned_rational(40, 1));
  }
  for (bool touches : {false, true}) {
    dng_ifd ifd;
    ifd.fImageWidth = 40;
    ifd.fImageLength = 30;
    Offer(ifd, tcActiveArea, Longs({0, 4, 30, 40}));
    // The active area starts at column 4 and right edges are exclusive, so a mask from 0 to 4 just
    // meets it, while one from 0 to 5 shares column 4. The second rectangle is empty.
    Offer(ifd, tcMaskedAreas, Longs({0, 0, 30, touches ? 5u : 4u, 0, 0, 0, 0}));
    EXPECT_EQ(ifd.fMaskedAreaCount, 2u);
    // Leaves the empty rectangle out, so that PostParse judges the first one alone. An overlap
    // drops the mask instead of trimming it.
    ifd.fMaskedAreaCount = 1;
    ifd.PostParse();
    EXPECT_EQ(ifd.fMaskedAreaCount, touches ? 0u : 1u);
  }
  {
    dng_ifd ifd;
    ifd.fImageWidth = 3000;
    ifd.fImageLength = 100;
    ifd.fBitsPerSample[0] = 8;
    ifd.fSamplesPerPixel = 3;
    ifd.FindStripSize();
    EXPECT_EQ(ifd.fTileLength, 16u);  // 14 rows per strip, 8 strips of 13 rows, rounded to 16
    EXPECT_TRUE(ifd.fUsesStrips);
    // The seventh strip starts at row 6 * 16 = 96 and stops at the image's end, row 100, instead
    // of running on to 112.
    EXPECT_EQ(ifd.TileArea(6, 0), dng_int_rect(96, 0, 100, 3000));
    EXPECT_EQ(ifd.TileByteCount(dng_int_rect(0, 0, 16, 3000)), 3000u * 3 * 16);
  }
}

namespace {

// A main CFA IFD that passes every rule, for changing one thing at a time.
dng_ifd ValidMain(dng_shared& shared) {
  // The function also writes to the caller's shared record. IsValidDNG takes that record together
  // with the directory, so the two belong together.
  shared.fCameraProfile.fColorPlanes = 3;
  shared.fDNGBackwardVersion = 0x01040000;
  dng_ifd ifd;
  ifd.fUsesNewSubFileType = true;
  ifd.fImageWidth = 64;
  ifd.fImageLength = 48;
  ifd.fBitsPerSample[0] = 16;
  ifd.fPhotometricInterpretation = piCFA;
  ifd.fCFARepeatPatternRows = ifd.fCFARepeatPatternCols = 2;
  const uint8 pattern[2][2] = {{0, 1}, {1, 2}};
  for (int r = 0; r < 2; ++r)
    for (int c = 0; c < 2; ++c) ifd.fCFAPattern[r][c] = pattern[r][c];
  ifd.fUsesStrips = true;
  // No tile size is set, so PostParse makes the image one strip. That is why there is one offset
  // and one byte count.
  ifd.fTileOffsetsCount = ifd.fTileByteCountsCount = 1;
  // Fills in the tile size, the active area, the crop and a white level of 65535. It isn't run
  // again after a case changes a field, so the cases have to adjust derived fields themselves.
  ifd.PostParse();
  return ifd;
}

}  // namespace

TEST(TagRecordsTest, IfdValidity) {
  dng_shared shared;
  EXPECT_TRUE(ValidMain(shared).IsValidDNG(shared, 0x10000));
  const struct {
    const char* what;
    void (*change)(dng_ifd&);
    bool valid;
  } cases[] = {
      {"65000 wide",
       [](dng_ifd& i) {
         // Tile, active area and crop were derived for 64 columns and have to move with the width.
         // That leaves the width itself as the thing tested, here at the largest value accepted.
         i.fImageWidth = 65000;
         i.fTileWidth = 65000;
         i.fActiveArea.r = 65000;
         i.fDefaultCropSizeH = {65000, 1};
       },
       true},
      {"65001 wide",
       [](dng_ifd& i) {
         i.fImageWidth = 65001;
         i.fTileWidth = 65001;
         i.fActiveArea.r = 65001;
         i.fDefaultCropSizeH = {65001, 1};
       },
       false},
      {"no subfile type", [](dng_ifd& i) { i.fUsesNewSubFileType = false; }, false},
      {"12 bits",
       [](dng_ifd& i) {
         i.fBitsPerSample[0] = 12;
         // The white level was derived from 16 bits, and 2^12 - 1 = 4095 is the most that 12 bits
         // hold. The next case leaves 65535 in place and is refused.
         i.fWhiteLevel[0] = 4095;
       },
       true},
      {"12 bits, 16-bit white", [](dng_ifd& i) { i.fBitsPerSample[0] = 12; }, false},
      {"second sample bits", [](dng_ifd& i) { i.fBitsPerSample[1] = 16; }, false},
      {"RGB main", [](dng_ifd& i) { i.fPhotometricInterpretation = piRGB; }, false},
      {"JPEG", [](dng_ifd& i) { i.fCompression = ccJPEG; }, true},
      {"LZW", [](dng_ifd& i) { i.fCompression = 5; }, false},
      {"predictor without deflate", [](dng_ifd& i) { i.fPredictor = 2; }, false},
      {"two strips counted", [](dng_ifd& i) { i.fTileOffsetsCount = 2; }, false},
      {"strips and tiles", [](dng_ifd& i) { i.fUsesTiles = true; }, false},
      {"CFA colour missing", [](dng_ifd& i) { i.fCFAPattern[1][1] = 1; }, false},
      {"black above white", [](dng_ifd& i) { i.fBlackLevel[7][7][3] = 70000; }, false},
      {"white above range", [](dng_ifd& i) { i.fWhiteLevel[0] = 65536; }, false},
      {"crop past active",
       [](dng_ifd& i) {
         // Origin 1 plus the unchanged width of 64 ends at 65, one column past the active area.
         i.fDefaultCropOriginH = {1, 1};
       },
       false},
      {"user crop reversed",
       [](dng_ifd& i) {
         i.fDefaultUserCropB = {0, 1};
       },
       false},
      {"row interleave 0", [](dng_ifd& i) { i.fRowInterleaveFactor = 0; }, false},
      {"linearization table of LONG",
       [](dng_ifd& i) {
         i.fLinearizationTableCount = 10;
         i.fLinearizationTableType = ttLong;
       },
       false},
  };
  for (const auto& c : cases) {
    dng_ifd ifd = ValidMain(shared);
    c.change(ifd);
    EXPECT_EQ(ifd.IsValidDNG(shared, 0x10000), c.valid) << c.what;
  }
  // A preview must be uncropped: crop origin 1/1 makes it invalid.
  dng_ifd preview = ValidMain(shared);
  preview.fNewSubFileType = sfPreviewImage;
  preview.fPhotometricInterpretation = piLinearRaw;
  preview.fSamplesPerPixel = 3;
  for (uint32 i = 0; i < 3; ++i) preview.fBitsPerSample[i] = 16;
  EXPECT_TRUE(preview.IsValidDNG(shared, 0x10001));
  preview.fDefaultCropOriginH = {1, 1};
  // Shrinks the crop as the origin moves, 1 + 63 = 64, so that it still ends inside the active
  // area and the refusal comes from the origin alone.
  preview.fDefaultCropSizeH = {63, 1};
  EXPECT_FALSE(preview.IsValidDNG(shared, 0x10001));
}

TEST(TagRecordsTest, SharedVersionsAndRepairs) {
  dng_host host;
  dng_exif exif;
  const struct {
    uint32 version, backward;
    uint32 wantVersion, wantBackward;
  } versions[] = {{0x01010000, 0, 0x01010000, 0x01010000},
                  {0x01020304, 0, 0x01020304, 0x01020000},
                  {0x00090000, 0, 0x01000000, 0x01000000},
                  {0x01030000, 0x01040000, 0x01030000, 0x01030000},
                  {0x01040000, 0x00050000, 0x01040000, 0x01000000}};
  // A backward version of 0 becomes the version with its two low bytes cleared: 0x01020304 gives
  // 0x01020000. Values below 1.0 are raised to 1.0, and a backward version above the file's own is
  // lowered to it.
  for (const auto& v : versions) {
    dng_shared s;
    s.fDNGVersion = v.version;
    s.fDNGBackwardVersion = v.backward;
    s.PostParse(host, exif);
    EXPECT_EQ(s.fDNGVersion, v.wantVersion);
    EXPECT_EQ(s.fDNGBackwardVersion, v.wantBackward);
    EXPECT_STREQ(s.fUniqueCameraModel.Get(), "Digital Negative");
  }
  // Pre-1.0: standard illuminants and, with both calibrations, the signatures.
  dng_shared old;
  EXPECT_TRUE(Offer(old, tcDNGVersion, Raw(std::string("\0\x09\0\0", 4))));
  // Goes in first because it sets the plane count to 3, the size of the 3 x 3 calibration matrices
  // that follow.
  Offer(old, tcColorMatrix1, Rationals(SRationals({1, 0, 0, 0, 1, 0, 0, 0, 1}), ttSRational));
  EXPECT_TRUE(Offer(old, tcCameraCalibration1, Rationals(SRationals({1, 0, 0, 0, 1, 0, 0, 0, 1}), ttSRational)));
  EXPECT_TRUE(Offer(old, tcCameraCalibration2, Rationals(SRationals({1, 0, 0, 0, 1, 0, 0, 0, 1}), ttSRational)));
  old.PostParse(host, exif);
  EXPECT_EQ(old.fCameraProfile.fCalibrationIlluminant1, 17u);
  EXPECT_EQ(old.fCameraProfile.fCalibrationIlluminant2, 21u);
  EXPECT_STREQ(old.fCameraCalibrationSignature.Get(), "com.kelbo");
  EXPECT_STREQ(old.fCameraProfile.fProfileCalibrationSignature.Get(), "com.kelbo");

  // Rationals that make no sense return to 1/1.
  const struct {
    uint32 n, d;
    bool kept;
  } limits[] = {{1, 2, true}, {1, 1, true}, {49, 100, false}, {101, 100, false}, {1, 0, false}};
  // The accepted range runs from 1/2 to 1 with both ends included. 49/100 lies just below it and
  // 101/100 just above.
  for (const auto& l : limits) {
    dng_shared s;
    s.fDNGVersion = 0x01040000;
    Offer(s, tcLinearResponseLimit, Rationals({l.n, l.d}));
    s.PostParse(host, exif);
    EXPECT_EQ(s.fLinearResponseLimit, l.kept ? dng_unsigned_rational(l.n, l.d) : dng_unsigned_rational(1, 1));
  }
}

TEST(TagRecordsTest, SharedColourTags) {
  dng_host host;
  dng_exif exif;
  const auto identity3 = Rationals(SRationals({1, 0, 0, 0, 1, 0, 0, 0, 1}), ttSRational);
  {
    dng_shared s;
    // A ColorMatrix2 that arrives with no first matrix in place goes into the first slot, and the
    // second stays empty.
    EXPECT_TRUE(Offer(s, tcColorMatrix2, identity3));
    EXPECT_EQ(s.fCameraProfile.fColorMatrix1.Rows(), 3u);
    EXPECT_TRUE(s.fCameraProfile.fColorMatrix2.IsEmpty());
  }
  const struct {
    uint32 values;
    uint32 planes;
    bool taken;
  } sizes[] = {{3, 1, false}, {12, 4, true}, {15, 4, false}, {9, 3, true}};
  // The matrix has three columns, so 12 values make 4 planes and 9 make 3. One plane or five are
  // refused, yet the plane count ends up changed: 3 values leave it at 1 and 15 leave it at 4.
  for (const auto& z : sizes) {
    dng_shared s;
    std::vector<double> v(z.values, 0.5);
    EXPECT_EQ(Offer(s, tcColorMatrix1, Rationals(SRationals(v), ttSRational)), z.taken) << z.values;
    EXPECT_EQ(s.fCameraProfile.fColorPlanes, z.planes);
  }
  {
    dng_shared s;
    s.fDNGVersion = 0x01040000;
    Offer(s, tcColorMatrix1, identity3);
    Offer(s, tcColorMatrix2, identity3);
    Offer(s, tcCalibrationIlluminant1, Shorts({21}));
    Offer(s, tcCalibrationIlluminant2, Shorts({21}));
    s.PostParse(host, exif);
    EXPECT_TRUE(s.fCameraProfile.fColorMatrix2.IsEmpty());
  }
  // Noise profiles: pairs of doubles, at most four functions.
  const struct {
    uint32 values;
    bool taken;
    uint32 functions;
  } noise[] = {{2, true, 1}, {12, true, 4}, {3, false, 0}};
  // A function takes two doubles, so 12 values hold six, of which four are kept. An odd count is
  // refused and leaves the profile empty.
  for (const auto& n : noise) {
    dng_shared s;
    EXPECT_EQ(Offer(s, tcNoiseProfile, Doubles(std::vector<double>(n.values, 1e-5))), n.taken);
    EXPECT_EQ(s.fNoiseProfile.FunctionCount(), n.functions);
  }
  // Digests: 16 bytes of type BYTE only.
  dng_shared s;
  // Four LONGs are 16 bytes, the right length, so the type alone causes this refusal.
  EXPECT_FALSE(Offer(s, tcRawImageDigest, Longs({1, 2, 3, 4})));
  EXPECT_FALSE(Offer(s, tcRawImageDigest, Raw(std::string(15, 'x'))));
  EXPECT_TRUE(Offer(s, tcRawImageDigest, Raw(std::string(16, 'x'))));
  EXPECT_EQ(s.fRawImageDigest.data[15], 'x');
  // A blank camera model becomes the generic name.
  EXPECT_TRUE(Offer(s, tcUniqueCameraModel, Text("    ")));
  s.fDNGVersion = 0x01040000;
  s.PostParse(host, exif);
  EXPECT_STREQ(s.fUniqueCameraModel.Get(), "Digital Negative");

  // Hue/saturation map sizes are computed in 64 bits: a product that wraps
  // to 2 in 32 bits does not match a count of 2.
  dng_camera_profile_tags tags;
  const char noBytes[1] = {0};
  // The stream is empty, yet the right counts are accepted below: ParseTag judges a map by its
  // count and doesn't need the values at this point.
  dng_stream none(noBytes, 0u);
  // 0x55555556 * 1 * 1 * 3 is 0x100000002, whose low 32 bits are the 2 offered below.
  tags.fProfileHues = 0x55555556;
  tags.fProfileSats = 1;
  tags.fProfileVals = 1;
  EXPECT_FALSE(tags.ParseTag(none, 0, tcProfileHueSatMapData1, ttFloat, 2, 0));
  tags.fProfileHues = 90;
  tags.fProfileSats = 30;
  EXPECT_TRUE(tags.ParseTag(none, 0, tcProfileHueSatMapData1, ttFloat, 90 * 30 * 3, 0));
  // Map 2 also passes with 7830 values, the count for one saturation step fewer than the 30
  // declared.
  EXPECT_TRUE(tags.ParseTag(none, 0, tcProfileHueSatMapData2, ttFloat, 90 * 29 * 3, 0));
}

TEST(TagRecordsTest, StandAloneProfiles) {
  TiffBuilder be(true);
  std::string empty = "MM";
  be.Put(empty, 0x4352, 2);
  be.Put(empty, 8, 4);
  be.Put(empty, 0, 2);
  dng_camera_profile_tags tags;
  dng_stream s1(empty.data(), uint32(empty.size()));
  EXPECT_FALSE(tags.ParseExtended(s1));
  // Entries make it a profile whatever they say; the stream's order comes back.
  const std::string profile =
      TiffBuilder(true, 0x4352).Build({Dir{{Short(tcCalibrationIlluminant1, {21}), Short(9999, {1})}}});
  dng_stream s2(profile.data(), uint32(profile.size()));
  // Starts the stream in the order opposite to the block's. Reading 21 correctly shows that
  // ParseExtended follows the MM mark, and the last check shows that it puts the caller's order
  // back.
  s2.SetLittleEndian();
  EXPECT_TRUE(tags.ParseExtended(s2));
  EXPECT_EQ(tags.fCalibrationIlluminant1, 21u);
  EXPECT_FALSE(s2.IsBigEndian());
  // Truncated: false, never an exception.
  for (size_t n = 0; n < profile.size(); ++n) {
    const std::string cut = profile.substr(0, n);
    dng_camera_profile_tags t;
    dng_stream s(cut.data(), uint32(cut.size()));
    EXPECT_EQ(DngErrorOf([&] { t.ParseExtended(s); }), 0);
  }
}

TEST(TagRecordsTest, ExifExposureAndAperture) {
  const struct {
    double seconds;
    dng_unsigned_rational want;
  } times[] = {{1 / 250.4, {1, 250}}, {1.0 / 64, {1, 60}}, {0.7, {7, 10}}, {2.5, {25, 10}},
               {200.0, {200, 1}},     {40000, {0, 0}},     {0.0, {0, 0}}};
  // Short times become 1/n, with 1/64 moved to the customary 1/60. 0.7 and 2.5 are kept in tenths
  // without reducing the fraction, and 200 becomes whole seconds. 0 and 40000 leave 0/0, which
  // means unset.
  for (const auto& t : times) {
    dng_exif exif;
    exif.SetExposureTime(t.seconds, true);
    EXPECT_EQ(exif.fExposureTime, t.want) << t.seconds;
  }
  dng_exif e;
  e.SetExposureTime(0.7, true);
  // The APEX shutter speed is -log2 of the time in seconds, so 0.7 gives about 0.515.
  EXPECT_NEAR(e.fShutterSpeedValue.AsReal64(), -std::log2(0.7), 1e-6);
  EXPECT_EQ(1000000 % e.fShutterSpeedValue.d, 0);

  // ShutterSpeedValue alone gives 1/64 snapped to 1/60; with ExposureTime it is ignored.
  dng_exif onlyApex;
  EXPECT_TRUE(Offer(onlyApex, tcShutterSpeedValue, Rationals({6, 1}, ttSRational)));
  EXPECT_EQ(onlyApex.fExposureTime, dng_unsigned_rational(1, 60));
  dng_exif both;
  Offer(both, tcExposureTime, Rationals({1, 250}));
  Offer(both, tcShutterSpeedValue, Rationals({6, 1}, ttSRational));
  EXPECT_EQ(both.fExposureTime, dng_unsigned_rational(1, 250));

  // Below f/1 the aperture value would be negative and stays unset.
  const struct {
    uint32 n, d;
    dng_unsigned_rational want;
    bool aperture;
  } fnumbers[] = {{56, 10, {56, 10}, true}, {0, 1, {0, 0}, false}, {16, 1, {16, 1}, true}, {95, 100, {95, 100}, false}};
  // The APEX aperture is 2 * log2 of the f-number: 5.6 gives about 4.97 and 0.95 about -0.15. An
  // f-number of 0/1 is taken but stored as 0/0; a denominator of 0 is what marks a value as unset.
  for (const auto& f : fnumbers) {
    dng_exif exif;
    EXPECT_TRUE(Offer(exif, tcFNumber, Rationals({f.n, f.d})));
    EXPECT_EQ(exif.fFNumber, f.want);
    EXPECT_EQ(exif.fApertureValue.d != 0, f.aperture);
  }
  dng_exif apex;
  apex.SetFNumberFromApertureValue(4.0);
  EXPECT_EQ(apex.fFNumber, dng_unsigned_rational(4, 1));
  EXPECT_EQ(apex.fApertureValue, dng_unsigned_rational(4, 1));
}

TEST(TagRecordsTest, ExifTags) {
  dng_exif e;
  EXPECT_FALSE(Offer(e, tcLensSpecification, Rationals({24, 1, 70, 1, 28, 10})));
  EXPECT_TRUE(Offer(e, tcLensSpecification, Rationals({24, 1, 70, 1, 0, 1, 28, 10})));
  EXPECT_EQ(e.fLensInfo[2], dng_unsigned_rational(0, 0));
  EXPECT_EQ(e.fLensInfo[3], dng_unsigned_rational(28, 10));
  // Offered with parent 0, tcLensInfo fills the same field and replaces what the EXIF tag put
  // there.
  EXPECT_TRUE(Offer(e, tcLensInfo, Rationals({35, 1, 35, 1, 2, 1, 2, 1}), 0));
  EXPECT_EQ(e.fLensInfo[0], dng_unsigned_rational(35, 1));

  const struct {
    std::string text;
    uint32 count;
    bool taken;
  } ids[] = {{"0123456789abcdefABCDEF0123456789", 33, true},
             {"0123456789abcdefABCDEF012345678", 33, false},
             {"0123456789abcdefABCDEF012345678G", 33, false},
             {"0123456789abcdefABCDEF0123456789", 34, false}};
  for (const auto& id : ids) {
    dng_exif x;
    Value v = Text(id.text);
    // Sets length and count by hand, so that 31 digits come with the count of a full ID, 32 digits
    // and a terminator, and fail on the missing digit.
    v.bytes.resize(id.count, '\0');
    v.count = id.count;
    EXPECT_EQ(Offer(x, tcImageUniqueID, v), id.taken) << id.text;
    EXPECT_EQ(x.fImageUniqueID.data[0], id.taken ? 0x01 : 0);
    EXPECT_EQ(x.fImageUniqueID.data[7], id.taken ? 0xEF : 0);
  }

  dng_exif cfa;
  // Two 16-bit counts and 2 * 2 pattern bytes make 8, so 9 are refused.
  EXPECT_FALSE(Offer(cfa, tcCFAPatternExif, Raw(std::string("\2\0\2\0\0\1\1\2\3", 9), ttUndefined)));
  EXPECT_TRUE(Offer(cfa, tcCFAPatternExif, Raw(std::string("\2\0\2\0\0\1\2\3", 8), ttUndefined)));
  // Column by column: bytes 0 1 fill column 0, bytes 2 3 column 1.
  EXPECT_EQ(cfa.fCFAPattern[1][0], 1);
  EXPECT_EQ(cfa.fCFAPattern[0][1], 2);

  dng_exif zone;
  // 0xFFFB read as a signed SHORT is -5 hours, kept as -300 minutes. A single value sets the zone
  // of the original date, and fDateTime stays without one.
  Value tz{std::string("\xFB\xFF", 2), ttSShort, 1};
  EXPECT_TRUE(Offer(zone, tcTimeZoneOffset, tz));
  EXPECT_EQ(zone.fDateTimeOriginal.Zone(), -300);
  EXPECT_EQ(zone.fDateTime.Zone(), kDNGNoTimeZone);

  // Sensitivity repairs and GPS clean-up.
  dng_host host;
  dng_shared shared;
  const struct {
    uint32 type, rei, sos;
    uint32 want;
  } iso[] = {{2, 400, 0, 400}, {1, 400, 0, 0}, {1, 0, 320, 320}, {7, 500, 320, 500}};
  // PostParse fills the missing ISO rating according to the sensitivity type. Type 2 takes the
  // recommended index. Type 1 takes the standard output sensitivity and ignores a 400 in the other
  // field. Type 7, with both present, takes the recommended index.
  for (const auto& i : iso) {
    dng_exif x;
    Offer(x, tcSensitivityType, Shorts({i.type}));
    Offer(x, tcRecommendedExposureIndex, Longs({i.rei}));
    Offer(x, tcStandardOutputSensitivity, Longs({i.sos}));
    x.PostParse(host, shared);
    EXPECT_EQ(x.fISOSpeedRatings[0], i.want);
  }
  dng_exif gps;
  EXPECT_TRUE(Offer(gps, 0, Raw(std::string("\2\3\0\0", 4)), tcGPSInfo));
  EXPECT_TRUE(Offer(gps, 5, Raw(std::string("\1", 1)), tcGPSInfo));
  EXPECT_FALSE(Offer(gps, 2, Rationals({48, 1, 51, 1}), tcGPSInfo));
  EXPECT_FALSE(Offer(gps, 32, Shorts({1}), tcGPSInfo));
  // PostParse clears an altitude reference that has no altitude, and a GPS version that has no
  // other usable GPS value beside it.
  gps.PostParse(host, shared);
  EXPECT_EQ(gps.fGPSAltitudeRef, kDNGExifUnset);
  EXPECT_EQ(gps.fGPSVersionID, 0u);
}

}  // namespace tag_records_test
