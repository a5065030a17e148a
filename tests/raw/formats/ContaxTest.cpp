// The Contax N Digital reader over written files: the container taken by
// the engine's read, the strip's samples, the white level rule and reads
// that want no pixels.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dng/files/dng_linearization_info.h"
#include "dng/foundation/dng_stream.h"
#include "raw/formats/wz_contax.h"
#include "raw/input/wz_host.h"
#include "raw/input/wz_negative.h"
#include "raw/input/wz_read_negative.h"
#include "tests/support/ContaxWriter.h"
#include "tests/support/RawReaderRun.h"

namespace {

// The host and the stream live only inside the lambda. A read that throws leaves the negative null
// and its code in the error, so a test checks either one. With image false the host is told that
// no pixels are needed.
kestrin_test::RawReaderRun ReadContax(const std::string& file, bool image = true) {
  kestrin_test::RawReaderRun out;
  out.error = DngErrorOf([&] {
    wz_host host;
    host.SetNeedsImage(image);
    dng_stream stream(file.data(), uint32(file.size()));
    out.negative = kestrin_test::ReadRawNegative(host, stream);
  });
  return out;
}

TEST(ContaxReader, SamplesAndWhiteLevelRule) {
  struct Case {
    uint16 brightest;
    uint32 white;
  };
  // The expected white level is the larger of 3800 and the brightest sample: 3000 leaves it at
  // 3800, while 4000 raises it to 4000.
  for (const Case& c : {Case{3000, 3800}, Case{4000, 4000}}) {
    SCOPED_TRACE(c.brightest);
    const std::vector<uint16> mosaic = kestrin_test::ContaxMosaic(c.brightest);
    const auto read = ReadContax(kestrin_test::WriteContax(mosaic));
    ASSERT_TRUE(read.negative) << read.error;
    ASSERT_NE(read.negative->Stage1Image(), nullptr);
    // Stage 1 is compared with the whole mosaic, including the first row, which the active area
    // below leaves out.
    EXPECT_EQ(kestrin_test::ImageSamples(*read.negative->Stage1Image()), mosaic);
    const dng_linearization_info& l = *read.negative->GetLinearizationInfo();
    EXPECT_EQ(l.fWhiteLevel[0], c.white);
    // The rectangle's order is top, left, bottom, right, so 2047 of the 2048 rows are active.
    EXPECT_EQ(l.fActiveArea, dng_int_rect(1, 0, 2048, 3072));
    EXPECT_EQ(read.negative->ExifModel().Get(), std::string("N Digital"));
  }
}

TEST(ContaxReader, MetadataReadsHaveCropAndDefaultsButNoImage) {
  const std::vector<uint16> dark(size_t(kestrin_test::kContaxWidth) * kestrin_test::kContaxHeight, 0);
  const auto read = ReadContax(kestrin_test::WriteContax(dark), false);
  ASSERT_TRUE(read.negative) << read.error;
  EXPECT_EQ(read.negative->Stage1Image(), nullptr);
  // The crop stays inside the frame: 30 + 3008 = 3038 of 3072 columns and 19 + 2008 = 2027 of 2048
  // rows.
  EXPECT_EQ(read.negative->DefaultCropOriginH().AsReal64(), 30.0);
  EXPECT_EQ(read.negative->DefaultCropOriginV().AsReal64(), 19.0);
  EXPECT_EQ(read.negative->DefaultCropSizeH().AsReal64(), 3008.0);
  EXPECT_EQ(read.negative->DefaultCropSizeV().AsReal64(), 2008.0);
  EXPECT_FALSE(read.negative->ModelName().IsEmpty());
}

TEST(ContaxReader, ACutStripIsEndOfFileAndOtherFilesAreNotTaken) {
  const std::vector<uint16> dark(size_t(kestrin_test::kContaxWidth) * kestrin_test::kContaxHeight, 0);
  EXPECT_EQ(ReadContax(kestrin_test::WriteContax(dark, 3)).error, dng_error_end_of_file);
  // The container name misspelt, at the head's start instead of byte 25,
  // or cut short by the file's end.
  const std::string marked = kestrin_test::WriteContax(dark).substr(0, 4000);
  // The name fills the seven bytes 25 to 31. Zeroing them first means that the copy written at
  // byte 0 is the only one left in this file.
  std::string misspelt = marked, atStart = std::string(marked).replace(25, 7, 7, '\0');
  misspelt[31] = 'X';
  atStart.replace(0, 7, "ARECOYK");
  // A cut at 31 bytes keeps bytes 0 to 30, so the name lacks just its last letter.
  for (const std::string& other : {misspelt, atStart, marked.substr(0, 31)}) {
    wz_host host;
    dng_stream stream(other.data(), uint32(other.size()));
    wz_info info;
    EXPECT_FALSE(wz_parse_contax(host, stream, info));
    // Called without a successful parse, the reader must return null and not throw.
    EXPECT_EQ(ReadContaxNegative(host, stream, info), nullptr);
  }
}

}  // namespace
