// The DSC-R1, DSLR-A100 (uncompressed), DSC-F828 and DSC-V3 readers on
// written files read as the engine reads any file.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <numeric>
#include <string>
#include <vector>

#include "dng/files/dng_linearization_info.h"
#include "dng/files/dng_mosaic_info.h"
#include "dng/files/dng_negative.h"
#include "dng/foundation/dng_image.h"
#include "dng/foundation/dng_stream.h"
#include "raw/formats/wz_sony_private.h"
#include "raw/formats/wz_sony_raw.h"
#include "raw/input/wz_host.h"
#include "raw/input/wz_negative.h"
#include "raw/input/wz_read_negative.h"
#include "raw/input/wz_shared.h"
#include "tests/dng/files/ReadImageTestSupport.h"
#include "tests/support/ErrorCode.h"
#include "tests/support/SonyArwWriter.h"
#include "tests/support/SonyRawWriter.h"
#include "tests/support/RawReaderRun.h"

namespace {

// The host and stream are locals, so the negative handed back has to outlive both. The tests go on
// reading its image, levels and crop after this returns. With image false the host is told that no
// samples are wanted.
std::unique_ptr<wz_negative> Read(const std::string& bytes, bool image = true) {
  wz_host host;
  host.SetNeedsImage(image);
  dng_stream stream(bytes.data(), uint32(bytes.size()));
  return kestrin_test::ReadRawNegative(host, stream);
}

// The mean of the area of a width-wide mosaic.
real64 Mean(const std::vector<uint16>& mosaic, uint32 width, const dng_int_rect& area) {
  real64 sum = 0;
  for (int32 r = area.t; r < area.b; ++r)
    for (int32 c = area.l; c < area.r; ++c) sum += mosaic[size_t(r) * width + size_t(c)];
  // The width is widened to real64 before the multiplication, so neither the count nor the
  // division is done in integers. The R1's masked area (0, 3927, 2608, 3968), for instance, is 41
  // columns by 2608 rows, or 106928 samples. An empty area would divide by zero, so callers pass a
  // real one.
  return sum / (real64(area.Width()) * area.Height());
}

// The negative keeps black levels to 1/256.
constexpr real64 kBlackStep = 1.0 / 256;

// Points into the negative's own linearization info, so the pointer must not be used after the
// negative is gone. Null means the reader left no such info at all, which a caller has to tell
// apart from a level of 0.
const real64* BlackLevels(const wz_negative& n) {
  const dng_linearization_info* linear = n.GetLinearizationInfo();
  return linear ? &linear->fBlackLevel[0][0][0] : nullptr;
}

TEST(SonyRaw, R1ReadsItsMosaicLevelsAndCalibration) {
  kestrin_test::SonySr2Recipe r;
  r.mosaic = kestrin_test::SonyRandomMosaic(r.width, r.height);
  // Four different blacks show which cell each one lands in: 513 must come out at row 0, column 1
  // and 515 at row 1, column 1. The daylight levels over green are 2048 / 1024 = 2 and 1280 / 1024
  // = 1.25, the divisors in the calibration checks below.
  const uint16 black[4] = {512, 513, 514, 515}, daylight[3] = {2048, 1024, 1280};
  std::copy_n(black, 4, r.black);
  std::copy_n(daylight, 3, r.daylight);
  std::unique_ptr<wz_negative> n = Read(kestrin_test::WriteSonySr2(r));
  ASSERT_TRUE(n);
  ASSERT_TRUE(n->Stage1Image());
  EXPECT_TRUE(dng_test::ImageSamples16(*n->Stage1Image()) == r.mosaic);
  EXPECT_EQ(n->WhiteLevel(), 16383u);
  // The rectangle is top, left, bottom, right. The active area ends at column 3925 of 3984, which
  // leaves the masked columns from 3927 on outside the picture.
  EXPECT_EQ(n->GetLinearizationInfo()->fActiveArea, dng_int_rect(0, 0, 2608, 3925));
  EXPECT_EQ(n->DefaultCropSizeH(), dng_unsigned_rational(3888, 1));
  EXPECT_EQ(n->DefaultCropOriginH(), dng_unsigned_rational(16, 1));
  EXPECT_EQ(n->DefaultCropOriginV(), dng_unsigned_rational(8, 1));
  const dng_linearization_info* linear = n->GetLinearizationInfo();
  ASSERT_TRUE(linear);
  EXPECT_EQ(linear->fBlackLevel[0][0][0], 512);
  EXPECT_EQ(linear->fBlackLevel[0][1][0], 513);
  EXPECT_EQ(linear->fBlackLevel[1][1][0], 515);
  EXPECT_EQ(linear->fMaskedAreaCount, 1u);
  ASSERT_EQ(n->CameraCalibration1().Rows(), 3u);
  // The diagonal holds a fixed ratio for the model over the file's own: 1.90625 / 2 = 0.953125 for
  // red and 1.4609375 / 1.25 = 1.16875 for blue.
  EXPECT_NEAR(n->CameraCalibration1()[0][0], 1.90625 / 2.0, 1e-4);
  EXPECT_NEAR(n->CameraCalibration1()[2][2], 1.4609375 / 1.25, 1e-4);
  ASSERT_TRUE(n->GetMosaicInfo());
  EXPECT_EQ(n->GetMosaicInfo()->fCFAPattern[0][0], 0);  // untagged, it starts on red

  // The bare model "DSC-" is an R1; without SR2 blacks the masked columns
  // give the level, and a zero red level (ratio 0) no calibration.
  r.model = "DSC-";
  // Only the first entry of each array changes; the other blacks stay 513 to 515 and the mosaic is
  // the same. The level checked below must therefore come from the samples.
  r.black[0] = 0;
  r.daylight[0] = 0;
  n = Read(kestrin_test::WriteSonySr2(r));
  ASSERT_TRUE(n);
  linear = n->GetLinearizationInfo();
  ASSERT_TRUE(linear);
  // The mean of random samples is seldom a whole number, while the negative stores the level in
  // steps of 1/256, so the comparison allows one step.
  EXPECT_NEAR(linear->fBlackLevel[0][0][0], Mean(r.mosaic, r.width, dng_int_rect(0, 3927, 2608, 3968)), kBlackStep);
  EXPECT_TRUE(n->CameraCalibration1().IsEmpty());
}

TEST(SonyRaw, TheR1sOwnPatternComesFirst) {
  // Through the engine's read, which names the body's model code.
  kestrin_test::ExpectTheFilesOwnPatternFirst(
      [](dng_host& host, dng_stream& stream, wz_info&) { return kestrin_test::ReadRawNegative(host, stream); },
      [](const std::string& cfa) {
        kestrin_test::SonySr2Recipe r;
        // Only the pattern differs from file to file, so zero samples will do, but the mosaic
        // still has to fill the frame the tags announce.
        r.mosaic.assign(size_t(r.width) * r.height, 0);
        r.cfa = cfa;
        return kestrin_test::WriteSonySr2(r);
      },
      "RGGB");
}

TEST(SonyRaw, A100WhiteByDepthIdentityCalibrationAndNoMeasuredBlack) {
  kestrin_test::SonySr2Recipe r;
  r.model = "DSLR-A100";
  r.width = 3888;
  r.mosaic = kestrin_test::SonyRandomMosaic(r.width, r.height);
  // Cutting the samples to 12 bits lets one mosaic serve both depths. It also keeps every sample
  // at or below 4095, so a white of 16383 in the 14-bit case can only come from the depth and not
  // from the data.
  for (uint16& v : r.mosaic) v &= 0xFFF;
  struct Case {
    uint32 bits, white;
  };
  // Each white is the largest code of its depth: 2^12 - 1 = 4095 and 2^14 - 1 = 16383.
  for (const Case& c : {Case{12, 4095}, Case{14, 16383}}) {
    r.bitsPerSample = c.bits;
    const std::unique_ptr<wz_negative> n = Read(kestrin_test::WriteSonySr2(r));
    ASSERT_TRUE(n);
    EXPECT_TRUE(dng_test::ImageSamples16(*n->Stage1Image()) == r.mosaic);
    EXPECT_EQ(n->WhiteLevel(), c.white) << c.bits;
    // No daylight levels at all: still diag(1, 1, 1).
    ASSERT_EQ(n->CameraCalibration1().Rows(), 3u);
    EXPECT_EQ(n->CameraCalibration1()[0][0], 1.0);
    EXPECT_EQ(n->CameraCalibration1()[0][1], 0.0);
    const real64* b = BlackLevels(*n);
    // No linearization info and a stored level of 0 both mean that nothing is subtracted, so
    // either passes. The masked area count below is treated the same way.
    EXPECT_TRUE(!b || *b == 0.0);
    EXPECT_EQ(n->GetLinearizationInfo() ? n->GetLinearizationInfo()->fMaskedAreaCount : 0u, 0u);
    EXPECT_EQ(n->DefaultCropSizeH(), dng_unsigned_rational(3872, 1));
  }
  // Rows missing at the end: end of file.
  r.mosaic.resize(r.mosaic.size() / 2);
  // Half the samples are 1304 of the 2608 rows, while the recipe's height still says 2608. The
  // reader runs out of data partway through the image, here with the 14 bits left over from the
  // last turn of the loop.
  EXPECT_EQ(DngErrorOf([&] { Read(kestrin_test::WriteSonySr2(r)); }), dng_error_end_of_file);
}

TEST(SonyRaw, EveryReaderTreatsABlockThatDoesNotDecipherAlike) {
  // Each file's block is enciphered with another key than the one it
  // names. The masked border's mean where the model has one, the bodies'
  // level where it has none; one warning, the same text from every reader.
  const uint16 level = 300;
  // A flat mosaic of 300 makes the mean of any masked area exactly 300, whichever columns the
  // reader takes. That value is unlike the recorded 512 to 515 and the fixed levels 128 and 512,
  // so the result tells which source was used.
  auto sr2 = [&](const char* model, uint32 width, uint32 bits) {
    kestrin_test::SonySr2Recipe r;
    r.model = model;
    r.width = width;
    r.bitsPerSample = bits;
    r.mosaic.assign(size_t(width) * r.height, level);
    const uint16 black[4] = {512, 513, 514, 515};
    std::copy_n(black, 4, r.black);
    // Flipping one bit guarantees that the two keys differ, whatever the recipe's default key is.
    r.storedKey = r.key ^ 0x00010000;
    return kestrin_test::WriteSonySr2(r);
  };
  auto f828 = [&](const char* model, uint32 width, uint32 height) {
    kestrin_test::SonyF828Recipe r;
    r.model = model;
    r.width = width;
    r.height = height;
    r.mosaic.assign(size_t(width) * height, level);
    r.privateData = true;
    r.storedKey = r.key ^ 0x00010000;
    return kestrin_test::WriteSonyF828(r);
  };
  kestrin_test::SonyArwRecipe arw;
  arw.sony = true;
  arw.model = "NEX-5";
  arw.modelID = 278;
  arw.width = 4608;
  arw.height = 3072;
  arw.compression = 32767;
  arw.bitsPerSample = 8;
  // One zero byte for each sample at 8 bits, 4608 x 3072 = 14155776 in all. The expected level of
  // 512 can't have been measured from data like this.
  arw.data = std::string(size_t(arw.width) * arw.height, '\0');
  const uint16 black[4] = {512, 513, 514, 515};
  std::copy_n(black, 4, arw.black);
  arw.storedKey = arw.key ^ 0x00010000;
  const uint32 crop[4] = {0, 0, arw.width, arw.height};
  std::copy_n(crop, 4, arw.crop);
  struct Case {
    const char* name;
    std::string bytes;
    real64 black;
  };
  // The A100's fixed level follows the depth: 128 at 12 bits is the same share of the range as 512
  // at 14 bits, since two more bits multiply by 4.
  const Case cases[] = {
      {"R1", sr2("DSC-R1", 3984, 16), level},           {"A100 12-bit", sr2("DSLR-A100", 3888, 12), 128},
      {"A100 14-bit", sr2("DSLR-A100", 3888, 14), 512}, {"F828", f828("DSC-F828", 3360, 2460), level},
      {"V3", f828("DSC-V3", 3168, 2324), level},        {"NEX-5", kestrin_test::WriteSonyArw(arw), 512},
  };
  std::string warning;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::unique_ptr<wz_negative> n;
    // A block that fails to decipher must not stop the read; it costs a warning, not an error.
    ASSERT_EQ(DngErrorOf([&] { n = Read(c.bytes); }), 0);
    ASSERT_TRUE(n);
    const real64* b = BlackLevels(*n);
    ASSERT_TRUE(b);
    const dng_linearization_info& linear = *n->GetLinearizationInfo();
    // Every cell of the repeat pattern is compared, not just the first. The recorded blacks begin
    // with 512 too, so for the NEX-5 and the 14-bit A100 it is the cells where 513 to 515 would
    // show that prove they were dropped.
    for (uint32 row = 0; row < linear.fBlackLevelRepeatRows; ++row)
      for (uint32 col = 0; col < linear.fBlackLevelRepeatCols; ++col)
        EXPECT_EQ(linear.fBlackLevel[row][col][0], c.black) << row << " " << col;
    ASSERT_EQ(n->Warnings().size(), 1u);
    // The first case supplies the text that the later ones are held to, so the order of the table
    // doesn't matter.
    if (warning.empty()) warning = n->Warnings()[0];
    EXPECT_EQ(n->Warnings()[0], warning);
  }
  EXPECT_NE(warning.find("black level"), std::string::npos);
}

