// The image writer's JPEG quality record: the levels it takes and refuses,
// the directory fallbacks, and encoders that refuse a record without a
// level.
#include <gtest/gtest.h>

#include <vector>

#include "dng/foundation/dng_memory_stream.h"
#include "dng/foundation/dng_simple_image.h"
#include "raw/input/wz_jpeg_glue.h"
#include "raw/input/wz_jpeg_quality.h"
#include "tests/raw/input/JpegTestSupport.h"
#include "tests/support/ErrorCode.h"

namespace {

// Drives the quality record directly, then hands records to both encoder entry points. A refused
// call must leave things as they were: the record keeps its earlier level and the stream stays
// empty. DngErrorOf turns a thrown error into a code to compare, and gives 0 for a call that goes
// through.
TEST(JpegQuality, LevelsZeroToTwelveAreTakenOthersRefused) {
  wz_jpeg_quality q;
  EXPECT_EQ(q.Kind(), wz_jpeg_quality::kNotSet);
  EXPECT_FALSE(q.IsRealForm());
  EXPECT_EQ(q.Real(), 0.5);
  EXPECT_EQ(DngErrorOf([&] { (void)q.Level(); }), dng_error_program);
  q.SetLevel(12);
  EXPECT_EQ(q.Level(), 12u);
  // Cast to uint32, -1 becomes 4294967295, so the loop tries the first value past the top and the
  // largest possible one.
  for (int32 bad : {13, -1}) {
    EXPECT_EQ(DngErrorOf([&] { q.SetLevel(uint32(bad)); }), dng_error_program) << bad;
    EXPECT_EQ(q.Level(), 12u) << bad;
  }
  struct Case {
    int32 directory;
    uint32 level;
  };
  // Directory values 0 to 12 are used as they stand; their neighbours -1 and 13 fall back to level
  // 10.
  for (const Case& c : {Case{-1, 10}, Case{13, 10}, Case{0, 0}, Case{12, 12}, Case{7, 7}})
    EXPECT_EQ(wz_jpeg_quality::ForDirectory(c.directory).Level(), c.level) << c.directory;
}

TEST(JpegQuality, EncodersRefuseARecordWithoutALevel) {
  dng_host host;
  std::vector<uint8> pixels;
  const dng_pixel_buffer b = raw_input_test::Interleaved8(pixels, 16, 16, 3);
  dng_simple_image image(b.fArea, 3, ttByte, host.Allocator());
  image.Put(b);
  wz_image_writer writer;
  dng_memory_stream stream(host.Allocator());
  EXPECT_EQ(DngErrorOf([&] { WriteLossyJPEGTile(host, stream, b, wz_jpeg_quality()); }), dng_error_program);
  EXPECT_EQ(DngErrorOf([&] { writer.EncodeRawJPEG(host, stream, image, wz_jpeg_quality()); }), dng_error_program);
  // Both refused calls share this stream, so a length of 0 shows that neither wrote before it
  // threw.
  EXPECT_EQ(stream.Length(), 0u);
  wz_jpeg_quality q;
  q.SetLevel(9);
  EXPECT_EQ(DngErrorOf([&] { writer.EncodeRawJPEG(host, stream, image, q); }), 0);
  EXPECT_GT(stream.Length(), 100u);
}

}  // namespace
