// The Olympus raw reader: its per-model tables, recognition, crop fitting,
// calibration, levels and distortion opcode, and written files of the
// plain, packed, two-field and compressed forms.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "dng/files/dng_linearization_info.h"
#include "dng/files/dng_metadata.h"
#include "dng/files/dng_negative.h"
#include "dng/foundation/dng_exception.h"
#include "dng/foundation/dng_image.h"
#include "dng/foundation/dng_stream.h"
#include "raw/formats/wz_olympus_decoder.h"
#include "raw/formats/wz_olympus_raw.h"
#include "raw/input/wz_host.h"
#include "raw/input/wz_negative.h"
#include "raw/input/wz_read_negative.h"
#include "raw/input/wz_shared.h"
#include "tests/dng/files/ReadImageTestSupport.h"
#include "tests/support/ErrorCode.h"
#include "tests/support/RawReaderRun.h"
#include "tests/support/OrfWriter.h"
#include "tests/support/PreviewJpeg.h"

namespace olympus_raw_test {

namespace {

using kestrin_test::OrfRecipe;

using Read = kestrin_test::RawReaderRun;

// Runs ReadOlympusNegative on the bytes of a written file. The tests tell two kinds of refusal
// apart: a declined file gives error 0 and no negative, a failed one gives a nonzero error.
// Passing false for image suits checks of recognition, crops and opcodes; comparing samples needs
// the default.
Read ReadFile(const std::string& file, bool image = true) {
  return kestrin_test::RunRawReader(ReadOlympusNegative, file, image);
}

// A model's file with zero samples stored as packed 12-bit TIFF words.
OrfRecipe Plain(const std::string& model, uint32 width, uint32 height, uint32 cropW, uint32 cropH) {
  OrfRecipe r;
  r.model = model;
  r.width = width;
  r.height = height;
  r.bits = 12;
  r.imageSize[0] = cropW;
  r.imageSize[1] = cropH;
  // Two 12-bit samples share three bytes, hence 3 / 2: 4080 x 3040 samples need 18604800 bytes.
  // The cast comes first so that the product is formed in size_t. A test that stores its samples
  // another way replaces this data and sets bits or rawKind to match.
  r.data = std::string(size_t(width) * height * 3 / 2, '\0');
  return r;
}

OrfRecipe EP3() { return Plain("E-P3", 4080, 3040, 4032, 3024); }

// Repeatable samples that depend on nothing but the index, so a sample decoded to the wrong place
// is very likely to differ from the truth.
std::vector<uint16> Mosaic(uint32 width, uint32 height, uint32 maximum) {
  std::vector<uint16> m(size_t(width) * height);
  // The scrambled part gives 0 to 599 and the ramp 0 to 1999, so samples run from 100 to at most
  // 2698 before the cap is applied.
  for (size_t i = 0; i < m.size(); ++i) m[i] = uint16((i * 2654435761u >> 16) % 600 + (i % 2000) + 100);
  for (uint16& v : m) v = uint16(std::min<uint32>(v, maximum));
  return m;
}

TEST(OlympusRaw, ModelTableAndConstants) {
  wz_olympus_model m;
  // Code 252 has no entry although its neighbour 251 has one: a lookup must match the code itself
  // and not take the nearest.
  EXPECT_FALSE(wz_olympus_model_for(211, m));
  EXPECT_FALSE(wz_olympus_model_for(252, m));
  ASSERT_TRUE(wz_olympus_model_for(231, m));  // E-330
  EXPECT_EQ(m.width, 3280u);
  EXPECT_EQ(m.height, 2450u);
  EXPECT_EQ(m.originH, 52u);
  EXPECT_EQ(m.originV, 60u);
  // dng_int_rect takes top, left, bottom, right: all 2450 rows are active but 3250 of the 3280
  // columns, which leaves 30 at the right outside.
  EXPECT_EQ(m.activeArea, dng_int_rect(0, 0, 2450, 3250));
  ASSERT_TRUE(wz_olympus_model_for(251, m));  // XZ-1
  EXPECT_EQ(m.activeArea, dng_int_rect(0, 0, 2759, 3680));
  EXPECT_EQ(m.origin, wz_olympus_model::kMaker);
  real64 a = 0, b = 0;
  EXPECT_FALSE(wz_olympus_balance_constants(222, a, b));  // SP320
  ASSERT_TRUE(wz_olympus_balance_constants(242, a, b));   // E-P2
  EXPECT_DOUBLE_EQ(a, 242.0 / 129.0);
  EXPECT_DOUBLE_EQ(b, 58.0 / 43.0);

  struct White {
    int32 code;
    uint32 bits, first, white;
  };
  // For code 243 the file's own value counts within bounds: 3600 is raised to 3700, 4000 lowered
  // to 3920, and 3700 stays. The other rows pass 0 as that value and get a level of their own,
  // such as 1023, the largest 10-bit number; code 233 returns 0.
  for (const White& w :
       {White{243, 12, 3600, 3700}, White{243, 12, 4000, 3920}, White{243, 12, 3700, 3700}, White{235, 12, 0, 4015},
        White{228, 12, 0, 3212}, White{249, 12, 0, 3604}, White{250, 12, 0, 4000}, White{251, 12, 0, 3900},
        White{217, 10, 0, 1023}, White{233, 12, 0, 0}}) {
    EXPECT_EQ(wz_olympus_white_level(w.code, w.bits, w.first), w.white) << w.code << " " << w.first;
  }
}

TEST(OlympusRaw, RecognitionDeclinesWhatIsNotItsOwn) {
  // The unchanged recipe must be taken first. Otherwise the cases below, which differ from it in
  // one value, could be declined for a reason they do not name.
  ASSERT_TRUE(ReadFile(kestrin_test::WriteOrf(EP3()), false).negative);
  struct Case {
    const char* what;
    OrfRecipe recipe;
    bool taken;
  };
  std::vector<Case> cases;
  // Applies one change to a fresh copy of the base recipe, so no case inherits the change of
  // another. The expected outcome is a decline unless the caller passes true.
  auto add = [&](const char* what, auto change, bool taken = false) {
    OrfRecipe r = EP3();
    change(r);
    cases.push_back({what, r, taken});
  };
  add("a model outside the table", [](OrfRecipe& r) { r.model = "E-999"; });
  add("another raw size", [](OrfRecipe& r) { r.width = 4100; });
  add("valid bits 9", [](OrfRecipe& r) { r.validBits = 9; });
  add("valid bits 17", [](OrfRecipe& r) { r.validBits = 17; });
  // The accepted side of the upper limit: 16 valid bits are taken where 17 are not.
  add(
      "valid bits 16", [](OrfRecipe& r) { r.validBits = 16; }, true);
  add("no maker image size", [](OrfRecipe& r) { r.imageSize[0] = 0; });
  add("a maker crop wider than the raw data", [](OrfRecipe& r) { r.imageSize[0] = 4081; });
  // 4060 still fits the 4080 raw columns, so it is the active area that rules this crop out; the
  // case before it exceeds the raw width by one.
  add("a maker crop wider than the active area", [](OrfRecipe& r) { r.imageSize[0] = 4060; });
  for (const Case& c : cases) {
    const Read got = ReadFile(kestrin_test::WriteOrf(c.recipe), false);
    // Error 0 matters as much as the missing negative: a file that is not this reader's is
    // declined quietly, not reported as damaged.
    EXPECT_EQ(got.error, 0) << c.what;
    EXPECT_EQ(got.negative != nullptr, c.taken) << c.what;
  }
  // The TIFF magic 42 is not this reader's, whatever the model.
  std::string tiff = kestrin_test::WriteOrf(EP3());
  // The magic is the 16-bit number at offset 2 of the header, low byte first in these files, so 42
  // is written as 42, 0.
  tiff[2] = 42;
  tiff[3] = 0;
  EXPECT_FALSE(ReadFile(tiff, false).negative);
}

TEST(OlympusRaw, CropOriginsAreFittedToTheActiveArea) {
  struct Case {
    const char* what;
    OrfRecipe recipe;
    uint32 h, v, w, ht;
  };
  OrfRecipe e3 = Plain("E-3", 3720, 2800, 3680, 2760);
  // The two axes are judged apart. Across, the crop does not fit and moves to (3720 - 3680) / 2 =
  // 20; down, 10 + 2760 stays within 2800 and the origin of 10 is kept.
  e3.cropOrigin[0] = 100;  // 100 + 3680 > 3720: recentred to 20
  e3.cropOrigin[1] = 10;
  // No origin is given, so half the spare space is used: (2624 - 2560) / 2 = 32 and (1966 - 1920)
  // / 2 = 23.
  OrfRecipe e1 = Plain("E-1", 2624, 1966, 2560, 1920);  // centred
  OrfRecipe e330 = Plain("E-330", 3280, 2450, 3180, 2400);
  // (52, 60): 60 + 2400 exceeds the 2450 active rows: (2450 - 2400) / 2.
  OrfRecipe ep3 = EP3();
  ep3.cropOrigin[0] = 8;
  ep3.cropOrigin[1] = 4;
  OrfRecipe boxed = ep3;  // the maker crop rectangle moves and resizes it
  // Left, top, right, bottom, with the last column and row included: 4009 - 10 + 1 = 4000 wide and
  // 3005 - 6 + 1 = 3000 high. The rectangle counts from the maker's crop origin, so the result
  // starts at 8 + 10 = 18 and 4 + 6 = 10.
  boxed.cropRect[0] = 10, boxed.cropRect[1] = 6, boxed.cropRect[2] = 4009, boxed.cropRect[3] = 3005;
  OrfRecipe outside = ep3;  // ... only within the raw data
  // This box is 3980 wide and would end at 8 + 100 + 3980 = 4088, past the 4080 raw columns. It is
  // then dropped whole, and the origin and size of the plain crop stand.
  outside.cropRect[0] = 100, outside.cropRect[1] = 6, outside.cropRect[2] = 4079, outside.cropRect[3] = 3005;
  for (const Case& c :
       {Case{"E-3 recentred", e3, 20, 10, 3680, 2760}, Case{"E-1 centred", e1, 32, 23, 2560, 1920},
        Case{"E-330 fitted", e330, 52, 25, 3180, 2400}, Case{"E-P3", ep3, 8, 4, 4032, 3024},
        Case{"E-P3 boxed", boxed, 18, 10, 4000, 3000}, Case{"E-P3 box outside", outside, 8, 4, 4032, 3024}}) {
    const Read got = ReadFile(kestrin_test::WriteOrf(c.recipe), false);
    ASSERT_TRUE(got.negative) << c.what << " " << got.error;
    const wz_negative& n = *got.negative;
    EXPECT_EQ(n.DefaultCropOriginH().AsReal64(), c.h) << c.what;
    EXPECT_EQ(n.DefaultCropOriginV().AsReal64(), c.v) << c.what;
    EXPECT_EQ(n.DefaultCropSizeH().AsReal64(), c.w) << c.what;
    EXPECT_EQ(n.DefaultCropSizeV().AsReal64(), c.ht) << c.what;
    EXPECT_EQ(n.Metadata().SourceMIME().Get(), std::string("image/x-olympus-raw")) << c.what;
  }
}

// The calibration is a diagonal of constant over balance, with green at 1. The first four cases
// expect the identity whatever their balance is; the last three work from the constants a and b.
TEST(OlympusRaw, CalibrationFromTheBalanceRatios) {
  struct Case {
    const char* model;
    uint32 width, height;
    double red, blue;
    bool set;
    double h, m;
  };
  const double a = 1.6484375, b = 1.49609375;  // SP310's constants
  for (const Case& c :
       {Case{"SP320", 3088, 2309, 1.9, 1.4, true, 1, 1}, Case{"E-510", 3720, 2800, 1.9, 1.4, true, 1, 1},
        Case{"E-30", 4100, 3084, 1.9, 1.4, true, 1, 1}, Case{"E-600", 4100, 3084, 2.5, 1.1, true, 1, 1},
        Case{"SP310", 3088, 2309, a, b, true, 1, 1}, Case{"SP310", 3088, 2309, a / 1.1, b / 0.9, true, 1.1, 0.9},
        Case{"SP310", 3088, 2309, a / 0.79, b, false, 0, 0}}) {
    OrfRecipe r = Plain(c.model, c.width, c.height, c.width - 40, c.height - 40);
    r.balance[0] = c.red;
    r.balance[1] = c.blue;
    const Read got = ReadFile(kestrin_test::WriteOrf(r));
    ASSERT_TRUE(got.negative) << c.model << " " << got.error;
    const dng_matrix& cal = got.negative->CameraCalibration1();
    ASSERT_EQ(cal.NotEmpty(), c.set) << c.model << " " << c.red;
    // An unset matrix is empty, so the entries below must not be indexed.
    if (!c.set) continue;
    EXPECT_NEAR(cal[0][0], c.h, 1e-4) << c.model << " " << c.red;
    EXPECT_NEAR(cal[1][1], 1.0, 1e-4) << c.model;
    EXPECT_NEAR(cal[2][2], c.m, 1e-4) << c.model << " " << c.blue;
  }
}

TEST(OlympusRaw, WhiteAndBlackLevels) {
  struct Case {
    const char* what;
    OrfRecipe recipe;
    uint32 white;
    double black;
  };
  OrfRecipe low = EP3(), high = EP3();
  low.levels[0] = 3600;
  high.levels[0] = 4000;
  // 2048 / 4095 is just over one half, so its logarithm is about -1 and the expected baseline
  // exposure about -2.5.
  high.levels[1] = 2048;  // baseline exposure -3.5 - log2(2048 / 4095)
  // All the blacks are alike, so the 256 expected below does not depend on which of them the
  // reader takes for which cell.
  for (double& k : high.blacks) k = 256;
  OrfRecipe e300 = Plain("E-300", 3360, 2504, 3280, 2460);
  // The black of 64.4 does not appear as a black level: the expected pair is black 0 with white
  // 4031, which equals 4095 - 64.
  e300.blacks[0] = 64.4;
  for (const Case& c : {Case{"E-P3 at 3600", low, 3700, 0}, Case{"E-P3 at 4000", high, 3920, 256},
                        Case{"E-300 kind 1", e300, 4031, 0}}) {
    const Read got = ReadFile(kestrin_test::WriteOrf(c.recipe));
    ASSERT_TRUE(got.negative) << c.what << " " << got.error;
    EXPECT_EQ(got.negative->WhiteLevel(0), c.white) << c.what;
    const dng_linearization_info* lin = got.negative->GetLinearizationInfo();
    ASSERT_TRUE(lin) << c.what;
    EXPECT_NEAR(lin->fBlackLevel[0][0][0], c.black, 1e-9) << c.what;
  }
  const Read got = ReadFile(kestrin_test::WriteOrf(high), false);
  EXPECT_NEAR(got.negative->BaselineExposure(), -3.5 - std::log2(2048 / 4095.0), 0.005);
}

// The E-10's raw size, the smallest of the table.
constexpr uint32 kE10Width = 2256, kE10Height = 1684;

OrfRecipe E10() { return Plain("E-10", kE10Width, kE10Height, 2240, 1680); }

// Writes, reads and compares the whole stage 1 image sample by sample. A failed ASSERT leaves this
// helper but not the calling test, so the caller's later forms are still tried; what tells them
// apart.
void ExpectTruth(const OrfRecipe& r, const std::vector<uint16>& truth, const char* what) {
  const Read got = ReadFile(kestrin_test::WriteOrf(r));
  ASSERT_TRUE(got.negative && got.negative->Stage1Image()) << what << " " << got.error;
  EXPECT_TRUE(kestrin_test::ImageSamples(*got.negative->Stage1Image()) == truth) << what;
  EXPECT_EQ(got.negative->WhiteLevel(0), 4095u) << what;
}

TEST(OlympusRaw, WrittenPlainFilesDecodeToTheirGroundTruth) {
  const uint32 width = kE10Width, height = kE10Height;
  const std::vector<uint16> truth = Mosaic(width, height, 4095);
  // A strip of exactly three bytes a pair holds the cameras' 32-bit words;
  // one of another length is read in the TIFF order.
  OrfRecipe plain = E10();
  plain.data = kestrin_test::OrfPlain12(truth);
  ExpectTruth(plain, truth, "plain 12-bit");
  OrfRecipe padded = E10();
  // The four extra bytes are what changes the strip's length and with it the byte order the reader
  // assumes, so the samples here must be packed the other way.
  padded.data = kestrin_test::TiffPlain12(truth) + std::string(4, '\0');
  ExpectTruth(padded, truth, "plain 12-bit with padding");
  // The cameras' strip cut short by the file's end.
  const std::string whole = kestrin_test::WriteOrf(plain);
  EXPECT_EQ(ReadFile(whole.substr(0, whole.size() - 3)).error, dng_error_end_of_file);
  OrfRecipe words = E10();
  words.bits = 16;
  words.data = kestrin_test::OrfPlain16(truth, 4);  // 12 valid bits in the top of each word
  ExpectTruth(words, truth, "16-bit words");
  OrfRecipe fields = E10();
  // The strip holds rows 0, 2, 4 and so on, oddData the rows between, 842 each. The reader has to
  // interleave them again to give back the truth.
  fields.magic = 0x5352;
  fields.bits = 16;
  std::vector<uint16> even, odd;
  for (uint32 row = 0; row < height; ++row) {
    std::vector<uint16>& field = row % 2 ? odd : even;
    field.insert(field.end(), truth.begin() + size_t(row) * width, truth.begin() + size_t(row + 1) * width);
  }
  fields.data = kestrin_test::OrfPlain16(even, 4);
  fields.oddData = kestrin_test::OrfPlain16(odd, 4);
  ExpectTruth(fields, truth, "two fields");
}

TEST(OlympusRaw, WrittenCompressedFilesDecodeWithinTheirStrip) {
  const std::vector<uint16> truth = Mosaic(kE10Width, kE10Height, 4095);
  OrfRecipe r = E10();
  r.rawKind = 3;
  const kestrin_test::OrfCodec codec = kestrin_test::OrfCamerasCodec();
  r.codec = codec.Values();
  r.data = kestrin_test::OrfEncode(truth, kE10Width, kE10Height, codec);
  ExpectTruth(r, truth, "compressed");
  // Compressed data that ends one byte past its strip is refused.
  OrfRecipe past = r;
  // The file still holds the data; just the declared strip length is short. That is why the error
  // is bad format here and end of file for the truncated plain strip.
  past.stripBytesDelta = -1;
  EXPECT_EQ(ReadFile(kestrin_test::WriteOrf(past)).error, dng_error_bad_format);
  // Without 0x0620, as the cameras write them, a 16-bit strip shorter than
  // its samples is coded; one ending past its strip is refused alike.
  OrfRecipe kindless = r;
  kindless.rawKind = 0;
  // Plain 16-bit words would need 2256 x 1684 x 2 = 7598208 bytes. The coded strip is shorter, and
  // with no raw kind given this is the sign the reader goes by.
  kindless.bits = 16;
  ExpectTruth(kindless, truth, "compressed without 0x0620");
  kindless.stripBytesDelta = -1;
  EXPECT_EQ(ReadFile(kestrin_test::WriteOrf(kindless)).error, dng_error_bad_format);
  // A parameter out of range is the decoder's bad format.
  OrfRecipe wide = r;
  wide.codec[3] = 16;  // B
  EXPECT_EQ(ReadFile(kestrin_test::WriteOrf(wide)).error, dng_error_bad_format);
}

TEST(OlympusRaw, PackedRowsTakeAnEstimatedWhite) {
  const uint32 width = 3360, height = 2504;  // E-500
  std::vector<uint16> truth = Mosaic(width, height, 3000);
  // Mosaic stays at or below 2698, so these are the brightest samples by far, and the estimated
  // white must land on 3990. The step of 97 shares no factor with the width, which spreads them
  // over all columns.
  for (size_t i = 0; i < truth.size(); i += 97) truth[i] = 3990;  // clipped highlights
  OrfRecipe r = Plain("E-500", width, height, 3280, 2460);
  r.rawKind = 2;
  r.data = kestrin_test::OrfPacked12(truth, width, height);
  const Read got = ReadFile(kestrin_test::WriteOrf(r));
  ASSERT_TRUE(got.negative && got.negative->Stage1Image()) << got.error;
  EXPECT_TRUE(kestrin_test::ImageSamples(*got.negative->Stage1Image()) == truth);
  EXPECT_EQ(got.negative->WhiteLevel(0), 3990u);
  EXPECT_EQ(got.negative->GetLinearizationInfo()->fActiveArea, dng_int_rect(0, 0, 2504, 3340));
}

TEST(OlympusRaw, DistortionDataBecomesOneWarpOpcode) {
  OrfRecipe r = EP3();
  r.distortionFlags = 0x13;  // low three bits 3
  r.distortion[0] = -0.02, r.distortion[1] = 0.01, r.distortion[2] = 0, r.distortion[3] = 0.98;
  Read got = ReadFile(kestrin_test::WriteOrf(r), false);
  ASSERT_TRUE(got.negative);
  EXPECT_EQ(got.negative->OpcodeList3().Count(), 1u);
  // The coefficients stay as they were, so the missing opcode is due to the flags alone.
  r.distortionFlags = 2;
  got = ReadFile(kestrin_test::WriteOrf(r), false);
  EXPECT_EQ(got.negative->OpcodeList3().Count(), 0u);
  // A model without an active area has no frame for the warp.
  OrfRecipe e3 = Plain("E-3", 3720, 2800, 3680, 2760);
  e3.distortionFlags = 3;
  e3.distortion[0] = -0.02;
  got = ReadFile(kestrin_test::WriteOrf(e3), false);
  ASSERT_TRUE(got.negative);
  EXPECT_EQ(got.negative->OpcodeList3().Count(), 0u);

  // A crop reaching past the active area gives no opcode, not a failure.
  wz_shared shared;
  shared.fDistortionFlags = 3;
  shared.fDistortionCoefficients[0] = -0.02;
  shared.fDistortionCoefficients[3] = 1;
  wz_host host;
  const std::unique_ptr<wz_negative> negative = wz_negative::Make(host);
  // Crop origin and size are given horizontal first, while dng_int_rect starts with the top: this
  // crop is 400 columns by 300 rows.
  negative->SetDefaultCropOrigin(dng_unsigned_rational(0, 1), dng_unsigned_rational(0, 1));
  negative->SetDefaultCropSize(dng_unsigned_rational(400, 1), dng_unsigned_rational(300, 1));
  // The area has 300 columns and 200 rows, too small for the crop on both axes. The call must
  // return without an exception and leave the list empty, which the count after the next call
  // relies on.
  EXPECT_EQ(DngErrorOf([&] { wz_add_olympus_distortion_opcode(shared, dng_int_rect(50, 50, 250, 350), *negative); }),
            0);
  EXPECT_EQ(negative->OpcodeList3().Count(), 0u);
  // An area exactly as large as the crop is enough: touching the edges does not count as reaching
  // past them.
  wz_add_olympus_distortion_opcode(shared, dng_int_rect(0, 0, 300, 400), *negative);
  EXPECT_EQ(negative->OpcodeList3().Count(), 1u);
}

TEST(OlympusRaw, PreBalancedEMFiveDataGetsItsAnalogBalance) {
  OrfRecipe r = Plain("E-M5", 4640, 3472, 4608, 3456);
  // The camera neutral (1 / red, 1, 1 / blue) is grey and equals neutral 2.
  r.balance[0] = 1, r.balance[1] = 1;
  // The first neutral differs from the camera neutral and the second equals it, which is how data
  // already balanced in the camera shows itself.
  r.neutral1 = {2.0, 1.0, 1.5};
  r.neutral2 = {1.0, 1.0, 1.0};
  const Read got = ReadFile(kestrin_test::WriteOrf(r));
  ASSERT_TRUE(got.negative) << got.error;
  const dng_vector& balance = got.negative->AnalogBalanceVector();
  ASSERT_EQ(balance.Count(), 3u);
  // (1.96875 / 2, 1, 1.8515625 / 1.5), scaled so the smallest entry is 1.
  const double r0 = 1.96875 / 2.0, r2 = 1.8515625 / 1.5, least = std::min({r0, 1.0, r2});
  EXPECT_NEAR(balance[0], r0 / least, 1e-6);
  EXPECT_NEAR(balance[1], 1.0 / least, 1e-6);
  EXPECT_NEAR(balance[2], r2 / least, 1e-6);
  // The gain goes into the analog balance alone; the neutral stays grey.
  EXPECT_EQ(got.negative->CameraNeutral(), dng_vector_3(1, 1, 1));
}

TEST(OlympusRaw, TheEngineReadFindsTheReader) {
  const std::string file = kestrin_test::WriteOrf(EP3());
  wz_host host;
  // The stream reads from the string's memory, so file has to outlive it.
  dng_stream stream(file.data(), uint32(file.size()));
  const std::unique_ptr<wz_negative> negative = kestrin_test::ReadRawNegative(host, stream);
  ASSERT_TRUE(negative && negative->Stage1Image());
  // No reader is named in the call, so the MIME type is the proof that this one was chosen.
  EXPECT_EQ(negative->Metadata().SourceMIME().Get(), std::string("image/x-olympus-raw"));
  // The image keeps the full raw size of 3040 rows by 4080 columns; the crop is recorded as values
  // and cuts nothing off.
  EXPECT_EQ(negative->Stage1Image()->Bounds(), dng_int_rect(0, 0, 3040, 4080));
}

TEST(OlympusRaw, APreviewReadTakesTheMakerNotesJPEG) {
  // The camera settings' preview, its start counted from the note's base.
  OrfRecipe r = EP3();
  r.preview = kestrin_test::PreviewJpeg(96, 64);
  // The lambda sets the host up to want the embedded preview; ReadFile has no such hook, hence the
  // other helper.
  const Read got = kestrin_test::RunRawReaderFor(ReadOlympusNegative, kestrin_test::WriteOrf(r),
                                                 [](wz_host& host) { kestrin_test::WantEmbeddedPreview(host); });
  ASSERT_TRUE(got.negative) << got.error;
  const wz_negative& n = *got.negative;
  EXPECT_EQ(n.Stage1Image(), nullptr);  // the preview ends the read
  // The JPEG must come back byte for byte, not decoded and coded again.
  EXPECT_EQ(kestrin_test::KeptPreview(n), r.preview);
  // The note's other values still read from the sub-directory after it.
  EXPECT_EQ(n.DefaultCropSizeH().AsReal64(), 4032.0);
}

}  // namespace

}  // namespace olympus_raw_test
