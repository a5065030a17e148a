// Lossy tiles of every level of the image writer's quality record, read
// back by djpeg.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "dng/foundation/dng_memory_stream.h"
#include "dng/foundation/dng_simple_image.h"
#include "raw/input/wz_jpeg_glue.h"
#include "raw/input/wz_jpeg_quality.h"
#include "tests/jpeg/JPEGTestSupport.h"
#include "tests/raw/input/JpegTestSupport.h"
#include "tests/support/RunProgram.h"
#include "tests/support/TempFolder.h"

namespace {

// Smooth waves between 28 and 228, so nothing is clipped. The phase depends on the component,
// which gives the picture color and so exercises chroma as well.
jpeg_test::Image Picture(int width, int height) {
  jpeg_test::Image image{width, height, 3, {}};
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      for (int c = 0; c < 3; ++c)
        image.pixels.push_back(uint8_t(128 + 100 * std::sin(x * 0.09 + c) * std::cos(y * 0.06 - c)));
  return image;
}

TEST(JpegQualityPeer, LossyTilesOfEveryLevelDecodeInDjpeg) {
  kestrin_test::TempFolder dir("kestrin-jpeg-quality");
  dng_host host;
  jpeg_test::Image picture = Picture(256, 256);
  // A copy backs the pixel buffer, so picture stays untouched as the reference for Compare.
  std::vector<uint8> pixels = picture.pixels;
  dng_pixel_buffer buffer = raw_input_test::Interleaved8(pixels, 256, 256, 3);
  wz_image_writer writer;
  // Encodes the same pixels every time, so only the quality can make two results differ.
  const auto tile = [&](int32 directoryQuality) {
    dng_memory_stream stream(host.Allocator());
    writer.EncodeJPEGTile(host, stream, buffer, directoryQuality);
    return raw_input_test::StreamBytes(stream);
  };
  double previous = 0;
  for (int32 level = 0; level <= 12; ++level) {
    const std::string bytes = tile(level);
    const std::string jpg = dir / "tile.jpg";
    kestrin_test::WriteFile(jpg, bytes);
    // Has to stop the test on failure: tile.pnm is reused, and a failed run could leave the
    // picture of the previous level to be measured instead.
    ASSERT_EQ(kestrin_test::RunProgram({"djpeg", "-pnm", "-outfile", dir / "tile.pnm", jpg}), 0) << level;
    const jpeg_test::Image decoded = jpeg_test::ReadPNM(dir / "tile.pnm");
    ASSERT_EQ(decoded.width, 256) << level;
    ASSERT_EQ(decoded.height, 256) << level;
    const double psnr = jpeg_test::Compare(decoded, picture, 3).psnr;
    std::printf("[ peer ] lossy tile level %2d: %6zu bytes, PSNR %5.1f dB\n", level, bytes.size(), psnr);
    // Finer from one level to the next, but for 7, where chroma stops
    // being subsampled at a coarser scale.
    if (level != 7) {
      // Half a decibel of slack allows for small dips between levels.
      EXPECT_GE(psnr, previous - 0.5) << level;
    }
    EXPECT_GE(psnr, 30.0) << level;
    // Updated at level 7 too, so level 8 is measured against 7 and not against 6.
    previous = psnr;
  }
  // After the loop this is the figure for level 12, the finest.
  EXPECT_GE(previous, 40.0);
  // Outside 0..12 the directory's quality means level 10.
  EXPECT_EQ(tile(-1), tile(10));
  // The comparison is byte for byte, so it also needs the encoder to give the same output for the
  // same input.
  EXPECT_EQ(tile(13), tile(10));
}

}  // namespace