TEST(SonyRaw, SizesAndModelsOutsideTheTablesAreNotTaken) {
  wz_host host;
  // Calls the two readers directly, since a refusal here is a null result. Parse, PostParse and
  // the private data's parse come first because the readers work from the info they fill. The F828
  // reader is tried only when the SR2 reader has declined. The host is captured by reference, so
  // the setting made after this lambda still holds for each call.
  auto take = [&](const std::string& bytes) {
    dng_stream stream(bytes.data(), uint32(bytes.size()));
    wz_info info;
    info.Parse(host, stream);
    info.PostParse(host);
    wz_parse_sony_private(host, stream, info);
    return ReadSonySR2Negative(host, stream, info) != nullptr || ReadSonyF828Negative(host, stream, info) != nullptr;
  };
  host.SetNeedsImage(false);
  kestrin_test::SonySr2Recipe r;
  r.height = 4;  // metadata only: the mosaic's size is in the tags
  r.mosaic.assign(size_t(r.width) * r.height, 0);
  EXPECT_FALSE(take(kestrin_test::WriteSonySr2(r)));  // an R1 of the wrong length
  r.height = 2608;
  r.mosaic.assign(size_t(r.width) * r.height, 0);
  // The same recipe at full height is accepted, which shows that the refusal above came from the
  // height alone.
  EXPECT_TRUE(take(kestrin_test::WriteSonySr2(r)));
  r.model = "DSLR-A100";  // the A100 is narrower
  EXPECT_FALSE(take(kestrin_test::WriteSonySr2(r)));
  r.model = "DSC-R2";
  EXPECT_FALSE(take(kestrin_test::WriteSonySr2(r)));
  kestrin_test::SonyF828Recipe f;
  f.mosaic.assign(size_t(f.width) * f.height, 0);
  f.model = "DSC-V3";  // the F828's size
  EXPECT_FALSE(take(kestrin_test::WriteSonyF828(f)));
}

