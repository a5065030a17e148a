// The CRW reader over files the test support writes from ground truth: the
// CIFF walk, the block decoder's predictors, the model classes' geometry,
// levels and white balance, and files cut short.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "dng/files/dng_linearization_info.h"
#include "dng/foundation/dng_memory.h"
#include "dng/foundation/dng_stream.h"
#include "raw/formats/wz_canon_crw.h"
#include "raw/formats/wz_canon_crw_ciff.h"
#include "raw/formats/wz_canon_crw_decoder.h"
#include "raw/input/wz_host.h"
#include "raw/input/wz_negative.h"
#include "raw/input/wz_read_negative.h"
#include "raw/input/wz_shared.h"
#include "raw/stages/wz_white_balance.h"
#include "tests/support/CrwWriter.h"
#include "tests/support/PreviewJpeg.h"
#include "tests/support/RawReaderRun.h"

namespace {

using kestrin_test::CrwCoding;
using kestrin_test::CrwRecipe;

// Parses the CIFF structure and then builds the negative from the info the parse filled, so the
// two calls can't be swapped. A refusal and a failure look different to the caller: when the parse
// returns false or the reader gives no negative, `negative` is null and `error` is 0, while a
// thrown DNG error leaves its code in `error`. With `image` false only the metadata is asked for.
kestrin_test::RawReaderRun ReadCrw(const std::string& file, bool image = true) {
  kestrin_test::RawReaderRun out;
  out.error = DngErrorOf([&] {
    wz_host host;
    host.SetNeedsImage(image);
    dng_stream stream(file.data(), uint32(file.size()));
    wz_info info;
    if (!wz_parse_ciff(host, stream, info)) return;
    // Host, stream and info end with the lambda, so the tests look at the negative after these are
    // gone.
    out.negative = ReadCanonCRWNegative(host, stream, info);
  });
  return out;
}

CrwRecipe Recipe(const std::string& model, uint32 id, CrwCoding coding, uint32 rw, uint32 rh, uint32 w, uint32 h) {
  CrwRecipe r;
  r.model = model;
  r.modelID = id;
  r.coding = coding;
  r.rawWidth = rw;
  r.rawHeight = rh;
  r.width = w;
  r.height = h;
  return r;
}

// Every sample the same value: quick to code and to decode.
void Flat(CrwRecipe& r, uint16 value, uint8 low) {
  // Must run after rawWidth and rawHeight are set, since both planes take their size from them.
  // `value` is the coded sample and `low` its two low bits: 100 and 2 decode to 100 x 4 + 2 = 402.
  r.samples.assign(size_t(r.rawWidth) * r.rawHeight, value);
  r.low.assign(r.samples.size(), low);
}

// Only the ISO varies, so a difference between two of these reads comes from the ISO rules and not
// from the samples.
CrwRecipe Eos10D(uint32 iso) {
  CrwRecipe r = Recipe("Canon EOS 10D", 0x80000168, CrwCoding::kLowBits, 3152, 2068, 3072, 2048);
  Flat(r, 100, 2);
  r.iso = iso;
  return r;
}

CrwRecipe PowerShot600() {
  CrwRecipe r = Recipe("Canon PowerShot 600", 0, CrwCoding::kPacked10Interlaced, 896, 614, 832, 608);
  // This recipe carries no sensor info record, so the reader has to find the geometry without one.
  r.withSensorInfo = false;
  kestrin_test::FillCrwSamples(r);
  return r;
}

TEST(CanonCRWDecoder, BlocksRoundTripWithRestartsInsideBlocks) {
  // Rows of 32 and 96 pixels put a row boundary inside a block; a flat block
  // ends at position 1 and leaves the predictors where they were.
  struct Case {
    const char* name;
    uint32 width;
    std::vector<uint16> samples;
  };
  // Lengths are multiples of both 64 and the row widths used: 384 samples are 6 blocks, or 12 rows
  // of 32, or 4 rows of 96.
  std::vector<uint16> steps(384), flat(192, 512);
  // Values run from 400 to 699. Neighbours differ by +37, or by -263 at the wrap (696 at i = 8,
  // 433 at i = 9), so differences of both signs and of different sizes get coded.
  for (size_t i = 0; i < steps.size(); ++i) steps[i] = uint16(400 + (i * 37) % 300);
  // Two blocks in a single row of 128: no row starts at the second block, so it has to go on from
  // the 700 the first one ended with.
  std::vector<uint16> carried(128, 700);
  const Case cases[] = {{"restart inside a block", 32, steps},
                        {"restart after a block and a half", 96, steps},
                        {"early end of block", 64, flat},
                        {"predictors carried over", 128, carried}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string coded = kestrin_test::crw_detail::CodeBlocks(c.samples, c.width);
    wz_host host;
    dng_stream stream(coded.data(), uint32(coded.size()));
    wz_crw_decoder decoder(host, 0, c.width);
    std::vector<uint16> out(c.samples.size());
    // The count is in whole blocks of 64. The division would drop a remainder and leave the tail
    // of `out` at zero, so a new case needs a multiple of 64 samples.
    decoder.DecodeBlocks(stream, out.data(), out.size() / 64);
    EXPECT_EQ(out, c.samples);
  }
}

TEST(CanonCRWDecoder, GetBitsSkipsStuffedBytes) {
  // Without the 00 after each FF the bits are FF A5 FF 0F, and the reads below use up these 32
  // bits exactly.
  const uint8 bytes[] = {0xFF, 0x00, 0xA5, 0xFF, 0x00, 0x0F};
  wz_host host;
  dng_stream stream(bytes, sizeof(bytes));
  wz_crw_decoder decoder(host, 0, 64);
  // A read of no bits gives 0 and must consume nothing, or the reads after it would be shifted.
  EXPECT_EQ(decoder.GetBits(stream, 0), 0u);
  EXPECT_EQ(decoder.GetBits(stream, 4), 0xFu);
  EXPECT_EQ(decoder.GetBits(stream, 12), 0xFA5u);
  EXPECT_EQ(decoder.GetBits(stream, 16), 0xFF0Fu);
}

TEST(CanonCRWReader, PowerShot600ReadsOnlyWithItsRawSize) {
  CrwRecipe r = PowerShot600();
  const auto read = ReadCrw(kestrin_test::WriteCrw(r));
  ASSERT_TRUE(read.negative) << read.error;
  ASSERT_NE(read.negative->Stage1Image(), nullptr);
  // The packed coding has no separate low-bit plane, so the decoded image equals the recipe's
  // samples directly.
  EXPECT_EQ(kestrin_test::ImageSamples(*read.negative->Stage1Image()), r.samples);
  EXPECT_EQ(read.negative->DefaultCropSizeH().AsReal64(), 848.0);
  // Pixels are not square here: the vertical scale is 628 / 607, about 1.035.
  EXPECT_NEAR(read.negative->DefaultScaleV().AsReal64(), 628.0 / 607.0, 1e-12);
  EXPECT_EQ(read.negative->GetLinearizationInfo()->fWhiteLevel[0], 1023.0);
  // The bounds are top, left, bottom, right: of the 896 x 614 raw area the last row and the 42
  // rightmost columns are left out.
  EXPECT_EQ(read.negative->GetLinearizationInfo()->fActiveArea, dng_int_rect(0, 0, 613, 854));

  // Cut data makes this model a refusal, with no negative and error 0, whereas a cut compressed
  // file ends in an end-of-file error when its pixels are read.
  for (uint32 cut : {1u, 10u}) {
    r.cut = cut;
    const auto other = ReadCrw(kestrin_test::WriteCrw(r));
    EXPECT_FALSE(other.negative) << cut;
    EXPECT_EQ(other.error, 0);
  }
}

TEST(CanonCRWReader, Eos10DAtIso100IsLinearisedAndBrighter) {
  const auto at100 = ReadCrw(kestrin_test::WriteCrw(Eos10D(100)));
  const auto at200 = ReadCrw(kestrin_test::WriteCrw(Eos10D(200)));
  ASSERT_TRUE(at100.negative) << at100.error;
  ASSERT_TRUE(at200.negative) << at200.error;
  const dng_linearization_info& l100 = *at100.negative->GetLinearizationInfo();
  const dng_linearization_info& l200 = *at200.negative->GetLinearizationInfo();
  ASSERT_TRUE(l100.fLinearizationTable);
  // One 16-bit entry for each raw value from 0 to 4000, so index 4000 below is the last valid one.
  EXPECT_EQ(l100.fLinearizationTable->LogicalSize(), 4001u * 2);
  const uint16* table = l100.fLinearizationTable->Buffer_T<uint16>();
  EXPECT_EQ(table[0], 0);
  // The linear part multiplies by 6.4: 2400 x 6.4 = 15360, which is 0.6 of 4000 x 6.4 = 25600.
  EXPECT_EQ(table[2400], 15360);  // x = 0.6: still linear
  EXPECT_EQ(table[4000], 32768);  // 25600 x (1 + 0.28)
  EXPECT_EQ(l100.fWhiteLevel[0], 32768.0);
  EXPECT_FALSE(l200.fLinearizationTable);
  EXPECT_EQ(l200.fWhiteLevel[0], 4000.0);
  // log2(1.28) is about 0.3561. Rounded to 0.36 it is off by 0.0039, which the tolerance has to
  // allow.
  EXPECT_NEAR(at100.negative->BaselineExposure() - at200.negative->BaselineExposure(), std::log2(1.28),
              0.005);  // kept in hundredths
  // Flat samples of 100 << 2 | 2 = 402 in the masked columns.
  EXPECT_NEAR(l200.fBlackLevel[0][0][0], 402.0, 1e-9);
  // The black level goes through the table's linear part as the samples do: 402 x 6.4 = 2572.8. At
  // ISO 200 there is no table and it stays at 402.
  EXPECT_NEAR(l100.fBlackLevel[0][0][0], 402.0 * 6.4, 1.0 / 256);  // kept in 1/256
  EXPECT_NEAR(l100.fBlackLevel[1][1][0], 402.0 * 6.4, 1.0 / 256);
}

TEST(CanonCRWReader, CompressedClassesDecodeToTheirTruth) {
  struct Case {
    CrwRecipe recipe;
    dng_int_rect active;
  };
  // Not const, because the loop fills the samples into the recipe itself.
  Case cases[] = {
      {Recipe("Canon EOS D30", 0x01140000, CrwCoding::kLowBits, 2224, 1456, 2160, 1440),
       dng_int_rect(6, 48, 1454, 2224)},
      {Recipe("Canon PowerShot G1", 0, CrwCoding::kCompressed, 2144, 1560, 2048, 1536),
       dng_int_rect(8, 4, 1558, 2144 - 52)},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.recipe.model);
    kestrin_test::FillCrwSamples(c.recipe);
    const auto read = ReadCrw(kestrin_test::WriteCrw(c.recipe));
    ASSERT_TRUE(read.negative) << read.error;
    // The truth is computed from the recipe and not taken from `samples`, since the low-bit coding
    // joins two planes into one decoded value.
    EXPECT_EQ(kestrin_test::ImageSamples(*read.negative->Stage1Image()), kestrin_test::CrwDecodedTruth(c.recipe));
    EXPECT_EQ(read.negative->GetLinearizationInfo()->fActiveArea, c.active);
  }
}

