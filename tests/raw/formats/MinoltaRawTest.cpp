// The Minolta MRW and Mamiya ZD readers: written files decode to their
// ground truth; MRW crop origins by pattern, white by model and the neutral
// from the coefficients; the ZD's calibration from its ratios, blacks and
// white; files of another kind are declined and short data refused.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "dng/files/dng_linearization_info.h"
#include "dng/files/dng_metadata.h"
#include "dng/files/dng_mosaic_info.h"
#include "dng/foundation/dng_exception.h"
#include "dng/foundation/dng_image.h"
#include "dng/foundation/dng_stream.h"
#include "raw/formats/wz_minolta_raw.h"
#include "raw/input/wz_host.h"
#include "raw/input/wz_negative.h"
#include "raw/input/wz_read_negative.h"
#include "tests/support/MrwWriter.h"
#include "tests/support/RawReaderRun.h"

namespace minolta_raw_test {

namespace {

using kestrin_test::MamiyaRecipe;
using kestrin_test::MrwRecipe;
using Read = kestrin_test::RawReaderRun;

// The samples depend on the index and the limit alone, so a failing run can be repeated exactly.
// The product is shifted and then reduced by maximum + 1, which keeps samples within 0 to maximum:
// for 4095, sample 0 is 0 and sample 1 is 648055 % 4096 = 887.
std::vector<uint16> Mosaic(uint32 width, uint32 height, uint32 maximum) {
  std::vector<uint16> m(size_t(width) * height);
  for (size_t i = 0; i < m.size(); ++i) m[i] = uint16((i * 2654435761u >> 12) % (maximum + 1));
  return m;
}

// The mosaic is sized from the raw width and height the recipe holds here. A test that changes
// those afterwards has to replace or clear it.
MrwRecipe Mrw(const std::string& model = "DiMAGE A2") {
  MrwRecipe r;
  r.model = model;
  r.mosaic = Mosaic(r.rawWidth, r.rawHeight, 4095);
  return r;
}

// Has three outcomes: a negative with error 0 for a file that reads, no negative with error 0 for
// one the parser declines, and a nonzero error where an exception ended the read. With image false
// the host asks for no image data.
Read ReadMrw(const std::string& file, bool image = true) {
  Read out;
  out.error = DngErrorOf([&] {
    wz_host host;
    host.SetNeedsImage(image);
    dng_stream stream(file.data(), uint32(file.size()));
    wz_info info;
    // A declined file skips the read and raises nothing, so out.negative stays null and the error
    // stays 0.
    if (wz_parse_minolta_raw(host, stream, info)) out.negative = ReadMinoltaNegative(host, stream, info);
  });
  return out;
}

// Drops any fraction, so 7/2 reads as 3. A zero denominator gives 0 instead of a division by zero.
uint32 Whole(const dng_unsigned_rational& v) { return v.d ? v.n / v.d : 0; }

TEST(MinoltaRaw, DecodesPackedAndWordData) {
  struct Case {
    const char* model;
    uint32 dataBits, storage, pattern, white;
    uint8 firstColour;  // red 0, green 1, blue 2
  };
  // The rows vary three things together: packed 12-bit data against 16-bit words, the white level
  // (3965 for the A2, 4095 for the other two), and the pattern code, where 1 starts on red, 4 on
  // green and 3 on blue.
  for (const Case& c : {Case{"DiMAGE A2", 12, 0x52, 1, 3965, 0}, Case{"MAXXUM 7D", 16, 0x59, 4, 4095, 1},
                        Case{"DYNAX 5D", 12, 0x52, 3, 4095, 2}}) {
    SCOPED_TRACE(c.model);
    MrwRecipe r = Mrw(c.model);
    r.dataBits = c.dataBits, r.storage = c.storage, r.pattern = c.pattern;
    const Read got = ReadMrw(kestrin_test::WriteMrw(r));
    ASSERT_TRUE(got.negative && got.negative->Stage1Image()) << got.error;
    const wz_negative& n = *got.negative;
    // The 16-bit row is held to the same 0 to 4095 samples as the packed ones: word storage must
    // not rescale them.
    EXPECT_EQ(kestrin_test::ImageSamples(*n.Stage1Image()), r.mosaic);
    EXPECT_EQ(n.WhiteLevel(), c.white);
    EXPECT_EQ(n.GetMosaicInfo()->fCFAPattern[0][0], c.firstColour);
    EXPECT_EQ(n.Metadata().SourceMIME().Get(), std::string("image/x-minolta-raw"));
  }
  // The engine's read knows the container.
  const MrwRecipe r = Mrw();
  const std::string file = kestrin_test::WriteMrw(r);
  wz_host host;
  dng_stream stream(file.data(), uint32(file.size()));
  std::unique_ptr<wz_negative> negative = kestrin_test::ReadRawNegative(host, stream);
  ASSERT_TRUE(negative && negative->Stage1Image());
  EXPECT_EQ(kestrin_test::ImageSamples(*negative->Stage1Image()), r.mosaic);
}

TEST(MinoltaRaw, CropOriginByPattern) {
  struct Case {
    uint32 rawWidth, width, rawHeight, height, pattern, left, top;
  };
  // The expected origin is half the surplus, moved one back by some patterns. With 3016 - 3008 = 8
  // spare columns the half is 4, and patterns 2 and 3 give 3; with 24 - 20 = 4 spare rows the half
  // is 2, and patterns 3 and 4 give 1. Where there is no surplus the origin stays 0. The step
  // keeps the crop on one colour: pattern 1 starts on red and keeps the even origin 4, 2, while
  // pattern 3 starts on blue and reaches red at 3, 1.
  for (const Case& c :
       {Case{3008, 3008, 24, 20, 2, 0, 2}, Case{3016, 3008, 24, 20, 2, 3, 2}, Case{3016, 3008, 24, 20, 1, 4, 2},
        Case{3016, 3008, 24, 20, 3, 3, 1}, Case{3016, 3008, 24, 20, 4, 4, 1}, Case{3016, 3008, 20, 20, 4, 4, 0}}) {
    SCOPED_TRACE(std::to_string(c.rawWidth) + " " + std::to_string(c.pattern));
    MrwRecipe r = Mrw();
    r.rawWidth = c.rawWidth, r.width = c.width, r.rawHeight = c.rawHeight, r.height = c.height;
    r.pattern = c.pattern;
    // The samples made for the default size no longer fit the new one. The read below asks for no
    // image, so the crop can be checked without them.
    r.mosaic.clear();
    const Read got = ReadMrw(kestrin_test::WriteMrw(r), false);
    ASSERT_TRUE(got.negative) << got.error;
    EXPECT_EQ(Whole(got.negative->DefaultCropOriginH()), c.left);
    EXPECT_EQ(Whole(got.negative->DefaultCropOriginV()), c.top);
    EXPECT_EQ(Whole(got.negative->DefaultCropSizeH()), c.width);
  }
}

TEST(MinoltaRaw, NeutralFromTheCoefficients) {
  MrwRecipe r = Mrw();
  r.pattern = 2;
  // Under pattern 2 the expected values take red from entry 1, blue from entry 2 and green from
  // the sum of entries 0 and 3.
  r.wb[0] = 400, r.wb[1] = 512, r.wb[2] = 320, r.wb[3] = 624;
  Read got = ReadMrw(kestrin_test::WriteMrw(r));
  ASSERT_TRUE(got.negative) << got.error;
  const dng_vector& n = got.negative->CameraNeutral();
  ASSERT_EQ(n.Count(), 3u);
  // Kept scaled to a largest entry of 1.
  const real64 want[3] = {256.0 / 512, 512.0 / (400 + 624), 256.0 / 320};
  // The raw values are 0.5, 0.5 and 0.8. Blue is the largest, so dividing by it gives 0.625, 0.625
  // and 1.
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(n[i], want[i] / want[2], 1e-6) << i;
  // One zero coefficient drops the whole neutral, although the other green, 624, would still leave
  // a nonzero sum. The read itself must succeed.
  r.wb[0] = 0;
  got = ReadMrw(kestrin_test::WriteMrw(r));
  ASSERT_TRUE(got.negative) << got.error;
  EXPECT_FALSE(got.negative->HasCameraNeutral());
}

TEST(MinoltaRaw, DeclinesOtherFilesAndRefusesShortData) {
  struct Case {
    const char* what;
    MrwRecipe recipe;
  };
  std::vector<Case> cases;
  // Starts from a recipe that reads and changes one field, so a declined file points to that
  // field.
  const auto with = [&](const char* what, auto change) {
    MrwRecipe r = Mrw();
    change(r);
    cases.push_back({what, r});
  };
  with("14 pixel bits", [](MrwRecipe& r) { r.pixelBits = 14; });
  with("storage 0x4D", [](MrwRecipe& r) { r.storage = 0x4D; });
  with("pattern 5", [](MrwRecipe& r) { r.pattern = 5; });
  with("10 data bits", [](MrwRecipe& r) { r.dataBits = 10; });
  with("image narrower than 16", [](MrwRecipe& r) { r.width = 15; });
  with("image wider than the sensor", [](MrwRecipe& r) { r.width = 49; });
  with("no known model", [](MrwRecipe& r) { r.model = "DiMAGE Z2"; });
  for (const Case& c : cases) {
    const Read got = ReadMrw(kestrin_test::WriteMrw(c.recipe));
    EXPECT_FALSE(got.negative) << c.what;
    // Error 0 tells a declined file from one that failed while being read.
    EXPECT_EQ(got.error, 0) << c.what;
  }
  const std::string file = kestrin_test::WriteMrw(Mrw());
  // With its last byte gone the file must raise end of file, unlike the shorter cut below, which
  // gives no negative.
  EXPECT_EQ(ReadMrw(file.substr(0, file.size() - 1)).error, dng_error_end_of_file);
  // A container that claims more than the file holds is no container.
  EXPECT_FALSE(ReadMrw(file.substr(0, 40)).negative);
}

MamiyaRecipe Zd() {
  MamiyaRecipe r;
  r.mosaic = Mosaic(r.width, r.height, 4095);
  return r;
}

Read ReadZd(const MamiyaRecipe& r, bool image = true) {
  return kestrin_test::RunRawReader(ReadMamiyaNegative, kestrin_test::WriteMamiya(r), image);
}

TEST(MamiyaRaw, DecodesWithLevelsAndCrop) {
  MamiyaRecipe r = Zd();
  r.black = 130;
  const Read got = ReadZd(r);
  ASSERT_TRUE(got.negative && got.negative->Stage1Image()) << got.error;
  const wz_negative& n = *got.negative;
  EXPECT_EQ(kestrin_test::ImageSamples(*n.Stage1Image()), r.mosaic);
  // White stands at 4000 while the mosaic may run to 4095: the comparison above expects samples
  // over white to stay as stored, not clipped.
  EXPECT_EQ(n.WhiteLevel(), 4000u);
  EXPECT_EQ(n.GetLinearizationInfo()->fBlackLevel[0][0][0], 130.0);
  EXPECT_EQ(n.GetLinearizationInfo()->fBlackLevel[1][1][0], 130.0);
  EXPECT_EQ(n.GetMosaicInfo()->fCFAPattern[0][0], 0);  // phase 1: red first
  EXPECT_EQ(Whole(n.DefaultCropOriginH()), 4u);
  // A border of 4 is taken from both sides, hence the 8.
  EXPECT_EQ(Whole(n.DefaultCropSizeH()), r.width - 8);
  EXPECT_EQ(Whole(n.DefaultCropSizeV()), r.height - 8);
  EXPECT_EQ(n.Metadata().SourceMIME().Get(), std::string("image/x-mamiya-raw"));
}

TEST(MamiyaRaw, CalibrationFromTheRatios) {
  struct Case {
    std::vector<uint32> levels;  // R, G, G, B
    real64 r, b;                 // the calibration's red and blue; 0: none
  };
  // 291 / 256 = 1.13671875 and 347 / 256 = 1.35546875; 128 / 256 = 0.5
  // gives a calibration far outside 0.8..1.25, set all the same.
  for (const Case& c : {Case{{291, 256, 256, 347}, 1.0, 1.0}, Case{{128, 256, 256, 128}, 2.2734375, 2.7109375},
                        Case{{}, 0, 0}, Case{{0, 256, 256, 347}, 0, 0}}) {
    MamiyaRecipe r = Zd();
    r.wbLevels = c.levels;
    const Read got = ReadZd(r);
    ASSERT_TRUE(got.negative) << got.error;
    const dng_matrix& m = got.negative->CameraCalibration1();
    if (c.r == 0) {
      EXPECT_TRUE(m.IsEmpty()) << c.levels.size();
      continue;
    }
    ASSERT_EQ(m.Rows(), 3u);
    EXPECT_NEAR(m[0][0], c.r, 1e-4);
    EXPECT_NEAR(m[1][1], 1.0, 1e-4);
    EXPECT_NEAR(m[2][2], c.b, 1e-4);
  }
}

TEST(MamiyaRaw, DeclinesOtherFiles) {
  MamiyaRecipe fourteen = Zd();
  fourteen.bits = 14;
  MamiyaRecipe other = Zd();
  other.model = "M31";
  for (const MamiyaRecipe& r : {fourteen, other}) {
    const Read got = ReadZd(r);
    EXPECT_FALSE(got.negative);
    EXPECT_EQ(got.error, 0);
  }
}

TEST(MamiyaRaw, RGBPreviewForAPreviewRead) {
  MamiyaRecipe r = Zd();
  r.rgbPreview = true;
  const std::string file = kestrin_test::WriteMamiya(r);
  const Read got = kestrin_test::RunRawReaderFor(ReadMamiyaNegative, file, [](wz_host& host) {
    host.SetForPreview(true);
    host.SetPreferredSize(16);
  });
  ASSERT_TRUE(got.negative && got.negative->Stage1Image()) << got.error;
  EXPECT_EQ(got.negative->Stage1Image()->Planes(), 3u);
  // The rectangle is top, left, bottom, right: 12 rows of 16 columns, the longer side matching the
  // preferred size.
  EXPECT_EQ(got.negative->Stage1Image()->Bounds(), dng_int_rect(0, 0, 12, 16));
  // The preview has a white level of its own, not the 4000 of the sensor data.
  EXPECT_EQ(got.negative->WhiteLevel(), 249u);
}

}  // namespace

}  // namespace minolta_raw_test
