// The Sony ARW reader and its two sample packings, on blocks and on written
// files.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "dng/files/dng_linearization_info.h"
#include "dng/files/dng_negative.h"
#include "dng/foundation/dng_exception.h"
#include "dng/foundation/dng_image.h"
#include "dng/foundation/dng_pixel_buffer.h"
#include "dng/foundation/dng_stream.h"
#include "raw/formats/wz_sony_arw.h"
#include "raw/input/wz_host.h"
#include "raw/input/wz_negative.h"
#include "raw/input/wz_read_negative.h"
#include "raw/input/wz_shared.h"
#include "tests/dng/files/ReadImageTestSupport.h"
#include "tests/support/ErrorCode.h"
#include "tests/support/SonyA100Writer.h"
#include "tests/support/SonyArwWriter.h"

namespace {

TEST(SonyArw, BlocksAndTheirSpread) {
  // Spread 300 scales the steps by 4; the maximum and minimum stand at
  // their positions, the steps fill the others in order.
  uint32 steps[14];
  for (uint32 i = 0; i < 14; ++i) steps[i] = i * 9;
  uint16 out[16];
  wz_sony_arw2_block(reinterpret_cast<const uint8*>(kestrin_test::SonyArw2Block(400, 100, 3, 0, steps).data()), out);
  EXPECT_EQ(out[0], 100);
  EXPECT_EQ(out[3], 400);
  EXPECT_EQ(out[1], 100);       // step 0
  EXPECT_EQ(out[2], 100 + 36);  // step 9, times 4
  EXPECT_EQ(out[4], 100 + 72);
  EXPECT_EQ(out[15], 100 + 13 * 9 * 4);
  // Steps above 2047 stop there; spread 1500 shifts by 4.
  steps[0] = 127;
  wz_sony_arw2_block(reinterpret_cast<const uint8*>(kestrin_test::SonyArw2Block(1900, 400, 15, 14, steps).data()), out);
  EXPECT_EQ(out[0], 2047);
  EXPECT_EQ(out[1], 400 + (9 << 4));
  // Coinciding positions: fourteen steps for fifteen places, the last one
  // takes the minimum, never what the buffer held.
  for (uint32 i = 0; i < 14; ++i) steps[i] = 1;
  for (uint16& v : out) v = 0xBEEF;
  wz_sony_arw2_block(reinterpret_cast<const uint8*>(kestrin_test::SonyArw2Block(120, 20, 5, 5, steps).data()), out);
  EXPECT_EQ(out[5], 20);
  EXPECT_EQ(out[15], 20);
  for (uint32 i = 0; i < 15; ++i)
    if (i != 5) {
      EXPECT_EQ(out[i], 21) << i;
    }
}

TEST(SonyArw, ToneCurve) {
  const uint16 curve[8] = {800, 1600, 3200, 6400, 100, 200, 300, 400};
  struct Case {
    uint32 value;
    uint16 expected;
  };
  // m = 8v through the five pieces; negative differences give 0, the top
  // piece saturates at 0x3FFF.
  for (const Case& c :
       {Case{100, 200}, Case{150, 550}, Case{300, 2200}, Case{500, 7400}, Case{2047, 0x3FFF}, Case{0, 0}}) {
    EXPECT_EQ(wz_sony_arw2_curve(curve, c.value), c.expected) << c.value;
  }
  const uint16 steep[8] = {0, 0, 0, 0, 0, 0, 0, 65535};
  EXPECT_EQ(wz_sony_arw2_curve(steep, 10), 0);
}

TEST(SonyArw, PackingsOfSmallImages) {
  // An odd width: the last pair's second sample is dropped; a short stream
  // is end of file before anything is read.
  wz_host host;
  const uint32 width = 37, height = 5;
  std::vector<uint16> mosaic(width * height);
  for (size_t i = 0; i < mosaic.size(); ++i) mosaic[i] = uint16((i * 2654435761u) >> 20 & 0xFFF);
  std::unique_ptr<dng_image> image = host.MakeImage(dng_int_rect(0, 0, height, width), 1, ttShort);
  for (const bool mostSignificantFirst : {false, true}) {
    SCOPED_TRACE(mostSignificantFirst);
    const std::string packed = kestrin_test::SonyPacked12(mosaic, width, height, mostSignificantFirst);
    dng_stream stream(packed.data(), uint32(packed.size()));
    wz_read_sony_packed12(*image, host, stream, mostSignificantFirst);
    EXPECT_EQ(dng_test::ImageSamples16(*image), mosaic);
    dng_stream cut(packed.data(), uint32(packed.size() - 1));
    EXPECT_EQ(DngErrorOf([&] { wz_read_sony_packed12(*image, host, cut, mostSignificantFirst); }),
              dng_error_end_of_file);
  }
  std::vector<uint16> samples;
  const std::string blocks = kestrin_test::SonyArw2Data(width, height, samples);
  wz_shared shared;
  const uint16 linear[8] = {0, 0, 0xFFFF, 0xFFFF, 0, 0, 0, 0};  // m - 0: eight times the sample
  std::copy_n(linear, 8, shared.fSonyCurve);
  dng_stream stream(blocks.data(), uint32(blocks.size()));
  wz_read_sony_arw2(shared, *image, host, stream);
  const std::vector<uint16> got = dng_test::ImageSamples16(*image);
  for (size_t i = 0; i < got.size(); ++i) ASSERT_EQ(got[i], std::min(samples[i] * 8, 0x3FFF)) << i;
  dng_stream cut(blocks.data(), uint32(blocks.size() - 1));
  EXPECT_EQ(DngErrorOf([&] { wz_read_sony_arw2(shared, *image, host, cut); }), dng_error_end_of_file);
}

// A written file read by the ARW reader with the private-data values the
// maker-note parser would give.
struct ArwRead {
  int32 code = 332;
  uint32 kind = 2;
  uint32 exifHeight = 0, exifWidth = 0;
  real64 ratios[2] = {-1, -1};
  real64 blacks[4] = {0, 0, 0, 0};
  bool image = true;
  dng_int_rect makerCrop;
};

std::unique_ptr<wz_negative> ReadArw(wz_host& host, const std::string& bytes, const ArwRead& how) {
  dng_stream stream(bytes.data(), uint32(bytes.size()));
  wz_info info;
  info.Parse(host, stream);
  info.PostParse(host);
  wz_shared& shared = info.Shared();
  shared.fModelCode = how.code;
  shared.fSonyPrivateOffset = 8;
  shared.fSonyPrivateVersion = 0x03000000;
  shared.fSonyRawKind = how.kind;
  const uint16 linear[8] = {0, 0, 0xFFFF, 0xFFFF, 0, 0, 0, 0};
  std::copy_n(linear, 8, shared.fSonyCurve);
  std::copy_n(how.ratios, 2, shared.fSonyRatio);
  std::copy_n(how.blacks, 4, shared.fMakerBlackLevel);
  shared.fMakerCropRect = how.makerCrop;
  if (info.fExif) {
    info.fExif->fPixelYDimension = how.exifHeight;
    info.fExif->fPixelXDimension = how.exifWidth;
  }
  host.SetNeedsImage(how.image);
  return ReadSonyARWNegative(host, stream, info);
}

TEST(SonyArw, WrittenBlockFileReadsToItsMosaic) {
  kestrin_test::SonyArwRecipe r;
  std::vector<uint16> samples;
  r.data = kestrin_test::SonyArw2Data(r.width, r.height, samples);
  const std::string bytes = kestrin_test::WriteSonyArw(r);
  wz_host host;
  ArwRead how;
  how.blacks[0] = 512;
  how.blacks[1] = 513;
  how.blacks[2] = 514;
  how.blacks[3] = 20000;  // beyond the sample range: held at 0x3FFF
  const std::unique_ptr<wz_negative> n = ReadArw(host, bytes, how);
  ASSERT_TRUE(n);
  ASSERT_TRUE(n->Stage1Image());
  const std::vector<uint16> got = dng_test::ImageSamples16(*n->Stage1Image());
  size_t wrong = 0;
  for (size_t i = 0; i < got.size(); ++i) wrong += got[i] != std::min(samples[i] * 8, 0x3FFF);
  EXPECT_EQ(wrong, 0u);
  EXPECT_EQ(n->WhiteLevel(), 16383u);
  EXPECT_EQ(n->DefaultCropSizeH(), dng_unsigned_rational(3872, 1));
  EXPECT_EQ(n->DefaultCropOriginH(), dng_unsigned_rational(3, 1));
  const dng_linearization_info* linear = n->GetLinearizationInfo();
  ASSERT_TRUE(linear);
  EXPECT_EQ(linear->fBlackLevel[0][0][0], 512);
  EXPECT_EQ(linear->fBlackLevel[0][1][0], 513);
  EXPECT_EQ(linear->fBlackLevel[1][1][0], 16383);

  // An unknown data kind is bad data; a file cut inside the data, end of file.
  how.kind = 4;
  EXPECT_EQ(DngErrorOf([&] { ReadArw(host, bytes, how); }), dng_error_bad_format);
  how.kind = 2;
  const std::string cut = bytes.substr(0, bytes.size() / 2);
  EXPECT_EQ(DngErrorOf([&] { ReadArw(host, cut, how); }), dng_error_end_of_file);
}

TEST(SonyArw, CropsAndCalibrationByModel) {
  wz_host host;
  struct Case {
    const char* model;
    int32 code;
    uint32 width, height, exifHeight;
    uint32 cropW, cropH, left, top;
  };
  for (const Case& c : {Case{"DSLR-A700", 331, 4288, 2856, 2404, 4272, 2400, 4, 228},
                        Case{"DSLR-A700", 331, 4288, 2856, 2848, 4272, 2848, 4, 4},
                        Case{"DSLR-A900", 336, 4032, 2672, 0, 3984, 2656, 12, 8},
                        Case{"DSLR-A900", 336, 6080, 4048, 0, 6048, 4032, 12, 8}}) {
    kestrin_test::SonyArwRecipe r;
    r.model = c.model;
    r.width = c.width;
    r.height = c.height;
    ArwRead how;
    how.code = c.code;
    how.exifHeight = c.exifHeight;
    how.image = false;
    const std::unique_ptr<wz_negative> n = ReadArw(host, kestrin_test::WriteSonyArw(r), how);
    ASSERT_TRUE(n) << c.model;
    EXPECT_EQ(n->DefaultCropSizeH(), dng_unsigned_rational(c.cropW, 1)) << c.model;
    EXPECT_EQ(n->DefaultCropSizeV(), dng_unsigned_rational(c.cropH, 1)) << c.model;
    EXPECT_EQ(n->DefaultCropOriginH(), dng_unsigned_rational(c.left, 1)) << c.model;
    EXPECT_EQ(n->DefaultCropOriginV(), dng_unsigned_rational(c.top, 1)) << c.model;
  }
  // A size the model does not have, or another private-data version: not
  // this reader's file.
  kestrin_test::SonyArwRecipe r;
  r.width = 3000;
  ArwRead how;
  how.image = false;
  EXPECT_FALSE(ReadArw(host, kestrin_test::WriteSonyArw(r), how));

  // Calibration from the ratios, only in [0.8, 1.25]: red ratio 2.0 on an
  // A700 gives 1.12890625; 1.5 gives 1.505 and nothing. The strip is
  // packed 12-bit, read to its end.
  r.model = "DSLR-A700";
  r.width = 4288;
  r.height = 2856;
  r.data = std::string(size_t(r.width / 2) * 3 * r.height, '\0');
  const std::string bytes = kestrin_test::WriteSonyArw(r);
  how.code = 331;
  how.kind = 1;
  how.image = true;
  how.ratios[0] = 2.0;
  how.ratios[1] = 1.3;
  std::unique_ptr<wz_negative> n = ReadArw(host, bytes, how);
  ASSERT_TRUE(n);
  ASSERT_EQ(n->CameraCalibration1().Rows(), 3u);
  // The engine keeps calibration to four places.
  EXPECT_NEAR(n->CameraCalibration1()[0][0], 1.12890625, 1e-4);
  EXPECT_NEAR(n->CameraCalibration1()[2][2], 1.41015625 / 1.3, 1e-4);
  EXPECT_EQ(n->WhiteLevel(), 4095u);
  how.ratios[0] = 1.5;
  n = ReadArw(host, bytes, how);
  ASSERT_TRUE(n);
  EXPECT_TRUE(n->CameraCalibration1().IsEmpty());
}

TEST(SonyArw, MakerRectangleCropsOfTheLaterBodies) {
  wz_host host;
  auto read = [&](const char* model, int32 code, uint32 width, uint32 height, ArwRead how) {
    kestrin_test::SonyArwRecipe r;
    r.model = model;
    r.width = width;
    r.height = height;
    how.code = code;
    how.image = false;
    return ReadArw(host, kestrin_test::WriteSonyArw(r), how);
  };
  // A NEX-5 in 16:9: the reference height centred in the rectangle.
  ArwRead how;
  how.makerCrop = dng_int_rect(8, 8, 3064, 4600);
  how.exifHeight = 2576;
  std::unique_ptr<wz_negative> n = read("NEX-5", 348, 4608, 3072, how);
  ASSERT_TRUE(n);
  EXPECT_EQ(n->DefaultCropSizeV(), dng_unsigned_rational(2576, 1));
  EXPECT_EQ(n->DefaultCropOriginV(), dng_unsigned_rational(8 + 240, 1));
  EXPECT_EQ(n->DefaultCropSizeH(), dng_unsigned_rational(4592, 1));
  // The RX100: the whole rectangle, the EXIF size as a centred user crop.
  how.makerCrop = dng_int_rect(0, 10, 3672, 5500);
  how.exifWidth = 5472;
  how.exifHeight = 3648;
  n = read("DSC-RX100", 361, 5504, 3672, how);
  ASSERT_TRUE(n);
  EXPECT_EQ(n->DefaultCropSizeH(), dng_unsigned_rational(5490, 1));
  EXPECT_EQ(n->DefaultCropOriginH(), dng_unsigned_rational(10, 1));
  EXPECT_EQ(n->DefaultUserCropT(), dng_unsigned_rational(12, 3672));
  EXPECT_EQ(n->DefaultUserCropL(), dng_unsigned_rational(9, 5490));
  // A rectangle past the image, an empty one or an EXIF size above it: not
  // read.
  for (const dng_int_rect& bad : {dng_int_rect(0, 0, 3673, 5504), dng_int_rect(), dng_int_rect(0, 0, 3000, 5000)}) {
    how.makerCrop = bad;
    EXPECT_FALSE(read("DSC-RX100", 361, 5504, 3672, how));
  }
}

TEST(SonyArw, ColumnCodedFileLosesItsEdgeColumns) {
  // Kind 3 of a 3880-wide body: the first and last columns go, so each
  // row's two blacks trade places.
  kestrin_test::SonyA100Recipe a100;
  a100.mosaic = kestrin_test::SonyA100SampleMosaic();
  a100.leading.clear();
  kestrin_test::SonyArwRecipe r;
  r.data = kestrin_test::SonyA100RawData(a100);
  wz_host host;
  ArwRead how;
  how.kind = 3;
  const real64 blacks[4] = {100, 200, 300, 400};
  std::copy_n(blacks, 4, how.blacks);
  const std::unique_ptr<wz_negative> n = ReadArw(host, kestrin_test::WriteSonyArw(r), how);
  ASSERT_TRUE(n);
  ASSERT_EQ(n->Stage1Image()->Bounds(), dng_int_rect(0, 0, 2600, 3878));
  const std::vector<uint16> got = dng_test::ImageSamples16(*n->Stage1Image());
  size_t wrong = 0;
  for (size_t row = 0; row < 2600; ++row)
    for (size_t col = 0; col < 3878; ++col) wrong += got[row * 3878 + col] != a100.mosaic[row * 3880 + col + 1];
  EXPECT_EQ(wrong, 0u);
  const dng_linearization_info* linear = n->GetLinearizationInfo();
  ASSERT_TRUE(linear);
  EXPECT_EQ(linear->fBlackLevel[0][0][0], 200);
  EXPECT_EQ(linear->fBlackLevel[0][1][0], 100);
  EXPECT_EQ(linear->fBlackLevel[1][0][0], 400);
  EXPECT_EQ(linear->fBlackLevel[1][1][0], 300);
  EXPECT_EQ(n->WhiteLevel(), 4095u);
  // A body of another size claiming this kind: bad data.
  kestrin_test::SonyArwRecipe other;
  other.model = "DSLR-A700";
  other.width = 4288;
  other.height = 2856;
  how.code = 331;
  EXPECT_EQ(DngErrorOf([&] { ReadArw(host, kestrin_test::WriteSonyArw(other), how); }), dng_error_bad_format);
}

}  // namespace