TEST(SonyRaw, F828RowsAreOneKeyStream) {
  kestrin_test::SonyF828Recipe r;
  r.mosaic = kestrin_test::SonyRandomMosaic(r.width, r.height, 7);
  std::unique_ptr<wz_negative> n = Read(kestrin_test::WriteSonyF828(r));
  ASSERT_TRUE(n);
  ASSERT_TRUE(n->Stage1Image());
  EXPECT_TRUE(dng_test::ImageSamples16(*n->Stage1Image()) == r.mosaic);
  // These 48 columns start where the active area ends, at column 3293.
  const dng_int_rect masked(0, 3293, 2460, 3341);
  EXPECT_NEAR(BlackLevels(*n)[0], Mean(r.mosaic, r.width, masked), kBlackStep);
  EXPECT_EQ(n->WhiteLevel(), 16383u);
  EXPECT_EQ(n->GetLinearizationInfo()->fActiveArea, dng_int_rect(0, 5, 2460, 3293));
  const dng_mosaic_info* mosaic = n->GetMosaicInfo();
  ASSERT_TRUE(mosaic);
  // A Bayer mosaic gives its two greens one plane. Here the cells at (0, 1) and (1, 0) belong to
  // planes 3 and 1, so they must stay apart.
  EXPECT_EQ(mosaic->fColorPlanes, 4u);
  EXPECT_EQ(mosaic->fCFAPattern[0][1], mosaic->fCFAPlaneColor[3]);
  EXPECT_EQ(mosaic->fCFAPattern[1][0], mosaic->fCFAPlaneColor[1]);

  // Rows enciphered with the stream restarted each row: the first row is
  // the same, every later one is not what the camera stored.
  r.restartEachRow = true;
  n = Read(kestrin_test::WriteSonyF828(r));
  ASSERT_TRUE(n);
  const std::vector<uint16> got = dng_test::ImageSamples16(*n->Stage1Image());
  EXPECT_TRUE(std::equal(got.begin(), got.begin() + r.width, r.mosaic.begin()));
  // Row 1 stands for the later rows. The read itself succeeds, as a wrong key stream gives wrong
  // samples and no error.
  EXPECT_FALSE(std::equal(got.begin() + r.width, got.begin() + 2 * r.width, r.mosaic.begin() + r.width));
}