TEST(CanonCRWReader, D30WhiteLevelAndResponseLimitRules) {
  struct Case {
    const char* name;
    int32 exposureCode;  // -32 x log2(seconds)
    uint32 iso;
    // Coded with low bits of 0, so it decodes to four times this: 100 gives 400, far under the
    // 3800 floor, and 975 gives 3900, which becomes the white level. The first case also decodes
    // to 400 but takes 4095, as its exposure is short.
    uint16 level;  // every coded sample
    real64 white, limit;
  };
  // A long exposure measures the clipping level (never below 3800); a
  // shorter one takes 4095. At ISO 100 the response is linear to 0.8.
  const Case cases[] = {{"1/64 s at ISO 200", 192, 200, 100, 4095, 1.0},
                        {"2 s at ISO 100, dark", -32, 100, 100, 3800, 0.8},
                        {"2 s, clipped at 3900", -32, 200, 975, 3900, 1.0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CrwRecipe r = Recipe("Canon EOS D30", 0x01140000, CrwCoding::kLowBits, 2224, 1456, 2160, 1440);
    Flat(r, c.level, 0);
    r.exposureCode = c.exposureCode;
    r.iso = c.iso;
    const auto read = ReadCrw(kestrin_test::WriteCrw(r));
    ASSERT_TRUE(read.negative) << read.error;
    EXPECT_EQ(read.negative->GetLinearizationInfo()->fWhiteLevel[0], c.white);
    EXPECT_NEAR(read.negative->LinearResponseLimitR().AsReal64(), c.limit, 1e-9);
  }
}

TEST(CanonCRWReader, WhiteBalanceFromTheModeOrFlash) {
  struct Case {
    uint32 mode;
    bool flash;
    // The flash wins over the mode: mode 1 gives kind 2 without flash and kind 7 with it.
    int32 kind;  // 0: unset
  };
  const Case cases[] = {{1, false, 2}, {8, false, 4}, {1, true, 7}, {0, false, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    CrwRecipe r = Recipe("Canon PowerShot G2", 0, CrwCoding::kCompressed, 2376, 1728, 2272, 1704);
    Flat(r, 200, 0);
    r.whiteBalance = c.mode;
    r.flash = c.flash;
    const auto read = ReadCrw(kestrin_test::WriteCrw(r));
    ASSERT_TRUE(read.negative) << read.error;
    // Kind 0 compares with a default coordinate, x and y both 0, which stands for no camera white.
    const dng_xy_coordinate want = c.kind ? wz_illuminant_white_xy(c.kind) : dng_xy_coordinate();
    EXPECT_NEAR(read.negative->CameraWhiteXY().x, want.x, 1e-6);
    EXPECT_NEAR(read.negative->CameraWhiteXY().y, want.y, 1e-6);
    // Per-row blacks from the masked columns.
    const dng_linearization_info& l = *read.negative->GetLinearizationInfo();
    ASSERT_TRUE(l.fBlackDeltaV);
    // One delta for each row of the active area, not of the sensor: 1728 - 2 - 6 = 1720 rows.
    EXPECT_EQ(l.fBlackDeltaV->LogicalSize(), (1728u - 2 - 6) * sizeof(real64));
  }
}

TEST(CanonCRWReader, RefusesOtherModelsAndSizesAndReportsCutData) {
  CrwRecipe g2 = Recipe("Canon PowerShot G2", 0, CrwCoding::kCompressed, 2376, 1728, 2272, 1704);
  Flat(g2, 200, 0);
  CrwRecipe unknown = g2;
  unknown.model = "Canon PowerShot G9";
  CrwRecipe wrongSize = g2;
  wrongSize.width = 2270;
  // Either change alone is enough for a refusal: an unlisted model name with a good size, or a
  // known model whose width is 2 pixels short. Pointers spare a copy of the sample planes.
  for (const CrwRecipe* r : {&unknown, &wrongSize}) {
    const auto read = ReadCrw(kestrin_test::WriteCrw(*r));
    EXPECT_FALSE(read.negative);
    EXPECT_EQ(read.error, 0);
  }
  // Only the metadata without the needs-image flag: the pixels are not read.
  CrwRecipe cut = g2;
  // The same cut file passes or fails by the flag alone: the metadata read gives a negative, the
  // full read throws.
  cut.cut = 2000;
  EXPECT_TRUE(ReadCrw(kestrin_test::WriteCrw(cut), false).negative);
  const auto read = ReadCrw(kestrin_test::WriteCrw(cut));
  EXPECT_FALSE(read.negative);
  EXPECT_EQ(read.error, dng_error_end_of_file);
}

TEST(CanonCRWReader, APreviewReadTakesTheEmbeddedJPEG) {
  CrwRecipe r = PowerShot600();
  r.preview = kestrin_test::PreviewJpeg(96, 64);
  const std::string file = kestrin_test::WriteCrw(r);
  // Without the embedded preview the read still succeeds; it just has neither a JPEG nor a stage 1
  // image.
  for (bool wanted : {true, false}) {
    SCOPED_TRACE(wanted);
    wz_host host;
    host.SetForPreview(true);
    host.SetMinimumSize(16);
    host.SetPreferredSize(96);
    host.SetKeepCompressedYCbCrPreview(true);
    host.SetUseEmbeddedPreview(wanted);
    host.SetNeedsImage(false);
    dng_stream stream(file.data(), uint32(file.size()));
    wz_info info;
    ASSERT_TRUE(wz_parse_ciff(host, stream, info));
    const std::unique_ptr<wz_negative> n = ReadCanonCRWNegative(host, stream, info);
    ASSERT_TRUE(n);
    EXPECT_EQ(n->Stage1Image(), nullptr);
    ASSERT_EQ(n->AuxObjectA() != nullptr, wanted);
    if (wanted) {
      // Byte for byte the JPEG put into the file, so it is handed on as it is and not coded again.
      EXPECT_EQ(std::string(n->AuxObjectA()->Buffer_T<char>(), n->AuxObjectA()->LogicalSize()), r.preview);
    }
  }
}

TEST(CanonCRWReader, ReadNegativeTakesCiffFiles) {
  CrwRecipe r = PowerShot600();
  r.rotation = 90;
  const std::string file = kestrin_test::WriteCrw(r);
  wz_host host;
  dng_stream stream(file.data(), uint32(file.size()));
  // Goes through the general entry point, with no CIFF parse by the test, so the format has to be
  // recognised there.
  const std::unique_ptr<wz_negative> negative = ReadNegative(host, stream);
  ASSERT_TRUE(negative);
  EXPECT_EQ(negative->ExifModel().Get(), std::string("Canon PowerShot 600"));
  EXPECT_EQ(negative->Metadata().BaseOrientation(), dng_orientation(6));
}

}  // namespace

TEST(CanonCRWReader, TheColourBalanceGivesTheNeutralOfTheShotsPreset) {
  // Presets of four levels R, G, G, B from word 1 on; the shot's white
  // balance mode picks one (daylight at 5, shade at 9, custom at 29, which
  // the D60 holds its black levels in); an unknown mode picks none.
  std::vector<int16> table(41, 0);
  auto preset = [&](uint32 at, int16 r, int16 g1, int16 g2, int16 b) {
    table[at] = r, table[at + 1] = g1, table[at + 2] = g2, table[at + 3] = b;
  };
  preset(5, 2000, 1024, 1026, 1500);
  preset(9, 2400, 1000, 1000, 1200);
  preset(29, 128, 128, 128, 128);
  struct Case {
    const char* model;
    uint32 mode;
    // Mean green over red, 1, and mean green over blue: greens of 1024 and 1026 average 1025, so
    // red 2000 gives 0.5125. Empty means that no neutral may be set, as for the D60, where the
    // custom place would otherwise read as 1, 1, 1.
    std::vector<real64> neutral;
  };
  const Case cases[] = {
      {"Canon EOS 10D", 1, {1025.0 / 2000, 1.0, 1025.0 / 1500}},
      {"Canon EOS 10D", 8, {1000.0 / 2400, 1.0, 1000.0 / 1200}},
      {"Canon EOS 10D", 6, {1.0, 1.0, 1.0}},
      {"Canon EOS D60", 6, {}},
      {"Canon EOS 10D", 7, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.model << " " << c.mode);
    // No samples are filled in, because the test stops at the parse, which already sets the
    // neutral.
    CrwRecipe r;
    r.model = c.model;
    r.whiteBalance = c.mode;
    r.colourBalance = table;
    const std::string file = kestrin_test::WriteCrw(r);
    wz_host host;
    dng_stream stream(file.data(), uint32(file.size()));
    wz_info info;
    ASSERT_TRUE(wz_parse_ciff(host, stream, info));
    const dng_vector& n = info.Shared().fMakerNeutral;
    // Must stop the test on a mismatch, as the loop below indexes both lists by this count.
    ASSERT_EQ(n.Count(), c.neutral.size());
    for (uint32 i = 0; i < n.Count(); ++i) EXPECT_DOUBLE_EQ(n[i], c.neutral[i]) << i;
  }
}
