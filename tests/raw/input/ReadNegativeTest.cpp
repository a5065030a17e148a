// Reading negatives from bytes that are not what they claim: clear errors,
// and a picture kept when only its metadata is damaged.
#include <gtest/gtest.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

#include "dng/foundation/dng_exception.h"
#include "dng/foundation/dng_file_stream.h"
#include "dng/foundation/dng_host.h"
#include "dng/foundation/dng_memory.h"
#include "dng/foundation/dng_stream.h"
#include "raw/input/wz_host.h"
#include "raw/input/wz_negative.h"
#include "raw/input/wz_read_negative.h"
#include "tests/dng/files/ReadImageTestSupport.h"
#include "tests/raw/input/JpegTestSupport.h"
#include "tests/support/ErrorCode.h"
#include "tests/support/TempFolder.h"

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

// A JPEG file beyond what is read whole at once is read only to the end of
// its image, and refused before its data are held when it is no JPEG or
// its data are more than its pixels can need: a block budget far below the
// files' sizes shows that none is read whole.
TEST(ReadNegative, LargeJpegFilesAreReadOnlyAsFarAsTheirImage) {
  kestrin_test::TempFolder folder("kestrin-large-jpeg");
  const std::string jpeg = raw_input_test::EncodeTestJPEG(8, 16, 3);
  constexpr off_t kLarge = off_t(100) << 20;
  // The bytes, then zeros (a sparse file) to kLarge.
  const auto make = [&](const std::string& name, const std::string& bytes) {
    const std::string path = folder / name;
    kestrin_test::WriteFile(path, bytes);
    EXPECT_EQ(::truncate(path.c_str(), kLarge), 0);
    return path;
  };
  const size_t sos = jpeg.find("\xFF\xDA");
  const struct {
    const char* name;
    std::string path;
    int32 error;
    const char* refusal;
  } cases[] = {
      {"a JPEG padded with zeros", make("padded.jpg", jpeg), 0, ""},
      {"zeros", make("zeros.jpg", ""), dng_error_bad_format, "it is not a JPEG file"},
      {"a scan that never ends", make("endless.jpg", jpeg.substr(0, sos + 14)), dng_error_bad_format,
       "its JPEG data are larger than its pixels can need, beyond the memory a read may take"},
  };
  for (const auto& c : cases) {
    dng_memory_allocator allocator(8u << 20);
    wz_host host(&allocator);
    dng_file_stream stream(c.path.c_str());
    std::unique_ptr<wz_negative> negative;
    EXPECT_EQ(DngErrorOf([&] { negative = ReadJPEGNegative(host, stream); }), c.error) << c.name;
    EXPECT_EQ(host.Refusal(), c.refusal) << c.name;
    if (c.error == 0) {
      ASSERT_NE(negative->Stage3Image(), nullptr) << c.name;
      EXPECT_EQ(negative->Stage3Image()->Bounds(), dng_int_rect(0, 0, 8, 16)) << c.name;
      EXPECT_EQ(host.DecodeWarnings(), 0u) << c.name;
    }
  }
}

// Bytes the decoder passes over between segments (as after a scan that did
// not decode as far as its data go) leave the picture, counted as damage.
TEST(ReadNegative, DamagedJpegDataAreCountedAndThePictureKept) {
  const std::string jpeg = raw_input_test::EncodeTestJPEG(32, 32, 3);
  const size_t sos = jpeg.find("\xFF\xDA");
  const struct {
    const char* name;
    std::string bytes;
    bool damaged;
  } cases[] = {
      {"whole", jpeg, false},
      {"bytes before its scan", jpeg.substr(0, sos) + "\x12\x34" + jpeg.substr(sos), true},
  };
  for (const auto& c : cases) {
    wz_host host;
    dng_stream stream(c.bytes.data(), uint32(c.bytes.size()));
    std::unique_ptr<wz_negative> negative;
    ASSERT_EQ(DngErrorOf([&] { negative = ReadJPEGNegative(host, stream); }), 0) << c.name;
    ASSERT_NE(negative->Stage3Image(), nullptr) << c.name;
    EXPECT_EQ(host.DecodeWarnings() > 0, c.damaged) << c.name;
    EXPECT_EQ(negative->IsDamaged(), c.damaged) << c.name;
  }
}

}  // namespace