TEST(SonyRaw, V3AndTheF828sFailures) {
  kestrin_test::SonyF828Recipe r;
  r.model = "DSC-V3";
  r.width = 3168;
  r.height = 2324;
  r.mosaic = kestrin_test::SonyRandomMosaic(r.width, r.height, 8);
  const std::string bytes = kestrin_test::WriteSonyF828(r);
  std::unique_ptr<wz_negative> n = Read(bytes);
  ASSERT_TRUE(n);
  EXPECT_TRUE(dng_test::ImageSamples16(*n->Stage1Image()) == r.mosaic);
  EXPECT_EQ(n->GetMosaicInfo()->fCFAPattern[0][0], 0);  // phase 1 starts on red
  // The V3's masked columns lie on the left, 9 to 58, where the F828's lie on the right.
  EXPECT_NEAR(BlackLevels(*n)[0], Mean(r.mosaic, r.width, dng_int_rect(0, 9, 2324, 59)), kBlackStep);
  EXPECT_EQ(n->DefaultCropOriginH(), dng_unsigned_rational(21, 1));

  // Cut inside the rows: end of file. The offset in the maker note, as a
  // writer may put it, reads alike; an SRF2 that is SRF1 itself or lies
  // past the end is refused with its reason.
  const std::string cut = bytes.substr(0, bytes.size() / 2);
  EXPECT_EQ(DngErrorOf([&] { Read(cut); }), dng_error_end_of_file);
  struct Damage {
    const char* what;
    bool offsetInNote;
    uint32 srf2At;
    int32 error;
  };
  // The far offset is still positive as a signed 32-bit number, yet well past a file whose rows
  // take about 14.7 million bytes. Each variant starts from the good recipe, and its image is
  // compared only when no error is expected, because a failed read leaves the pointer null.
  for (const Damage& d :
       {Damage{"in the note", true, 164640, 0}, Damage{"SRF2 is SRF1", false, 164600, dng_error_bad_format},
        Damage{"SRF2 past the end", false, 0x7FFFFFF0, dng_error_end_of_file}}) {
    kestrin_test::SonyF828Recipe variant = r;
    variant.offsetInNote = d.offsetInNote;
    variant.srf2At = d.srf2At;
    std::unique_ptr<wz_negative> got;
    EXPECT_EQ(DngErrorOf([&] { got = Read(kestrin_test::WriteSonyF828(variant)); }), d.error) << d.what;
    if (d.error == 0) {
      EXPECT_TRUE(got && dng_test::ImageSamples16(*got->Stage1Image()) == r.mosaic) << d.what;
    }
  }
  // SRF2 under its own key stream alone, as no camera writes it, reads too.
  kestrin_test::SonyF828Recipe own = r;
  own.srf2UnderSrf1Stream = false;
  std::unique_ptr<wz_negative> fromOwn = Read(kestrin_test::WriteSonyF828(own));
  EXPECT_TRUE(fromOwn && dng_test::ImageSamples16(*fromOwn->Stage1Image()) == r.mosaic);
  // This changes the shared recipe itself, so it has to follow the variants copied from it.
  // Without the offset the reader declines with null and doesn't throw, which is why it is called
  // directly.
  r.rawDataOffset = false;
  const std::string without = kestrin_test::WriteSonyF828(r);
  wz_host host;
  host.SetNeedsImage(true);
  dng_stream stream(without.data(), uint32(without.size()));
  wz_info info;
  info.Parse(host, stream);
  info.PostParse(host);
  wz_parse_sony_private(host, stream, info);
  EXPECT_FALSE(ReadSonyF828Negative(host, stream, info));
}

}  // namespace
