// The Sony maker-note and private-data parse, its key stream, and ARW files
// read whole from what they carry, with no values set by hand.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "dng/files/dng_linearization_info.h"
#include "dng/files/dng_negative.h"
#include "dng/foundation/dng_image.h"
#include "dng/foundation/dng_stream.h"
#include "raw/formats/wz_sony_arw.h"
#include "raw/formats/wz_sony_decipher.h"
#include "raw/formats/wz_sony_private.h"
#include "raw/input/wz_host.h"
#include "raw/input/wz_negative.h"
#include "raw/input/wz_read_negative.h"
#include "raw/input/wz_shared.h"
#include "tests/dng/files/ReadImageTestSupport.h"
#include "tests/support/SonyA100Writer.h"
#include "tests/support/SonyArwWriter.h"
#include "tests/support/RawReaderRun.h"

namespace {

TEST(SonyDecipher, OneStreamAcrossCalls) {
  std::vector<uint32> words(300);
  for (uint32 i = 0; i < words.size(); ++i) words[i] = i * 0x01010101u;
  const std::vector<uint32> plain = words;
  std::vector<uint32> whole = words;
  wz_sony_decipher a, b;
  a.Init(0xC0FFEE);
  a.Apply(whole.data(), whole.size());
  // The key stream runs on from one call to the next: 7 + 293 words give
  // what 300 at once give, and applying it again from the start undoes it.
  b.Init(0xC0FFEE);
  b.Apply(words.data(), 7);
  b.Apply(words.data() + 7, 293);
  EXPECT_EQ(words, whole);
  EXPECT_NE(words, plain);
  b.Init(0xC0FFEE);
  b.Apply(words.data(), words.size());
  EXPECT_EQ(words, plain);
  // The stored bytes, four to a little-endian word, are the native words.
  std::vector<uint8> bytes(plain.size() * 4);
  std::memcpy(bytes.data(), plain.data(), bytes.size());
  b.Init(0xC0FFEE);
  b.ApplyBytes(bytes.data(), plain.size());
  EXPECT_EQ(std::memcmp(bytes.data(), whole.data(), bytes.size()), 0);
  // Another key, another stream.
  b.Init(0xC0FFEF);
  b.Apply(words.data(), words.size());
  EXPECT_NE(words, whole);
}

struct Parsed {
  std::unique_ptr<wz_info> info;
  wz_shared* shared = nullptr;
};

Parsed Parse(wz_host& host, const std::string& bytes) {
  Parsed p;
  p.info = std::make_unique<wz_info>();
  dng_stream stream(bytes.data(), uint32(bytes.size()));
  p.info->Parse(host, stream);
  p.info->PostParse(host);
  wz_parse_sony_private(host, stream, *p.info);
  p.shared = &p.info->Shared();
  return p;
}

kestrin_test::SonyArwRecipe TaggedRecipe() {
  kestrin_test::SonyArwRecipe r;
  r.sony = true;
  r.width = 64;
  r.height = 4;
  r.compression = 32767;
  r.bitsPerSample = 8;
  r.data = std::string(64 * 4, '\0');
  r.modelID = 278;  // NEX-5
  r.noiseReduction = 2;
  const uint16 black[4] = {512, 513, 514, 515}, daylight[3] = {2048, 1024, 1536},
               curve[4] = {8000, 10400, 12896, 14096};
  std::copy_n(black, 4, r.black);
  std::copy_n(daylight, 3, r.daylight);
  std::copy_n(curve, 4, r.curve);
  const uint32 crop[4] = {2, 3, 50, 1};
  std::copy_n(crop, 4, r.crop);
  return r;
}

TEST(SonyPrivate, FillsTheSharedRecord) {
  wz_host host;
  const Parsed p = Parse(host, kestrin_test::WriteSonyArw(TaggedRecipe()));
  const wz_shared& s = *p.shared;
  EXPECT_NE(s.fSonyPrivateOffset, 0u);
  EXPECT_EQ(s.fSonyPrivateVersion, 0x03000000u);
  EXPECT_EQ(s.fSonyModelID, 278u);
  EXPECT_EQ(s.fModelCode, 348);
  EXPECT_EQ(s.fSonyProcessingMode, 2u);
  EXPECT_EQ(s.fSonyRawKind, 2u);
  for (uint32 i = 0; i < 4; ++i) EXPECT_EQ(s.fMakerBlackLevel[i], 512.0 + i);
  EXPECT_EQ(s.fSonyRatio[0], 2.0);
  EXPECT_EQ(s.fSonyRatio[1], 1.5);
  // Offsets that join the five pieces of the curve: past each knot the
  // next piece goes on from where the last ended, at twice its slope.
  const uint16 curve[8] = {8000, 10400, 12896, 14096, 4000, 7200, 10048, 12072};
  for (uint32 i = 0; i < 8; ++i) EXPECT_EQ(s.fSonyCurve[i], curve[i]) << i;
  for (uint32 i = 0; i < 4; ++i)
    EXPECT_EQ(wz_sony_arw2_curve(s.fSonyCurve, curve[i] / 8 + 1) - wz_sony_arw2_curve(s.fSonyCurve, curve[i] / 8),
              4 << i)
        << i;
  EXPECT_EQ(s.fMakerCropRect, dng_int_rect(2, 3, 3, 53));
}

TEST(SonyPrivate, DataKindFromTheRawDirectory) {
  struct Case {
    uint32 bits;
    size_t bytes;
    uint32 kind;
  };
  wz_host host;
  // 64 x 4: one byte a sample is block data, a byte and a half packed
  // 12-bit, fewer 12-bit bytes the column coding, 16 bits unknown.
  for (const Case& c : {Case{8, 256, 2}, Case{12, 256, 2}, Case{12, 384, 1}, Case{12, 200, 3}, Case{16, 512, 0}}) {
    kestrin_test::SonyArwRecipe r = TaggedRecipe();
    r.bitsPerSample = c.bits;
    r.data = std::string(c.bytes, '\0');
    EXPECT_EQ(Parse(host, kestrin_test::WriteSonyArw(r)).shared->fSonyRawKind, c.kind) << c.bits << " " << c.bytes;
  }
  // No curve: block data reads through the straight piece.
  kestrin_test::SonyArwRecipe r = TaggedRecipe();
  r.curve[3] = 0;
  const Parsed p = Parse(host, kestrin_test::WriteSonyArw(r));
  EXPECT_EQ(wz_sony_arw2_curve(p.shared->fSonyCurve, 1000), 2000);
}

TEST(SonyPrivate, DamageLosesOnlyItsOwnValues) {
  wz_host host;
  const std::string good = kestrin_test::WriteSonyArw(TaggedRecipe());
  // The key entry of the private-data directory.
  const std::string keyEntry("\x21\x72\x04\x00\x01\x00\x00\x00", 8);
  const size_t key = good.find(keyEntry);
  ASSERT_NE(key, std::string::npos);

  // A block enciphered with another key (as a camera's own would read
  // here): the directory stands, its values are not taken.
  std::string other = good;
  other[key + 8] ^= 0x5A;
  Parsed p = Parse(host, other);
  EXPECT_NE(p.shared->fSonyPrivateOffset, 0u);
  EXPECT_EQ(p.shared->fMakerBlackLevel[0], 0.0);
  EXPECT_LT(p.shared->fSonyRatio[0], 0.0);
  EXPECT_EQ(p.shared->fModelCode, 348);

  // The block's length past the end of the file, then the private data
  // pointing past it: nothing of them, the maker note still read.
  std::string longBlock = good;
  const std::string sizeEntry("\x01\x72\x04\x00\x01\x00\x00\x00", 8);
  const size_t size = good.find(sizeEntry);
  ASSERT_NE(size, std::string::npos);
  longBlock[size + 11] = char(0x7F);
  p = Parse(host, longBlock);
  EXPECT_NE(p.shared->fSonyPrivateOffset, 0u);
  EXPECT_EQ(p.shared->fMakerBlackLevel[0], 0.0);
  std::string pointer = good;
  const size_t tag = good.find(std::string("\x34\xC6\x01\x00\x04\x00\x00\x00", 8));
  ASSERT_NE(tag, std::string::npos);
  pointer[tag + 11] = char(0x7F);
  p = Parse(host, pointer);
  EXPECT_EQ(p.shared->fSonyPrivateOffset, 0u);
  EXPECT_EQ(p.shared->fSonyPrivateVersion, 0x03000000u);

  // The A100's container is not SR2 private data; another make is not read.
  kestrin_test::SonyA100Recipe a100;
  a100.headerOnly = true;
  EXPECT_EQ(Parse(host, kestrin_test::WriteSonyA100(a100)).shared->fSonyPrivateOffset, 0u);
  std::string make = good;
  make.replace(make.find("SONY"), 4, "SUNY");
  EXPECT_EQ(Parse(host, make).shared->fSonyPrivateOffset, 0u);
  // Nor is a DNG (the orientation entry turned into a DNG version).
  std::string dng = good;
  const std::string orientation("\x12\x01\x03\x00\x01\x00\x00\x00\x01\x00\x00\x00", 12);
  const size_t entry = dng.find(orientation);
  ASSERT_NE(entry, std::string::npos);
  dng.replace(entry, 12, std::string("\x12\xC6\x01\x00\x04\x00\x00\x00\x01\x04\x00\x00", 12));
  p = Parse(host, dng);
  ASSERT_NE(p.shared->fDNGVersion, 0u);
  EXPECT_EQ(p.shared->fSonyPrivateOffset, 0u);
  EXPECT_EQ(p.shared->fModelCode, 362);
}

TEST(SonyPrivate, WrittenArwReadsFromItsOwnTags) {
  // A DSLR-A200 file of block data, read as the engine reads any file.
  kestrin_test::SonyArwRecipe r = TaggedRecipe();
  r.width = 3880;
  r.height = 2600;
  r.model = "DSLR-A200";
  r.modelID = 259;
  r.crop[2] = 0;
  r.exifHeight = 2592;
  r.iso = 1600;
  std::vector<uint16> samples;
  r.data = kestrin_test::SonyArw2Data(r.width, r.height, samples);
  const std::string bytes = kestrin_test::WriteSonyArw(r);
  wz_host host;
  host.SetNeedsImage(true);
  dng_stream stream(bytes.data(), uint32(bytes.size()));
  const std::unique_ptr<wz_negative> n = kestrin_test::ReadRawNegative(host, stream);
  ASSERT_TRUE(n);
  ASSERT_TRUE(n->Stage1Image());
  const uint16 curve[8] = {8000, 10400, 12896, 14096, 4000, 7200, 10048, 12072};
  const std::vector<uint16> got = dng_test::ImageSamples16(*n->Stage1Image());
  size_t wrong = 0;
  for (size_t i = 0; i < got.size(); ++i) wrong += got[i] != wz_sony_arw2_curve(curve, samples[i]);
  EXPECT_EQ(wrong, 0u);
  EXPECT_EQ(n->WhiteLevel(), 16383u);
  EXPECT_EQ(n->DefaultCropSizeH(), dng_unsigned_rational(3872, 1));
  const dng_linearization_info* linear = n->GetLinearizationInfo();
  ASSERT_TRUE(linear);
  EXPECT_EQ(linear->fBlackLevel[0][0][0], 512);
  EXPECT_EQ(linear->fBlackLevel[1][1][0], 515);
  // Daylight ratios 2.0 and 1.5 against the A200's numerators.
  ASSERT_EQ(n->CameraCalibration1().Rows(), 3u);
  EXPECT_NEAR(n->CameraCalibration1()[0][0], 1.7109375 / 2.0, 1e-4);
  EXPECT_NEAR(n->CameraCalibration1()[2][2], 1.69921875 / 1.5, 1e-4);
  EXPECT_EQ(n->NoiseReductionApplied(), dng_unsigned_rational(1, 1));
}

TEST(SonyPrivate, ABlockThatDoesNotDecipherGivesTheModelsBlackAndAWarning) {
  // Block data (14-bit after the curve) and packed 12-bit data, each with
  // a block enciphered under another key than the file names; under its
  // own key the block gives its levels and no warning.
  struct Case {
    uint32 kind;  // 2 blocks, 1 packed
    bool otherKey;
    real64 black;
  };
  for (const Case& c : {Case{2, true, 512}, Case{1, true, 128}, Case{2, false, 512}, Case{1, false, 128}}) {
    SCOPED_TRACE(testing::Message() << c.kind << " " << c.otherKey);
    kestrin_test::SonyArwRecipe r = TaggedRecipe();
    r.width = 4608;
    r.height = 3072;
    r.crop[0] = r.crop[1] = 0;
    r.crop[2] = r.width;
    r.crop[3] = r.height;
    if (c.kind == 1) {
      r.blackTag = 0x7310;  // as the 12-bit bodies write it: four times the data's levels
      r.compression = 1;
      r.bitsPerSample = 12;
      r.data = std::string(size_t(r.width) * r.height * 3 / 2, '\0');
    } else {
      r.data = std::string(size_t(r.width) * r.height, '\0');
    }
    if (c.otherKey) r.storedKey = r.key ^ 0x00010000;
    const std::string bytes = kestrin_test::WriteSonyArw(r);
    wz_host host;
    dng_stream stream(bytes.data(), uint32(bytes.size()));
    std::unique_ptr<wz_negative> n;
    ASSERT_EQ(DngErrorOf([&] { n = kestrin_test::ReadRawNegative(host, stream); }), 0);
    ASSERT_TRUE(n && n->GetLinearizationInfo());
    // The written levels are 512..515 (the first of each row's pair for
    // phase 1); the model's are one level.
    EXPECT_EQ(n->GetLinearizationInfo()->fBlackLevel[0][0][0], c.black);
    if (c.otherKey) {
      for (uint32 i = 0; i < 4; ++i) EXPECT_EQ(n->GetLinearizationInfo()->fBlackLevel[i / 2][i % 2][0], c.black) << i;
      ASSERT_EQ(n->Warnings().size(), 1u);
      EXPECT_NE(n->Warnings()[0].find("black"), std::string::npos);
    } else {
      EXPECT_TRUE(n->Warnings().empty());
    }
  }
}

TEST(SonyPrivate, NoiseReductionAppliedByBodyModeAndISO) {
  struct Case {
    const char* model;
    uint32 modelID, width, height, iso;
    int32 mode;
    dng_unsigned_rational applied;
  };
  const dng_unsigned_rational none(0, 0);
  wz_host host;
  host.SetNeedsImage(false);
  for (const Case& c :
       {Case{"DSLR-A200", 259, 3880, 2600, 1600, 2, {1, 1}}, Case{"DSLR-A200", 259, 3880, 2600, 1600, 0, {0, 1}},
        Case{"DSLR-A200", 259, 3880, 2600, 1600, 1, none}, Case{"DSLR-A200", 259, 3880, 2600, 800, 2, none},
        Case{"DSLR-A700", 258, 4288, 2856, 3200, 0, {1, 1}}, Case{"DSLR-A900", 257, 6080, 4048, 1600, 3, {1, 1}},
        Case{"DSLR-A900", 257, 6080, 4048, 1600, 0, {0, 1}}, Case{"DSLR-A580", 283, 4928, 3280, 1600, 2, none},
        Case{"NEX-5", 278, 4608, 3072, 1600, 2, none}}) {
    kestrin_test::SonyArwRecipe r = TaggedRecipe();
    r.model = c.model;
    r.modelID = c.modelID;
    r.width = c.width;
    r.height = c.height;
    r.iso = c.iso;
    r.noiseReduction = c.mode;
    r.crop[0] = r.crop[1] = 0;
    r.crop[2] = c.width;
    r.crop[3] = c.height;
    r.data = std::string(size_t(c.width) * c.height, '\0');
    const std::string bytes = kestrin_test::WriteSonyArw(r);
    dng_stream stream(bytes.data(), uint32(bytes.size()));
    const std::unique_ptr<wz_negative> n = kestrin_test::ReadRawNegative(host, stream);
    ASSERT_TRUE(n) << c.model;
    EXPECT_EQ(n->NoiseReductionApplied(), c.applied) << c.model << " mode " << c.mode << " ISO " << c.iso;
  }
}

}  // namespace
