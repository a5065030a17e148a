// Reading negatives from bytes that are not what they claim: clear errors,
// and a picture kept when only its metadata is damaged.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dng/foundation/dng_exception.h"
#include "dng/foundation/dng_host.h"
#include "dng/foundation/dng_memory.h"
#include "dng/foundation/dng_stream.h"
#include "raw/input/wz_read_negative.h"
#include "tests/dng/files/ReadImageTestSupport.h"
#include "tests/raw/input/JpegTestSupport.h"
#include "tests/support/ErrorCode.h"

namespace {

std::string Rgb8Tiff(std::vector<dng_test::Entry> extra = {}) {
  dng_test::TiffLayout s;
  s.width = 6;
  s.height = 4;
  s.spp = 3;
  s.bits = 8;
  s.chunks = {std::string(6 * 4 * 3, '\x40')};
  s.extra = std::move(extra);
  return dng_test::MakeTiff(s);
}

// The frame header's height and width set to 60000.
std::string HugeFrame(std::string jpeg) {
  const size_t sof = jpeg.find("\xFF\xC0");
  for (size_t i : {sof + 5, sof + 7}) {
    jpeg[i] = char(0xEA);
    jpeg[i + 1] = char(0x60);
  }
  return jpeg;
}

int32 ReadError(const std::string& bytes) {
  dng_memory_allocator allocator(64u << 20);
  dng_host host(&allocator);
  dng_stream stream(bytes.data(), uint32(bytes.size()));
  return DngErrorOf([&] { ReadNegative(host, stream); });
}

TEST(ReadNegative, RefusesWhatItCannotRead) {
  dng_test::TiffLayout floats;
  floats.width = floats.height = 2;
  floats.bits = 32;
  floats.format = 3;
  floats.chunks = {std::string(16, '\0')};
  dng_test::TiffLayout fourGrey = floats;
  fourGrey.bits = 8;
  fourGrey.format = 1;
  fourGrey.spp = 4;
  const std::string tiff = Rgb8Tiff(), jpeg = raw_input_test::EncodeTestJPEG(8, 16, 3);
  ASSERT_EQ(ReadError(tiff), 0);
  ASSERT_EQ(ReadError(jpeg), 0);
  const struct {
    const char* name;
    std::string bytes;
    int32 error;
  } cases[] = {
      {"empty", "", dng_error_bad_format},
      {"a GIF", "GIF89a\x01\x00\x01\x00", dng_error_bad_format},
      {"float TIFF", dng_test::MakeTiff(floats), dng_error_bad_format},
      {"four grey samples", dng_test::MakeTiff(fourGrey), dng_error_bad_format},
      {"TIFF cut in its strip", tiff.substr(0, tiff.size() - 20), dng_error_end_of_file},
      {"JPEG without a frame", std::string("\xFF\xD8\xFF\xD9\0\0\0\0", 8), dng_error_bad_format},
      {"JPEG cut in its scan", jpeg.substr(0, jpeg.size() / 2), dng_error_bad_format},
      {"JPEG of 60000 x 60000", HugeFrame(jpeg), dng_error_memory_full},
  };
  for (const auto& c : cases) EXPECT_EQ(ReadError(c.bytes), c.error) << c.name;
}

TEST(ReadNegative, DamagedMetadataKeepsThePicture) {
  // An XMP block that is not XMP, and an EXIF directory past the end.
  const std::string file = Rgb8Tiff({dng_test::Bytes(700, 1, "<x:xmpmeta garbage"), dng_test::Long(34665, {1u << 30})});
  dng_host host;
  dng_stream stream(file.data(), uint32(file.size()));
  std::unique_ptr<wz_negative> negative;
  ASSERT_EQ(DngErrorOf([&] { negative = ReadNegative(host, stream); }), 0);
  ASSERT_NE(negative->Stage3Image(), nullptr);
  EXPECT_EQ(negative->Stage3Image()->Bounds(), dng_int_rect(0, 0, 4, 6));
}

TEST(ReadNegative, JpegAsLinearROMM) {
  const std::string jpeg = raw_input_test::EncodeTestJPEG(8, 16, 3);
  dng_host host;
  dng_stream stream(jpeg.data(), uint32(jpeg.size()));
  const std::unique_ptr<wz_negative> linear = ReadNegative(host, stream, wz_jpeg_import::kLinearROMM);
  ASSERT_NE(linear->Stage3Image(), nullptr);
  EXPECT_EQ(linear->Stage3Image()->PixelType(), ttShort);
  EXPECT_EQ(linear->Stage3Image()->Bounds(), dng_int_rect(0, 0, 8, 16));
  EXPECT_EQ(linear->SourceBitsPerSample(), 16u);
  EXPECT_TRUE(linear->IsRendered());
}

}  // namespace
