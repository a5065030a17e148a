// X3F files opened as negatives: the script-made file through ReadNegative,
// its previews, the monochrome form and the colour block the negative cache
// keeps.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "dng/files/dng_exif.h"
#include "dng/foundation/dng_camera_profile.h"
#include "dng/foundation/dng_exception.h"
#include "dng/foundation/dng_file_stream.h"
#include "dng/foundation/dng_image.h"
#include "dng/foundation/dng_memory.h"
#include "dng/foundation/dng_tag_types.h"
#include "raw/input/wz_host.h"
#include "raw/input/wz_negative.h"
#include "raw/input/wz_read_negative.h"
#include "raw/input/wz_x3f.h"
#include "raw/input/wz_params.h"
#include "raw/pipe/wz_render_image.h"
#include "tests/dng/files/ReadImageTestSupport.h"
#include "tests/support/ErrorCode.h"
#include "tests/support/RunProgram.h"
#include "tests/support/TempFolder.h"

namespace x3_f_read_peer_test {

namespace {

using kestrin_test::RunProgram;
using kestrin_test::Slurp;

const std::string kGenerator = KESTRIN_SOURCE_DIR "/tests/data/raw/input/make_x3f.py";

// Runs the generator script once for the suite and shares its folder among the tests. The tests
// read the fixture and the expected sections from there and put exiftool's output beside them, so
// output names must not clash with the script's files.
class X3FRead : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    sDir = new kestrin_test::TempFolder("kestrin-x3f-read");
    ASSERT_EQ(RunProgram({kestrin_test::kSystemPython, kGenerator, sDir->Path().string()}), 0);
  }
  static void TearDownTestSuite() {
    delete sDir;
    sDir = nullptr;
  }
  static std::string Path() { return *sDir / "fixture.x3f"; }
  static std::string Expected(int section) { return Slurp(*sDir / ("section" + std::to_string(section) + ".bin")); }

  // A pointer rather than an object, so that the folder is made and released with the suite and
  // not at program start and exit. Path and Expected may be called only in between.
  static kestrin_test::TempFolder* sDir;
};
kestrin_test::TempFolder* X3FRead::sDir = nullptr;

// Reads the bytes as 16-bit samples in the machine's own byte order: four bytes give two samples,
// and an odd last byte is dropped. Copying avoids reading through a misaligned pointer.
std::vector<int16> AsSigned(const std::string& bytes) {
  std::vector<int16> out(bytes.size() / 2);
  std::memcpy(out.data(), bytes.data(), out.size() * 2);
  return out;
}

TEST_F(X3FRead, OpensWithUncalibratedColourAndMatchesExiftool) {
  ASSERT_EQ(RunProgram({"exiftool", "-s3", "-Make", "-Model", Path()}, *sDir / "names.txt"), 0);
  EXPECT_EQ(Slurp(*sDir / "names.txt"), "SIGMA\nSIGMA SD14\n");

  wz_host host;
  dng_file_stream stream(Path().c_str());
  // Without the kit the raw data is refused.
  EXPECT_EQ(DngErrorOf([&] { ReadNegative(host, stream); }), dng_error_bad_format);

  host.SetAllowsUncalibratedX3FColour(true);
  std::unique_ptr<wz_negative> negative;
  // The same stream is used again after the refused read, so ReadNegative must not depend on where
  // that attempt left it.
  ASSERT_EQ(DngErrorOf([&] { negative = ReadNegative(host, stream); }), 0);
  EXPECT_STREQ(negative->ModelName().Get(), "SIGMA SD14");
  EXPECT_STREQ(negative->ExifMake().Get(), "SIGMA");
  EXPECT_EQ(negative->ColorChannels(), 3u);
  EXPECT_EQ(negative->BaselineExposure(), 1.25);
  EXPECT_EQ(negative->Metadata().BaseOrientation(), dng_orientation::FromCode(1));  // 90 degrees
  EXPECT_EQ(negative->DefaultCropSizeH().AsReal64(), 66.0);
  EXPECT_EQ(negative->DefaultCropSizeV().AsReal64(), 64.0);

  // The first raw section (type 5) less its black offset, whole as its area.
  std::vector<int16> expected = AsSigned(Expected(3));
  // Changes the samples in place and returns the white level that goes with them, so it has to run
  // before the pixels are compared.
  const uint32 white = wz_x3f_remove_black_offset(expected);
  EXPECT_EQ(negative->WhiteLevel(0), white);
  ASSERT_NE(negative->Stage3Image(), nullptr);
  EXPECT_EQ(negative->Stage3Image()->Bounds(), dng_int_rect(0, 0, 64, 66));
  const std::string stage3 = dng_test::ImageBytes(*negative->Stage3Image());
  // Equal sizes must be certain first, because memcmp below reads stage3.size() bytes from both
  // buffers.
  ASSERT_EQ(stage3.size(), expected.size() * 2);
  EXPECT_EQ(std::memcmp(stage3.data(), expected.data(), stage3.size()), 0);

  // Identity kit results: the ProPhoto matrix, kept for the cache as nine
  // big-endian doubles.
  ASSERT_EQ(negative->CameraProfileCount(), 1u);
  const dng_matrix& matrix = negative->CameraProfileByIndex(0).ColorMatrix1();
  ASSERT_NE(negative->PrivateData(), nullptr);
  // Nine doubles of eight bytes each.
  EXPECT_EQ(negative->PrivateData()->LogicalSize(), 72u);
  EXPECT_EQ(dng_matrix(wz_x3f_colour_from_block(*negative->PrivateData())), matrix);
  EXPECT_EQ(negative->CameraNeutral(), dng_vector_3(1.0, 1.0, 1.0));
}

