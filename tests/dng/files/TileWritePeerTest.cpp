// Files from the tile writer must decode in libtiff: tiffcp copies them to
// uncompressed data without a complaint, and that copy holds our samples.
#include <gtest/gtest.h>

#include "ReadImageTestSupport.h"
#include "TileWriteTestSupport.h"
#include "tests/support/RunProgram.h"
#include "tests/support/TempFolder.h"

namespace tile_write_peer_test {

using namespace dng_test;

namespace {

// Encodes eight synthetic images in both byte orders, has tiffcp turn each file into an
// uncompressed copy and reads that copy with our own reader. The samples must match bit for bit,
// so a mistake shared by our writer and reader still shows up in the outside decoder. Needs tiffcp
// and tiffinfo on the machine.
TEST(TileWritePeerTest, LibtiffDecodesWhatWeWrite) {
  kestrin_test::TempFolder dir("dng_tile_write_peer");
  struct Case {
    const char* name;
    uint32 planes, pixelType, compression, predictor, bits, format;
    bool tiles;
  };
  const Case cases[] = {
      {"none 8 rgb strips", 3, ttByte, 1, 1, 8, 1, false},
      {"lzw 8 pred 2", 3, ttByte, 5, 2, 8, 1, true},
      {"lzw 16", 1, ttShort, 5, 1, 16, 1, false},
      {"deflate 16 pred 2", 1, ttShort, 8, 2, 16, 1, true},
      {"deflate 16 rgb", 3, ttShort, 8, 1, 16, 1, false},
      {"deflate 32 pred 2", 1, ttLong, 8, 2, 32, 1, true},
      {"deflate float pred 3", 1, ttFloat, 8, 3, 32, 3, true},
      {"deflate float", 3, ttFloat, 8, 1, 32, 3, false},
  };
  int checked = 0;
  for (const Case& c : cases) {
    const auto image = TestImage(80, 45, c.planes, c.pixelType, 3);
    for (bool big : {false, true}) {
      WriteLayout w;
      w.compression = c.compression;
      w.predictor = c.predictor;
      w.bits = c.bits;
      w.format = c.format;
      w.tiles = c.tiles;
      w.tileWidth = 32;
      // The 80 x 45 image leaves partial pieces at the edges: 32 x 16 tiles make 3 x 3 with 16
      // columns and 13 rows used at the far sides, and 10-row strips make five, the last with 5
      // rows.
      w.tileLength = c.tiles ? 16 : 10;
      w.big = big;
      ThreadedHost host(4);
      dng_image_writer writer;
      const std::string path = dir / "ours.tif";
      kestrin_test::WriteFile(path, WriteTiff(host, writer, *image, w).bytes);
      const std::string copy = dir / "copy.tif";
      const std::string log = dir / "log.txt";
      // At 1000 rows per strip the 45-row copy is a single strip.
      ASSERT_EQ(kestrin_test::RunProgram({"tiffcp", "-c", "none", "-s", "-r", "1000", path, copy}, log), 0)
          << c.name << " " << big << kestrin_test::Slurp(log);
      // A libtiff warning leaves the exit code at 0, so the log has to be empty as well.
      EXPECT_EQ(kestrin_test::Slurp(log), "") << c.name << " " << big;
      ASSERT_EQ(kestrin_test::RunProgram({"tiffinfo", "-D", path}, log), 0) << c.name;
      dng_host plain;
      const ReadResult back = ReadTiff(kestrin_test::Slurp(copy), plain, c.pixelType);
      ASSERT_EQ(back.error, 0) << c.name << " " << big;
      EXPECT_TRUE(SameBytes(ImageBytes(*back.image), ImageBytes(*image))) << c.name << " " << big;
      ++checked;
    }
  }
  EXPECT_EQ(checked, 16);
}

}  // namespace

}  // namespace tile_write_peer_test
