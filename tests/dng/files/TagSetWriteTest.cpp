// What the EXIF and negative tag sets put into the directories of a written
// file, and the stand-alone extended profile block.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "dng/files/dng_exif.h"
#include "dng/files/dng_exif_tag_set.h"
#include "dng/files/dng_linearization_info.h"
#include "dng/files/dng_mosaic_info.h"
#include "dng/files/dng_negative.h"
#include "dng/files/dng_negative_tag_sets.h"
#include "dng/files/dng_tag_codes.h"
#include "dng/foundation/dng_camera_profile.h"
#include "dng/foundation/dng_host.h"
#include "dng/foundation/dng_memory_stream.h"

namespace tag_set_write_test {

namespace {

// Returns a set, so comparisons ignore the order of entries and wouldn't notice a code that occurs
// twice.
std::set<uint32> Codes(const dng_tiff_directory& dir) {
  std::set<uint32> out;
  for (uint32 i = 0; i < dir.EntryCount(); ++i) out.insert(dir.Entry(i)->Code());
  return out;
}

// Returns the first entry with the code, or nullptr. The directory keeps pointers to tags it
// doesn't own, so the tag set that made them has to be alive while the result is used.
const tiff_tag* Find(const dng_tiff_directory& dir, uint32 code) {
  for (uint32 i = 0; i < dir.EntryCount(); ++i)
    if (dir.Entry(i)->Code() == code) return dir.Entry(i);
  return nullptr;
}

// Writes the value alone, without its directory entry. The stream is flushed and set back to 0
// before the bytes are read again.
std::string Put(const tiff_tag& tag) {
  dng_memory_stream s(gDefaultDNGAllocator);
  tag.Put(s);
  s.Flush();
  std::string out(size_t(s.Length()), '\0');
  s.SeekForRead(0);
  s.ReadBytes(out.data(), uint32(out.size()));
  return out;
}

// The four ASCII digits of the version packed into one number, first digit in the highest byte:
// 0x30, 0x32, 0x32, 0x31 spell "0221".
constexpr uint32 kVersion0221 = 0x30323231;
constexpr uint32 kVersion0230 = 0x30323330;

TEST(TagSetWriteTest, ExifOnlyWhatIsSet) {
  dng_exif exif;
  exif.fMake.Set("Maker");
  exif.fModel.Set("Model");
  exif.fExposureTime = dng_unsigned_rational(1, 125);
  dng_tiff_directory main;
  dng_exif_tag_set set(exif, main, false, nullptr, 0, true);
  // The link tcExifIFD is in the main directory because the EXIF directory has an entry. The GPS
  // directory is empty, so it gets no link.
  EXPECT_EQ(Codes(main), (std::set<uint32>{tcMake, tcModel, tcExifIFD}));
  EXPECT_EQ(Codes(set.ExifIFD()), (std::set<uint32>{tcExposureTime}));
  EXPECT_EQ(set.GPSIFD().EntryCount(), 0u);
  EXPECT_TRUE(set.AddedExifLink());
  EXPECT_FALSE(set.AddedGPSLink());
}

TEST(TagSetWriteTest, ExifVersionModeAndCaps) {
  dng_exif exif;
  exif.fISOSpeedRatings[0] = 102400;
  exif.fLensMake.Set("Lens maker");
  exif.fCameraSerialNumber.Set("1234");
  exif.fLensInfo[0] = dng_unsigned_rational(24, 1);
  exif.fLensInfo[1] = dng_unsigned_rational(70, 1);
  exif.fLensInfo[2] = dng_unsigned_rational(28, 10);
  exif.fLensInfo[3] = dng_unsigned_rational(28, 10);

  struct Case {
    uint32 version;
    bool dng;
    std::set<uint32> main;
    std::set<uint32> exifIFD;
  } cases[] = {
      {kVersion0221, false, {tcExifIFD}, {tcExifVersion, tcISOSpeedRatings}},
      {kVersion0221, true, {tcExifIFD, tcLensInfo, tcCameraSerialNumberDNG}, {tcExifVersion, tcISOSpeedRatings}},
      {kVersion0230,
       true,
       {tcExifIFD, tcLensInfo, tcCameraSerialNumberDNG},
       {tcExifVersion, tcISOSpeedRatings, tcLensMake, tcBodySerialNumber, tcLensSpecification}},
  };
  // Lens maker, body serial number and lens specification enter the EXIF directory with version
  // 2.30 but not with 2.21. A DNG also carries lens info and serial number in its main directory
  // under either version, while the plain 2.21 file drops them.
  for (const Case& c : cases) {
    exif.fExifVersion = c.version;
    dng_tiff_directory main;
    dng_exif_tag_set set(exif, main, false, nullptr, 0, c.dng);
    EXPECT_EQ(Codes(main), c.main) << c.version << c.dng;
    EXPECT_EQ(Codes(set.ExifIFD()), c.exifIFD) << c.version << c.dng;
    // A SHORT can't hold 102400, so the rating is written as 65535, the largest value that fits.
    EXPECT_EQ(*static_cast<const uint16*>(Find(set.ExifIFD(), tcISOSpeedRatings)->Data()), 65535);
    EXPECT_EQ(Put(*Find(set.ExifIFD(), tcExifVersion)), c.version == kVersion0230 ? "0230" : "0221");
  }
}

TEST(TagSetWriteTest, ExifMakerNoteGPSAndUniqueID) {
  const uint8 note[6] = {1, 2, 3, 4, 5, 6};
  dng_exif exif;
  exif.fGPSLatitude[0] = dng_unsigned_rational(37, 1);  // no reference: neither tag
  exif.fGPSLongitudeRef.Set("W");
  exif.fGPSLongitude[0] = dng_unsigned_rational(122, 1);
  exif.fImageUniqueID.data[0] = 0x01;
  exif.fImageUniqueID.data[1] = 0xAB;

  // The same six-byte note is passed both times. When it isn't declared safe, neither the note nor
  // the safety tag is written.
  for (bool safe : {false, true}) {
    dng_tiff_directory main;
    dng_exif_tag_set set(exif, main, safe, note, 6, true);
    EXPECT_EQ(Find(main, tcMakerNoteSafety) != nullptr, safe);
    EXPECT_EQ(Find(set.ExifIFD(), tcMakerNote) != nullptr, safe);
    EXPECT_EQ(Codes(set.GPSIFD()), (std::set<uint32>{3, 4}));
    EXPECT_TRUE(set.AddedGPSLink());
    // The 16 bytes become 32 upper-case hex digits and a terminator: two bytes give "01AB", and
    // the other 14 give 28 zeros.
    EXPECT_EQ(Put(*Find(set.ExifIFD(), tcImageUniqueID)), "01AB" + std::string(28, '0') + std::string(1, '\0'));
  }
}

TEST(TagSetWriteTest, LinearizationAndWhiteLevels) {
  dng_host host;
  auto negative = dng_negative::Make(host);
  negative->ClearLinearizationInfo();
  {
    dng_tiff_directory dir;
    dng_linearization_tag_set set(dir, *negative, 3);
    // Without linearization info the white level is still written, with one value for each of the
    // three samples.
    EXPECT_EQ(Codes(dir), (std::set<uint32>{tcWhiteLevel}));
    EXPECT_EQ(Find(dir, tcWhiteLevel)->Type(), ttShort);
    EXPECT_EQ(Find(dir, tcWhiteLevel)->Count(), 3u);
  }
  negative->SetWhiteLevel(16383);
  // 65536 is one more than a SHORT holds. A tag has one type for its values, so this single plane
  // turns the whole tag into LONG.
  negative->SetWhiteLevel(65536, 1);
  // Needed before the dereference below, because the info was cleared at the start of the test.
  negative->NeedLinearizationInfo();
  dng_linearization_info& info = *negative->GetLinearizationInfo();
  info.fActiveArea = dng_int_rect(2, 4, 10, 20);
  info.fBlackLevelRepeatRows = 1;
  info.fBlackLevelRepeatCols = 2;
  // The pattern of 1 row, 2 columns and 3 planes makes 6 values with planes running fastest, so
  // column 1, plane 0 is found at index 3. The half in 256.5 survives because the values are
  // written as rationals.
  info.fBlackLevel[0][0][0] = 256.5;
  info.fBlackLevel[0][1][0] = 100;
  // With no horizontal deltas present, their tag has to be missing from the set of codes below.
  info.fBlackDeltaH.reset();
  {
    dng_tiff_directory dir;
    dng_linearization_tag_set set(dir, *negative, 3);
    EXPECT_EQ(Codes(dir), (std::set<uint32>{tcActiveArea, tcBlackLevelRepeatDim, tcBlackLevel, tcWhiteLevel}));
    EXPECT_EQ(Find(dir, tcWhiteLevel)->Type(), ttLong);
    const tiff_tag* black = Find(dir, tcBlackLevel);
    ASSERT_EQ(black->Count(), 6u);
    const auto* r = static_cast<const dng_unsigned_rational*>(black->Data());
    EXPECT_DOUBLE_EQ(r[0].AsReal64(), 256.5);
    EXPECT_DOUBLE_EQ(r[3].AsReal64(), 100);
    const auto* area = static_cast<const uint32*>(Find(dir, tcActiveArea)->Data());
    EXPECT_EQ(std::vector<uint32>(area, area + 4), (std::vector<uint32>{2, 4, 10, 20}));
  }
}

TEST(TagSetWriteTest, MosaicGreenSplit) {
  dng_mosaic_info info;
  info.fCFAPatternSize = dng_int_point(2, 2);
  info.fCFAPattern[0][0] = 0;
  info.fCFAPattern[0][1] = 1;
  info.fCFAPattern[1][0] = 1;
  info.fCFAPattern[1][1] = 2;
  info.fCFAPlaneColor[0] = 0;
  info.fCFAPlaneColor[1] = 1;
  info.fCFAPlaneColor[2] = 2;
  info.fCFAPlaneColor[3] = 1;
  info.fBayerGreenSplit = 250;
  // The green split is written for three colour planes and left out for four, although the field
  // is set both times. The plane colour tag has as many values as there are planes.
  for (uint32 colors : {3u, 4u}) {
    info.fColorPlanes = colors;
    dng_tiff_directory dir;
    dng_mosaic_tag_set set(dir, info);
    EXPECT_EQ(Find(dir, tcBayerGreenSplit) != nullptr, colors == 3);
    EXPECT_EQ(Put(*Find(dir, tcCFAPattern)), std::string("\0\1\1\2", 4));
    EXPECT_EQ(Find(dir, tcCFAPlaneColor)->Count(), colors);
  }
  dng_mosaic_info none;
  dng_tiff_directory dir;
  dng_mosaic_tag_set set(dir, none);
  EXPECT_EQ(dir.EntryCount(), 0u);
}

TEST(TagSetWriteTest, ColorTags) {
  dng_host host;
  auto negative = dng_negative::Make(host);
  negative->SetColorChannels(3);
  // Two entries for three channels: the missing third is written as 1, that is 1000000/1000000.
  dng_vector balance(2);
  balance[0] = 2.0;
  balance[1] = 1.0;
  negative->SetAnalogBalance(balance);
  dng_vector neutral(3);
  neutral[0] = 0.5;
  neutral[1] = 1.0;
  neutral[2] = 0.75;
  negative->SetCameraNeutral(neutral);
  dng_tiff_directory dir;
  dng_color_tag_set set(dir, *negative);
  EXPECT_EQ(Codes(dir), (std::set<uint32>{tcAnalogBalance, tcAsShotNeutral, tcLinearResponseLimit}));
  const auto* ab = static_cast<const dng_unsigned_rational*>(Find(dir, tcAnalogBalance)->Data());
  EXPECT_EQ(ab[0], dng_unsigned_rational(2000000, 1000000));
  EXPECT_EQ(ab[1], dng_unsigned_rational(1000000, 1000000));
  EXPECT_EQ(ab[2], dng_unsigned_rational(1000000, 1000000));
}

dng_camera_profile TwoMatrixProfile() {
  dng_camera_profile profile;
  dng_matrix m(3, 3);
  // The values are 0.9 on the diagonal, 0.05 in the rest of the first row and -0.125 elsewhere.
  // Each is a whole number of ten-thousandths, the step in which tag_matrix writes.
  for (uint32 i = 0; i < 3; ++i)
    for (uint32 j = 0; j < 3; ++j) m[i][j] = i == j ? 0.9 : (i == 0 ? 0.05 : -0.125);
  profile.SetColorMatrix1(m);
  profile.SetCalibrationIlluminant1(17);
  profile.SetColorMatrix2(m);
  profile.SetCalibrationIlluminant2(21);
  profile.SetForwardMatrix1(m);
  profile.SetForwardMatrix2(m);
  dng_hue_sat_map map;
  map.SetDimensions(6, 2, 1);
  map.SetEntry(1, 1, 0, {5.0f, 1.1f, 0.9f});
  profile.SetHueSatDeltas1(map);
  profile.SetHueSatDeltas2(map);
  return profile;
}

TEST(TagSetWriteTest, CameraProfileSecondMatrix) {
  dng_camera_profile profile = TwoMatrixProfile();
  // An offset of 0 writes no tag, while the 0.25 set further down adds tcBaselineExposureOffset to
  // the codes.
  profile.SetBaselineExposureOffset(0.0);
  {
    dng_tiff_directory dir;
    dng_camera_profile_tag_set set(dir, profile);
    EXPECT_EQ(Codes(dir),
              (std::set<uint32>{tcCalibrationIlluminant1, tcColorMatrix1, tcForwardMatrix1, tcCalibrationIlluminant2,
                                tcColorMatrix2, tcForwardMatrix2, tcProfileEmbedPolicy, tcProfileHueSatMapDims,
                                tcProfileHueSatMapData1, tcProfileHueSatMapData2}));
    EXPECT_EQ(Find(dir, tcProfileHueSatMapData1)->Count(), 6u * 2 * 3);
  }
  // A second matrix of another row count takes its illuminant, forward
  // matrix and map with it.
  dng_matrix four(4, 3);
  profile.SetColorMatrix2(four);
  profile.SetBaselineExposureOffset(0.25);
  {
    dng_tiff_directory dir;
    dng_camera_profile_tag_set set(dir, profile);
    EXPECT_EQ(Codes(dir),
              (std::set<uint32>{tcCalibrationIlluminant1, tcColorMatrix1, tcForwardMatrix1, tcProfileEmbedPolicy,
                                tcProfileHueSatMapDims, tcProfileHueSatMapData1, tcBaselineExposureOffset}));
  }
  // Only map 2 valid, matrix 2 not: no map at all.
  profile.SetHueSatDeltas1(dng_hue_sat_map());
  {
    dng_tiff_directory dir;
    dng_camera_profile_tag_set set(dir, profile);
    EXPECT_EQ(Find(dir, tcProfileHueSatMapDims), nullptr);
    EXPECT_EQ(Find(dir, tcProfileHueSatMapData2), nullptr);
  }
}

TEST(TagSetWriteTest, ExtendedProfileBlockReadsBack) {
  dng_camera_profile profile = TwoMatrixProfile();
  profile.SetName("Studio");
  profile.SetCopyright("Kestrin");
  profile.SetBaselineExposureOffset(-0.5);
  dng_tone_curve_points curve;
  // These coordinates are exact in binary floating point, so the curve read back can be compared
  // for equality.
  curve.fCoord = {dng_point_real64(0, 0), dng_point_real64(0.625, 0.5), dng_point_real64(1, 1)};
  profile.SetToneCurve(curve);

  // Writes the profile as a block in the given byte order, checks its eight-byte header and parses
  // it into out. The result is that of ParseExtended.
  auto roundTrip = [](const dng_camera_profile& in, bool big, dng_camera_profile& out) {
    dng_memory_stream s(gDefaultDNGAllocator);
    s.SetBigEndian(big);
    tiff_dng_extended_color_profile block(in);
    block.Put(s);
    s.Flush();
    std::string head(8, '\0');
    s.SeekForRead(0);
    s.ReadBytes(head.data(), 8);
    EXPECT_EQ(head, big ? std::string("MMCR\0\0\0\x08", 8) : std::string("IIRC\x08\0\0\0", 8));
    // Reading the header moved the position, and the parser has to start at the byte-order mark.
    s.SeekForRead(0);
    return out.ParseExtended(s);
  };
  // The second trip is compared with the first and not with the original, because writing may
  // round values: what is tested is that a profile already read from a block doesn't change again.
  // Curve, map entry and exposure offset are compared with the original as well.
  for (bool big : {true, false}) {
    // A profile as read from a file keeps its colour data when written again.
    dng_camera_profile first, second;
    ASSERT_TRUE(roundTrip(profile, big, first)) << big;
    ASSERT_TRUE(roundTrip(first, big, second)) << big;
    EXPECT_EQ(second.Fingerprint(), first.Fingerprint()) << big;
    EXPECT_TRUE(second.SameColorData(first));
    EXPECT_STREQ(second.Name().Get(), "Studio");
    EXPECT_STREQ(second.Copyright().Get(), "Kestrin");
    EXPECT_EQ(first.ToneCurve(), profile.ToneCurve());
    EXPECT_EQ(first.HueSatDeltas1().EntryAt(1, 1, 0), profile.HueSatDeltas1().EntryAt(1, 1, 0));
    EXPECT_DOUBLE_EQ(first.BaselineExposureOffset().AsReal64(), -0.5);
  }

  // A profile file cut short is no profile, wherever the cut falls: never one
  // that quietly lacks its maps or tone curve.
  dng_memory_stream whole(gDefaultDNGAllocator);
  tiff_dng_extended_color_profile(profile).Put(whole);
  whole.Flush();
  std::string bytes(size_t(whole.Length()), '\0');
  whole.SeekForRead(0);
  whole.ReadBytes(bytes.data(), uint32(bytes.size()));
  // The cuts keep a tenth, a half and all but the last byte, so that even one missing byte at the
  // very end has to be noticed.
  for (const size_t keep : {bytes.size() / 10, bytes.size() / 2, bytes.size() - 1}) {
    const std::string cut = bytes.substr(0, keep);
    dng_stream s(cut.data(), uint32(cut.size()));
    dng_camera_profile out;
    EXPECT_FALSE(out.ParseExtended(s)) << keep << " of " << bytes.size();
  }
  // The uncut bytes go through the same steps and parse, so the failures above come from the cuts
  // alone.
  dng_stream s(bytes.data(), uint32(bytes.size()));
  dng_camera_profile out;
  EXPECT_TRUE(out.ParseExtended(s));
}

}  // namespace

}  // namespace tag_set_write_test