// A preview read should end with the picture that suits the requested size and not go on to the
// raw image. The three cases pick each preview section once.
TEST_F(X3FRead, PreviewsServeAPreviewRead) {
  // preferred size, maximum size, then which section's preview is taken
  const struct {
    uint32 preferred, maximum;
    int section;
  } cases[] = {{24, 30, 2}, {66, 70, 1}, {8, 8, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.section);
    wz_host host;
    host.SetForPreview(true);
    host.SetPreferredSize(c.preferred);
    host.SetMaximumSize(c.maximum);
    host.SetKeepCompressedYCbCrPreview(true);
    dng_file_stream stream(Path().c_str());
    std::unique_ptr<wz_negative> negative;
    ASSERT_EQ(DngErrorOf([&] { negative = ReadNegative(host, stream); }), 0);
    // No stage-3 image means the raw data was not developed. The host has not been told to allow
    // uncalibrated colour either, which the raw data needs to open.
    EXPECT_EQ(negative->Stage3Image(), nullptr);
    // Section 2 is the JPEG, kept compressed and byte for byte in AuxObjectA because the host asks
    // for that. The other two arrive decoded in AuxObjectB.
    if (c.section == 2) {
      ASSERT_EQ(RunProgram({"exiftool", "-b", "-PreviewImage", Path()}, *sDir / "preview.jpg"), 0);
      ASSERT_NE(negative->AuxObjectA(), nullptr);
      const dng_memory_block& kept = *negative->AuxObjectA();
      EXPECT_EQ(std::string(kept.Buffer_T<char>(), kept.LogicalSize()), Slurp(*sDir / "preview.jpg"));
    } else {
      ASSERT_NE(negative->AuxObjectB(), nullptr);
      EXPECT_EQ(dng_test::ImageBytes(*negative->AuxObjectB()), Expected(c.section));
    }
  }
}

// Edits copies of one parsed header and checks what each value does to the negative, so no
// separate file is needed for each case.
TEST_F(X3FRead, HeaderValuesShapeTheNegative) {
  wz_host host;
  host.SetNeedsImage(false);
  dng_file_stream stream(Path().c_str());
  const wz_x3f_file parsed = wz_parse_x3f(stream);
  // Names the last row and column, so it covers 64 rows and 66 columns.
  EXPECT_EQ(parsed.area, dng_int_rect(0, 0, 63, 65));
  ASSERT_EQ(parsed.properties.size(), 3u);
  EXPECT_EQ(parsed.properties[2].name, "ISO");

  // Orientation counts quarter turns, so 180 gives 2 and 270 gives 3, while 45 is no quarter turn
  // and gives 0. The scales are the stated size over the raw size of 66 x 64: 99 / 66 is 1.5 and
  // 128 / 64 is 2.
  const struct {
    uint32 rotation, width, height;
    uint32 orientation;
    real64 scaleH, scaleV;
  } cases[] = {
      {0, 66, 64, 0, 1, 1},    {180, 132, 128, 2, 2, 2}, {270, 66, 64, 3, 1, 1},
      {45, 66, 64, 0, 1, 1},   {0, 64, 128, 0, 1, 1},  // a preferred side of 64 is not a size
      {0, 99, 128, 0, 1.5, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.rotation << " " << c.width << " x " << c.height);
    wz_x3f_file file = parsed;
    file.rotation = c.rotation;
    file.width = c.width;
    file.height = c.height;
    const std::unique_ptr<wz_negative> negative = wz_read_x3f(host, stream, file, false);
    ASSERT_NE(negative, nullptr);
    EXPECT_EQ(negative->Metadata().BaseOrientation(), dng_orientation::FromCode(c.orientation));
    EXPECT_EQ(negative->DefaultScaleH().AsReal64(), c.scaleH);
    EXPECT_EQ(negative->DefaultScaleV().AsReal64(), c.scaleV);
  }

  wz_x3f_file nameless = parsed;
  nameless.model.clear();
  // A header without a model, or with too small an area, is answered with null and not with an
  // exception.
  EXPECT_EQ(wz_read_x3f(host, stream, nameless, false), nullptr);
  wz_x3f_file narrow = parsed;
  // With its last column at 62 this area is 63 columns wide, where the parsed one has 66.
  narrow.area = dng_int_rect(0, 0, 63, 62);
  EXPECT_EQ(wz_read_x3f(host, stream, narrow, false), nullptr);
}

// A header that states twice the raw section's size (132 x 128 for 66 x 64)
// renders at that size; one changed byte in its width (the third, 132
// becoming 65,668) asks for a render of about four gigapixels, which the
// render refuses as bad format at once.
TEST_F(X3FRead, DamagedHeaderWidthDoesNotBuyAHugeRender) {
  wz_host host;
  dng_file_stream stream(Path().c_str());
  const wz_x3f_file parsed = wz_parse_x3f(stream);
  for (bool damaged : {false, true}) {
    SCOPED_TRACE(damaged ? "damaged" : "intact");
    wz_x3f_file file = parsed;
    file.width = 132;
    file.height = 128;
    // Adds 65,536 to 132, as a change of the third byte from 0 to 1 would.
    if (damaged) file.width += 0x10000;
    std::unique_ptr<wz_negative> negative;
    // Opening must succeed in both rounds; the damage is only refused once a render is asked for.
    ASSERT_EQ(DngErrorOf([&] { negative = wz_read_x3f(host, stream, file, true); }), 0);
    ASSERT_NE(negative, nullptr);
    EXPECT_EQ(DngErrorOf([&] { wz_render_to_new_image_at_crop_size(host, *negative, wz_params()); }),
              damaged ? dng_error_bad_format : 0);
  }
}

// The same raw samples as in the colour case, folded into one plane. With no colour left to
// describe, there is neither a camera profile nor a colour block.
TEST_F(X3FRead, MonochromeGivesOnePlaneOfProPhotoLuminance) {
  wz_host host;
  dng_file_stream stream(Path().c_str());
  wz_x3f_file file = wz_parse_x3f(stream);
  // Set by hand on the parsed header, so the fixture can serve both forms.
  file.monochrome = true;
  const std::unique_ptr<wz_negative> negative = wz_read_x3f(host, stream, file, true);
  ASSERT_NE(negative, nullptr);
  EXPECT_STREQ(negative->ModelName().Get(), "SIGMA SD14 (Monochrome)");
  EXPECT_EQ(negative->ColorChannels(), 1u);
  EXPECT_EQ(negative->CameraProfileCount(), 0u);
  EXPECT_EQ(negative->PrivateData(), nullptr);
  ASSERT_NE(negative->Stage3Image(), nullptr);
  EXPECT_EQ(negative->Stage3Image()->Planes(), 1u);

  // Luminance of the processed pixel (row 5, column 7) with ProPhoto's Y row.
  std::vector<int16> rgb = AsSigned(Expected(3));
  wz_x3f_remove_black_offset(rgb);
  // Samples are interleaved in threes: row 5, column 7 is pixel 5 * 66 + 7 = 337, and its red
  // sample is at index 1011. The grey plane has one two-byte sample per pixel, so the same pixel
  // starts at byte 674 there.
  const int16* p = rgb.data() + (5 * 66 + 7) * 3;
  // The three weights add up to 1, so a neutral pixel keeps its value and the result stays within
  // the range of the input.
  const real64 y = 0.2880402 * p[0] + 0.7118741 * p[1] + 0.0000857 * p[2];
  const std::string grey = dng_test::ImageBytes(*negative->Stage3Image());
  uint16 got;
  std::memcpy(&got, grey.data() + 2 * (5 * 66 + 7), 2);
  // A tolerance of one leaves room for rounding to a whole sample.
  EXPECT_NEAR(got, y, 1.0);
}

// A cache that holds this file's processed negative with a colour block.
struct colour_cache : wz_negative_cache_port {
  // Read moves the block out, so one cache object can serve a single read and the test makes a new
  // one for each case.
  std::unique_ptr<dng_memory_block> fBlock;
  // Answers for whatever digest is asked, so the test need not know how the key is formed.
  bool Has(const dng_digest16&, uint32) override { return true; }
  bool Read(dng_host&, wz_negative& negative, const dng_digest16&) override {
    wz_negative_cache_contents contents;
    contents.fPrivateData = std::move(fBlock);
    negative.AdoptCacheContents(std::move(contents));
    return true;
  }
  void Store(dng_host&, const wz_negative&, const dng_digest16&) override {}
};

TEST_F(X3FRead, CachedNegativeTakesItsColourFromTheBlock) {
  wz_host host;
  // A third, a tiny exponent, negatives and a zero: values that would not compare equal if the
  // block held anything less than full doubles.
  const dng_matrix_3by3 matrix(0.5, 0.25, 0.125, -1.0 / 3, 2, 0, 1e-300, -7, 3);
  const std::unique_ptr<dng_memory_block> block = wz_x3f_colour_block(host, matrix);
  EXPECT_EQ(wz_x3f_colour_from_block(*block), matrix);
  const uint8 first[8] = {0x3F, 0xE0, 0, 0, 0, 0, 0, 0};  // 0.5, big-endian
  EXPECT_EQ(std::memcmp(block->Buffer(), first, 8), 0);

  dng_digest16 source;
  source.data[3] = 9;
  // Gives the host a source digest that is not all zeros.
  host.SetSourceDigest(source);
  // The block must hold exactly nine doubles. With 71 bytes the last one is cut short, and the
  // read has to fail as bad format instead of reading past the end.
  const struct {
    uint32 size;
    int32 error;
  } cases[] = {{72, 0}, {71, dng_error_bad_format}};
  for (const auto& c : cases) {
    colour_cache cache;
    cache.fBlock = host.Allocate(c.size);
    std::memcpy(cache.fBlock->Buffer(), block->Buffer(), c.size);
    wz_install_negative_cache(&cache);
    dng_file_stream stream(Path().c_str());
    std::unique_ptr<wz_negative> negative;
    // EXPECT and not ASSERT: a failed ASSERT would leave the function with the cache still
    // installed. DngErrorOf likewise turns the exception into a code, so the next line is reached.
    EXPECT_EQ(DngErrorOf([&] { negative = wz_read_x3f(host, stream, false); }), c.error);
    // The cache is a local object, so it must be uninstalled before this round ends, and therefore
    // before the continue below.
    wz_install_negative_cache(nullptr);
    if (c.error) continue;
    ASSERT_EQ(negative->CameraProfileCount(), 1u);
    EXPECT_EQ(negative->CameraNeutral(), dng_vector_3(1.0, 1.0, 1.0));
    // The cache supplied only the colour block, so there is no image, and the one profile must
    // have been built from that block.
    EXPECT_EQ(negative->Stage3Image(), nullptr);
  }
}

}  // namespace

}  // namespace x3_f_read_peer_test
